/*
 * Writes a ZIP archive to a caller's sink in one forward pass, deflating every entry with one
 * reused raw-deflate stream. Each entry takes begin, any number of write, then end; finish comes
 * once after the last. begin and finish refuse while an entry is open, write and end refuse when
 * none is. Since nothing is rewritten, each local header leaves CRC and sizes to a data descriptor
 * that end writes. finish writes the central directory from the Entry records kept, using ZIP64
 * fields where a value reaches limits_.largest or an entry was announced as large. A sink or
 * deflate failure sets failed_, and calls after it return false.
 */
#include "zip_writer.h"

#include <algorithm>

namespace kavro::workbook {
namespace {

constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint32_t descriptorSignature = 0x08074b50;
constexpr std::uint32_t directorySignature = 0x02014b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint16_t plainVersion = 20;
constexpr std::uint16_t zip64Version = 45;
constexpr std::uint16_t sizesFollowData = 0x0008;
constexpr std::uint16_t deflated = 8;
constexpr std::uint16_t zip64ExtraId = 0x0001;
// 1980-01-01 00:00, the first time a ZIP can hold: a fixed time keeps equal input equal output.
constexpr std::uint16_t dosDate = (1 << 5) | 1;
constexpr std::uint16_t dosTime = 0;
constexpr std::size_t outputBlock = 64 * 1024;
// Input goes to zlib and crc32 at most 1 GiB at a time, so lengths fit their uInt.
constexpr std::size_t largestInput = std::size_t{1} << 30;

void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The value as a classic 32-bit field: all ones when its ZIP64 field holds it instead.
std::uint32_t classic32(std::uint64_t value, bool wide) {
    return wide ? 0xFFFFFFFF : static_cast<std::uint32_t>(value);
}

}  // namespace

ZipWriter::ZipWriter(Sink sink, int level, ZipLimits limits)
    : sink_(std::move(sink)), limits_(limits), output_(outputBlock) {
    // Raw deflate: a ZIP entry carries neither zlib's header nor its checksum.
    zlibReady_ = deflateInit2(&zlib_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    // A failed init leaves the writer failed from the start.
    failed_ = !zlibReady_;
}

ZipWriter::~ZipWriter() {
    if (zlibReady_) deflateEnd(&zlib_);
}

bool ZipWriter::emit(std::string_view bytes) {
    if (failed_) return false;
    // offset_ counts every byte handed to the sink; entry and directory offsets are taken from it.
    if (!bytes.empty() && !sink_(bytes)) failed_ = true;
    offset_ += bytes.size();
    return !failed_;
}

bool ZipWriter::begin(std::string_view name, bool mayBeLarge) {
    if (failed_ || inEntry_) return false;
    Entry entry;
    entry.name = std::string(name);
    entry.offset = offset_;
    // A large entry's local header carries the ZIP64 extra with all-ones classic sizes, and its
    // descriptor and directory record use 8-byte sizes.
    entry.zip64Local = mayBeLarge;
    entry.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    std::string header;
    put32(header, localSignature);
    put16(header, mayBeLarge ? zip64Version : plainVersion);
    // Bit 3: the CRC and sizes come after the data, in the descriptor end writes.
    put16(header, sizesFollowData);
    put16(header, deflated);
    put16(header, dosTime);
    put16(header, dosDate);
    put32(header, 0);  // the CRC and sizes follow the data
    put32(header, classic32(0, mayBeLarge));
    put32(header, classic32(0, mayBeLarge));
    put16(header, static_cast<std::uint16_t>(name.size()));
    // 20 is 4 bytes of id and length plus two zero 8-byte sizes.
    put16(header, mayBeLarge ? 20 : 0);
    header.append(name);
    if (mayBeLarge) {
        put16(header, zip64ExtraId);
        put16(header, 16);
        put64(header, 0);
        put64(header, 0);
    }
    entries_.push_back(std::move(entry));
    // The record is pushed before the header goes out so write and end can add to entries_.back();
    // the one deflate stream is reset for each entry.
    inEntry_ = deflateReset(&zlib_) == Z_OK;
    if (!inEntry_) failed_ = true;
    return emit(header);
}

bool ZipWriter::deflateInto(int flush) {
    for (;;) {
        zlib_.next_out = output_.data();
        zlib_.avail_out = static_cast<uInt>(output_.size());
        const int status = deflate(&zlib_, flush);
        // Only a stream error counts as failure; Z_BUF_ERROR just means no progress this round.
        if (status == Z_STREAM_ERROR) return failed_ = true, false;
        const std::size_t produced = output_.size() - zlib_.avail_out;
        entries_.back().compressedSize += produced;
        if (!emit(std::string_view(reinterpret_cast<const char*>(output_.data()), produced)))
            return false;
        // Without finishing, room left in the buffer means deflate has taken all input; with
        // Z_FINISH the loop runs until the stream ends, emitting each full 64 KiB buffer in turn.
        if (flush == Z_FINISH ? status == Z_STREAM_END : zlib_.avail_out != 0) return true;
    }
}

bool ZipWriter::write(std::string_view bytes) {
    if (failed_ || !inEntry_) return false;
    Entry& entry = entries_.back();
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), largestInput);
        const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
        // The CRC and size are of the uncompressed bytes, updated before deflate takes them.
        entry.crc = static_cast<std::uint32_t>(crc32(entry.crc, data, static_cast<uInt>(piece)));
        entry.size += piece;
        zlib_.next_in = const_cast<Bytef*>(data);
        zlib_.avail_in = static_cast<uInt>(piece);
        if (!deflateInto(Z_NO_FLUSH)) return false;
        bytes.remove_prefix(piece);
    }
    return true;
}

