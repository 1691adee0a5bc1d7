/*
 * Reads a ZIP archive's central directory into ZipEntry records and streams each entry's bytes
 * out, stored or raw-deflated, bounding size and ratio and checking the CRC. ZipArchive::open
 * finds the end record in the file's tail and follows the ZIP64 locator when a classic field is
 * saturated; readDirectory then parses every header. EntryStream reads an entry's local header on
 * its first read, then refills a 64 KiB input buffer through ZipArchive::readAt, which seeks and
 * reads under one mutex so streams on several threads can share the one FILE. ReadAheadStream runs
 * an EntryStream on a worker thread for entries of 1 MiB or more, passing blocks through a small
 * fixed pool.
 */
#include "zip_archive.h"

#include <algorithm>
#include <cstring>

#include "kavro/system_files.h"

namespace kavro::workbook {
namespace {

constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t directorySignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::size_t endSize = 22;
constexpr std::size_t locatorSize = 20;
constexpr std::size_t zip64EndSize = 56;
constexpr std::size_t directoryHeaderSize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t longestComment = 0xFFFF;
// A workbook has tens of parts; a directory of more is no workbook's.
constexpr std::uint64_t mostEntries = 100000;
constexpr std::size_t inputBlock = 64 * 1024;

// ZIP fields are little-endian, lowest byte first.
std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | std::uint64_t(u32(p + 4)) << 32; }

// The ZIP64 extra field's sizes and offset, present for each of those that read 0xFFFFFFFF.
void readZip64Extra(const unsigned char* extra, std::size_t size, ZipEntry& entry, bool wideSize,
                    bool wideCompressed, bool wideOffset) {
    std::size_t at = 0;
    // Walks the extra blocks (2-byte id, 2-byte length, data); a length past the buffer is cut to
    // its end, and only id 1 is read.
    while (at + 4 <= size) {
        const std::uint16_t id = u16(extra + at);
        const std::uint16_t length = u16(extra + at + 2);
        const std::size_t end = std::min(size, at + 4 + length);
        if (id == 0x0001) {
            std::size_t field = at + 4;
            // Takes the next 8 bytes only for a field flagged wide and present in full; a missing
            // value leaves the 0xFFFFFFFF read from the classic field. Since only flagged fields
            // are stored, a record holding just the offset starts with it.
            const auto take = [&](bool wide, std::uint64_t& value) {
                if (!wide || field + 8 > end) return;
                value = u64(extra + field);
                field += 8;
            };
            take(wideSize, entry.size);
            take(wideCompressed, entry.compressedSize);
            take(wideOffset, entry.localHeaderOffset);
            return;
        }
        at = end;
    }
}

}  // namespace

bool ZipArchive::fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

bool ZipArchive::readAt(std::uint64_t offset, void* into, std::size_t size) const {
    // Compares size with the bytes left rather than adding offset + size, which could wrap for a
    // huge offset from a damaged header.
    if (offset > fileSize_ || size > fileSize_ - offset) return false;
    // FILE has a single position, so without the lock two threads could interleave seek and read
    // and get each other's bytes.
    const std::lock_guard<std::mutex> lock(readLock_);
    return files::seekTo(file_.get(), offset) && std::fread(into, 1, size, file_.get()) == size;
}

bool ZipArchive::open(const std::filesystem::path& path) {
    std::string reason;
    file_.reset(files::openForReading(path, &reason));
    if (!file_) return fail(reason);
    std::error_code error;
    fileSize_ = std::filesystem::file_size(path, error);
    if (error || fileSize_ < endSize) return fail("the ZIP archive is truncated");
    // The end record is 22 bytes plus a comment of at most 65535, so it starts within the last
    // 65557 bytes, or within the whole file when shorter.
    const std::size_t tail =
        static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_, endSize + longestComment));
    std::vector<unsigned char> bytes(tail);
    if (!readAt(fileSize_ - tail, bytes.data(), tail)) return fail("the ZIP archive is unreadable");
    // found starts one past the last place a record can begin, meaning not found; the loop tests
    // tail - endSize down to 0, so the record nearest the end wins.
    std::size_t found = tail - endSize + 1;
    for (std::size_t at = tail - endSize + 1; at-- > 0;) {
        if (u32(&bytes[at]) == endSignature) {
            found = at;
            break;
        }
    }
    if (found > tail - endSize) {
        return fail("the ZIP archive is truncated or damaged: its directory's end is missing");
    }
    const unsigned char* end = &bytes[found];
    // Classic end record fields: total entries at 10, directory size at 12, directory offset at
    // 16.
    std::uint64_t count = u16(end + 10);
    std::uint64_t directorySize = u32(end + 12);
    std::uint64_t directoryOffset = u32(end + 16);
    const std::uint64_t endOffset = fileSize_ - tail + found;
    // Any one saturated field sends all three to the ZIP64 record, whose values then replace them.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        unsigned char locator[locatorSize];
        unsigned char zip64[zip64EndSize];
        // The locator sits just before the end record and holds the ZIP64 end record's offset at
        // 8; that record holds the entry count at 32, the size at 40 and the offset at 48.
        if (endOffset < locatorSize || !readAt(endOffset - locatorSize, locator, locatorSize) ||
            u32(locator) != zip64LocatorSignature ||
            !readAt(u64(locator + 8), zip64, zip64EndSize) || u32(zip64) != zip64EndSignature) {
            return fail("the ZIP archive is damaged: its ZIP64 directory end is missing");
        }
        count = u64(zip64 + 32);
        directorySize = u64(zip64 + 40);
        directoryOffset = u64(zip64 + 48);
    }
    return readDirectory(directoryOffset, directorySize, count);
}

