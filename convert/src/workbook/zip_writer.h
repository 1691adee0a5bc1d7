// A ZIP archive written as a stream, entry after entry, each deflated by zlib: nothing is
// sought back to, so the bytes can go to a file that is only ever appended to. Each entry's
// sizes and CRC follow its data in a data descriptor; ZIP64 records are written where an entry,
// the archive or its number of entries passes what the classic records hold.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::workbook {

// Where the classic records stop holding a value. Tests lower them to reach the ZIP64 records
// without writing gigabytes.
struct ZipLimits {
    std::uint64_t largest = 0xFFFFFFFF;  // a size or offset from this up needs ZIP64
    std::uint64_t mostEntries = 0xFFFF;  // a count from this up needs ZIP64
};

class ZipWriter {
  public:
    // Takes the archive's bytes in order; returns false to give up (a failed write).
    using Sink = std::function<bool(std::string_view bytes)>;

    explicit ZipWriter(Sink sink, int level = Z_DEFAULT_COMPRESSION, ZipLimits limits = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an entry. One that may pass 4 GiB says so here: its local header then carries the
    // ZIP64 sizes that its data descriptor fills in.
    bool begin(std::string_view name, bool mayBeLarge = false);
    bool write(std::string_view bytes);
    bool end();
    // Writes the central directory; nothing may follow.
    bool finish();

    bool failed() const { return failed_; }
    std::uint64_t bytesWritten() const { return offset_; }

  private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool zip64Local = false;
    };

    bool emit(std::string_view bytes);
    bool deflateInto(int flush);
    void writeDirectoryEntry(const Entry& entry, std::string& out) const;
    bool writeEnd(std::uint64_t directoryOffset, std::uint64_t directorySize);

    Sink sink_;
    ZipLimits limits_;
    z_stream zlib_{};
    bool zlibReady_ = false;
    bool inEntry_ = false;
    bool failed_ = false;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
    std::vector<unsigned char> output_;
};

}  // namespace kavro::workbook