bool ZipWriter::end() {
    if (failed_ || !inEntry_) return false;
    zlib_.next_in = nullptr;
    zlib_.avail_in = 0;
    // Z_FINISH with no input flushes what deflate holds and ends this entry's stream.
    if (!deflateInto(Z_FINISH)) return false;
    inEntry_ = false;
    const Entry& entry = entries_.back();
    // Readers take 8-byte sizes here when the local header had the ZIP64 field; an entry that
    // passed the limit unannounced gets them too, and its directory entry says so.
    const bool wide = entry.zip64Local || entry.size >= limits_.largest ||
                      entry.compressedSize >= limits_.largest;
    // Descriptor: signature, CRC, then compressed size and size, 8 bytes each when wide, else 4.
    std::string descriptor;
    put32(descriptor, descriptorSignature);
    put32(descriptor, entry.crc);
    if (wide) {
        put64(descriptor, entry.compressedSize);
        put64(descriptor, entry.size);
    } else {
        put32(descriptor, static_cast<std::uint32_t>(entry.compressedSize));
        put32(descriptor, static_cast<std::uint32_t>(entry.size));
    }
    return emit(descriptor);
}

void ZipWriter::writeDirectoryEntry(const Entry& entry, std::string& out) const {
    // The same width rule as in end, so the directory agrees with the descriptor.
    const bool wideSize = entry.zip64Local || entry.size >= limits_.largest;
    const bool wideCompressed = entry.zip64Local || entry.compressedSize >= limits_.largest;
    const bool wideOffset = entry.offset >= limits_.largest;
    // Example: a large entry at an offset below the limit has two wide fields, so extraSize is 16
    // and the extra length written is 20 with its id and length.
    const std::uint16_t extraSize =
        static_cast<std::uint16_t>(8 * (int(wideSize) + int(wideCompressed) + int(wideOffset)));
    const bool zip64 = extraSize != 0;
    put32(out, directorySignature);
    put16(out, zip64 ? zip64Version : plainVersion);  // made by, on MS-DOS terms
    put16(out, zip64 ? zip64Version : plainVersion);
    put16(out, sizesFollowData);
    put16(out, deflated);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, entry.crc);
    put32(out, classic32(entry.compressedSize, wideCompressed));
    put32(out, classic32(entry.size, wideSize));
    put16(out, static_cast<std::uint16_t>(entry.name.size()));
    put16(out, zip64 ? static_cast<std::uint16_t>(extraSize + 4) : 0);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, classic32(entry.offset, wideOffset));
    out.append(entry.name);
    if (zip64) {
        // In this order, each only when its classic field is all ones.
        put16(out, zip64ExtraId);
        put16(out, extraSize);
        if (wideSize) put64(out, entry.size);
        if (wideCompressed) put64(out, entry.compressedSize);
        if (wideOffset) put64(out, entry.offset);
    }
}

bool ZipWriter::writeEnd(std::uint64_t directoryOffset, std::uint64_t directorySize) {
    const std::uint64_t count = entries_.size();
    const bool wideCount = count >= limits_.mostEntries;
    const bool wideSize = directorySize >= limits_.largest;
    const bool wideOffset = directoryOffset >= limits_.largest;
    std::string out;
    if (wideCount || wideSize || wideOffset) {
        // The ZIP64 end record starts at the current offset, since out is emitted in one piece
        // once built.
        const std::uint64_t zip64EndOffset = offset_;
        put32(out, zip64EndSignature);
        put64(out, 44);  // the record's size after this field
        put16(out, zip64Version);
        put16(out, zip64Version);
        // Disk numbers are 0, the archive being one file.
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, directorySize);
        put64(out, directoryOffset);
        put32(out, zip64LocatorSignature);
        // Locator: disk of the ZIP64 record 0, its offset, total disks 1.
        put32(out, 0);
        put64(out, zip64EndOffset);
        put32(out, 1);
    }
    // A count that needs ZIP64 reads all ones here, so readers look for the ZIP64 record.
    const auto count16 = static_cast<std::uint16_t>(wideCount ? 0xFFFF : count);
    put32(out, endSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, count16);
    put16(out, count16);
    put32(out, classic32(directorySize, wideSize));
    put32(out, classic32(directoryOffset, wideOffset));
    put16(out, 0);  // comment
    return emit(out);
}

bool ZipWriter::finish() {
    if (failed_ || inEntry_) return false;
    const std::uint64_t directoryOffset = offset_;
    std::string directory;
    for (const Entry& entry : entries_) {
        writeDirectoryEntry(entry, directory);
        // The directory is buffered and flushed whenever it reaches 64 KiB, keeping memory bounded
        // for many entries.
        if (directory.size() < outputBlock) continue;
        if (!emit(directory)) return false;
        directory.clear();
    }
    if (!emit(directory)) return false;
    // The directory's size is the bytes emitted since it began.
    return writeEnd(directoryOffset, offset_ - directoryOffset);
}

}  // namespace kavro::workbook