bool ZipArchive::readDirectory(std::uint64_t offset, std::uint64_t size, std::uint64_t count) {
    // Each header takes at least 46 bytes, so a count the directory cannot hold is refused before
    // reading; mostEntries also keeps the multiplication small.
    if (count > mostEntries || offset > fileSize_ || size > fileSize_ - offset ||
        count * directoryHeaderSize > size) {
        return fail("the ZIP archive is truncated or damaged: its directory lies outside it");
    }
    // The whole directory is read at once; its size is already known to lie within the file.
    std::vector<unsigned char> directory(static_cast<std::size_t>(size));
    if (!readAt(offset, directory.data(), directory.size())) {
        return fail("the ZIP archive is unreadable");
    }
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Checks each header's fixed part, then its name, extra and comment lengths, before
        // touching any of it.
        if (at + directoryHeaderSize > directory.size() ||
            u32(&directory[at]) != directorySignature) {
            return fail("the ZIP archive is damaged: its directory ends early");
        }
        const unsigned char* header = &directory[at];
        ZipEntry entry;
        // Central header offsets: flags at 8, method at 10, CRC at 16, compressed size at 20, size
        // at 24, the three lengths at 28, 30 and 32, local header offset at 42.
        entry.flags = u16(header + 8);
        entry.method = u16(header + 10);
        entry.crc = u32(header + 16);
        entry.compressedSize = u32(header + 20);
        entry.size = u32(header + 24);
        const std::size_t nameLength = u16(header + 28);
        const std::size_t extraLength = u16(header + 30);
        const std::size_t commentLength = u16(header + 32);
        entry.localHeaderOffset = u32(header + 42);
        const std::size_t variable = nameLength + extraLength + commentLength;
        if (at + directoryHeaderSize + variable > directory.size()) {
            return fail("the ZIP archive is damaged: its directory ends early");
        }
        entry.name.assign(reinterpret_cast<const char*>(header + directoryHeaderSize), nameLength);
        // Only fields that read all ones are replaced from the ZIP64 extra; the name is taken as
        // raw bytes.
        readZip64Extra(header + directoryHeaderSize + nameLength, extraLength, entry,
                       entry.size == 0xFFFFFFFF, entry.compressedSize == 0xFFFFFFFF,
                       entry.localHeaderOffset == 0xFFFFFFFF);
        entries_.push_back(std::move(entry));
        at += directoryHeaderSize + variable;
    }
    return true;
}

const ZipEntry* ZipArchive::find(std::string_view name) const {
    // Linear search; with duplicate names the first in directory order is returned.
    for (const ZipEntry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

EntryStream::EntryStream(const ZipArchive& archive, const ZipEntry& entry, InflateLimits limits)
    : archive_(archive), entry_(entry), limits_(limits) {}

EntryStream::~EntryStream() {
    if (zlibReady_) inflateEnd(&zlib_);
}

std::size_t EntryStream::fail(std::string why) {
    // Keeps the first message so a follow-on failure does not hide the cause, and ends the stream
    // so later reads return 0.
    if (failure_.empty()) failure_ = std::move(why);
    finished_ = true;
    return 0;
}

bool EntryStream::start() {
    started_ = true;
    // Bit 0 of the flags marks encryption. Each refusal goes through the comma operator so fail's
    // 0 becomes false.
    if ((entry_.flags & 1) != 0) return fail("its part " + entry_.name + " is encrypted"), false;
    if (entry_.method != 0 && entry_.method != 8) {
        return fail("its part " + entry_.name + " is compressed in a way other than deflate"),
               false;
    }
    unsigned char local[localHeaderSize];
    const std::uint64_t offset = entry_.localHeaderOffset;
    if (!archive_.readAt(offset, local, localHeaderSize) || u32(local) != localSignature) {
        return fail("the ZIP archive is truncated or damaged at its part " + entry_.name), false;
    }
    // The data starts after the local header's own name and extra lengths, at 26 and 28, which may
    // differ from the directory's, so they are read here.
    dataOffset_ = offset + localHeaderSize + u16(local + 26) + u16(local + 28);
    if (dataOffset_ > archive_.fileSize() ||
        entry_.compressedSize > archive_.fileSize() - dataOffset_) {
        return fail("the ZIP archive is truncated: its part " + entry_.name + " is cut off"), false;
    }
    // The size the directory claims is refused up front; checkLimits still watches what is
    // actually produced.
    if (entry_.size > limits_.maxSize) {
        bomb_ = true;
        return fail("its part " + entry_.name + " would inflate past the limit"), false;
    }
    input_.reset(new unsigned char[inputBlock]);
    if (entry_.method == 8) {
        // A negative window size asks zlib for raw deflate, as ZIP entries carry no zlib header.
        if (inflateInit2(&zlib_, -MAX_WBITS) != Z_OK) return fail("out of memory"), false;
        zlibReady_ = true;
    }
    crc_ = crc32(0, nullptr, 0);
    return true;
}

// The next compressed bytes, read where the last read ended: other reads of the file between.
bool EntryStream::refill() {
    const std::uint64_t left = entry_.compressedSize - consumed_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, inputBlock));
    // Returns false once every compressed byte is taken or when the read fails; read tells these
    // apart by consumed_. The stored method also uses zlib_'s input fields as its buffer cursor.
    if (want == 0) return false;
    if (!archive_.readAt(dataOffset_ + consumed_, input_.get(), want)) return false;
    consumed_ += want;
    zlib_.next_in = input_.get();
    zlib_.avail_in = static_cast<uInt>(want);
    return true;
}

bool EntryStream::checkLimits() {
    // Bytes produced beyond the directory's size count as too large as well.
    const bool tooLarge = produced_ > limits_.maxSize || produced_ > entry_.size;
    // The bytes inflated so far, not those read ahead of them: a bomb shows its ratio at once.
    const std::uint64_t inflated = zlibReady_ ? zlib_.total_in : consumed_;
    // Example with the defaults: 10 MiB produced from 20 KiB inflated gives 10485760 / 20480 =
    // 512, above 400, so it is a bomb; under 8 MiB no ratio is checked.
    const bool tooCompressed = produced_ > limits_.ratioFreeSize &&
                               produced_ / std::max<std::uint64_t>(inflated, 1) > limits_.maxRatio;
    // An overlong part that is neither past maxSize nor too compressed is reported as damage
    // rather than as a bomb.
    if (produced_ > entry_.size && produced_ <= limits_.maxSize && !tooCompressed) {
        fail("the ZIP archive is damaged: its part " + entry_.name +
             " is longer than its directory says");
        return false;
    }
    if (tooLarge || tooCompressed) {
        bomb_ = true;
        fail("its part " + entry_.name + " inflates past the limit of " +
             std::to_string(limits_.maxSize >> 20) + " MiB or " + std::to_string(limits_.maxRatio) +
             " times its compressed size (a ZIP bomb)");
        return false;
    }
    return true;
}

std::size_t EntryStream::read(char* into, std::size_t room) {
    if (!started_ && !start()) return 0;
    if (finished_ || room == 0) return 0;
    // Caps room at 1 GiB so it fits zlib's uInt counters.
    room = std::min<std::size_t>(room, 1 << 30);
    if (entry_.method == 0) {
        // Stored: with the buffer empty and nothing refilled, either a read failed before all
        // compressed bytes came, or the entry is done and its CRC is compared.
        if (zlib_.avail_in == 0 && !refill()) {
            if (consumed_ < entry_.compressedSize)
                return fail("cannot read its part " + entry_.name);
            finished_ = true;
            if (crc_ != entry_.crc)
                return fail("the ZIP archive is damaged: its part " + entry_.name +
                            " fails its check");
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(room, zlib_.avail_in);
        std::memcpy(into, zlib_.next_in, n);
        zlib_.next_in += n;
        zlib_.avail_in -= static_cast<uInt>(n);
        produced_ += n;
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(into), static_cast<uInt>(n));
        return checkLimits() ? n : 0;
    }
    zlib_.next_out = reinterpret_cast<Bytef*>(into);
    zlib_.avail_out = static_cast<uInt>(room);
    // Loops until inflate writes at least one byte or the stream ends. Z_BUF_ERROR only means no
    // progress with the input at hand, so the loop refills and tries again; input running out
    // before the stream's end is reported as ending early.
    while (zlib_.avail_out == room) {
        if (zlib_.avail_in == 0 && !refill()) {
            return fail("the ZIP archive is truncated or damaged: its part " + entry_.name +
                        " ends early");
        }
        const int status = inflate(&zlib_, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            return fail("the ZIP archive is damaged: its part " + entry_.name +
                        " cannot be inflated");
        }
    }
    const std::size_t n = room - zlib_.avail_out;
    produced_ += n;
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(into), static_cast<uInt>(n));
    if (!checkLimits()) return 0;
    // Only at the stream's end can the full size and CRC be compared; n may be 0 then, which tells
    // the caller the end.
    if (finished_ && (produced_ != entry_.size || crc_ != entry_.crc)) {
        return fail("the ZIP archive is damaged: its part " + entry_.name + " fails its check");
    }
    return n;
}

namespace {
// Blocks held ahead of the parse; below the threshold an entry is read on the caller's thread.
constexpr std::size_t blocksAhead = 4;
// 1 MiB.
constexpr std::uint64_t readAheadFrom = std::uint64_t(1) << 20;
}  // namespace

ReadAheadStream::ReadAheadStream(const ZipArchive& archive, const ZipEntry& entry,
                                 std::size_t blockSize)
    : stream_(archive, entry), blockSize_(blockSize) {
    current_.bytes.reset(new char[blockSize]);
    // Small entries get no thread and no spare blocks; next then reads straight into current_.
    if (entry.size < readAheadFrom) return;
    for (std::size_t i = 0; i < blocksAhead; ++i) {
        spare_.push_back({std::unique_ptr<char[]>(new char[blockSize]), 0, 0});
    }
    // The thread starts after every member it uses is constructed, and thread_, declared last, is
    // destroyed first, after the destructor has joined it.
    thread_ = std::thread([this] { fill(); });
}

ReadAheadStream::~ReadAheadStream() {
    // Without a thread there is nothing to stop. The flag is set under the lock so the worker
    // cannot miss it between its check and its wait; join then waits for any read in progress.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAheadStream::fill() {
    for (;;) {
        Block block;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !spare_.empty(); });
            if (stopping_) return;
            // Blocks are moved, not copied, so each buffer has a single owner among spare_,
            // filled_, current_ and the worker.
            block = std::move(spare_.back());
            spare_.pop_back();
        }
        // The read runs outside the lock so next can hand blocks back meanwhile; consumed is
        // captured per block so the caller's consumed() matches what it has been given.
        block.size = stream_.read(block.bytes.get(), blockSize_);
        block.consumed = stream_.consumed();
        // An empty block marks the end or a failure and is the worker's last; once it is pushed
        // the worker no longer touches stream_.
        const bool last = block.size == 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            filled_.push_back(std::move(block));
        }
        changed_.notify_all();
        if (last) return;
    }
}

std::string_view ReadAheadStream::next() {
    if (!thread_.joinable()) {
        // Each call reads into the one buffer, so the view returned before becomes invalid.
        current_.size = stream_.read(current_.bytes.get(), blockSize_);
        consumed_ = stream_.consumed();
        return {current_.bytes.get(), current_.size};
    }
    if (ended_) return {};
    std::unique_lock<std::mutex> lock(mutex_);
    // The block handed out last goes back to the pool for the worker; an empty current_, as on the
    // first call, is not returned.
    if (current_.size > 0) spare_.push_back(std::move(current_));
    changed_.notify_all();
    changed_.wait(lock, [&] { return !filled_.empty(); });
    current_ = std::move(filled_.front());
    filled_.pop_front();
    consumed_ = current_.consumed;
    // The last block is empty, and the thread is done with the stream: its failure can be read.
    ended_ = current_.size == 0;
    return {current_.bytes.get(), current_.size};
}

}  // namespace kavro::workbook
