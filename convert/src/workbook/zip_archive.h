// A ZIP archive's directory, read from its end (ZIP64 included), and its entries inflated as
// streams with bounds on what they may grow to: a workbook is a ZIP of XML parts.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::workbook {

struct ZipEntry {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
};

// What an entry may inflate to before the archive is taken for a bomb: a size, and a ratio to
// its compressed bytes once past a size that no ratio condemns.
struct InflateLimits {
    std::uint64_t maxSize = std::uint64_t(4) << 30;
    std::uint64_t ratioFreeSize = std::uint64_t(8) << 20;
    std::uint64_t maxRatio = 400;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class ZipArchive {
  public:
    // False with `failure()` set when the file is no ZIP or its directory is damaged.
    bool open(const std::filesystem::path& path);
    const ZipEntry* find(std::string_view name) const;
    const std::vector<ZipEntry>& entries() const { return entries_; }
    const std::string& failure() const { return failure_; }
    std::FILE* file() const { return file_.get(); }
    std::uint64_t fileSize() const { return fileSize_; }

  private:
    bool fail(std::string why);
    bool readDirectory(std::uint64_t offset, std::uint64_t size, std::uint64_t count);
    bool readAt(std::uint64_t offset, void* into, std::size_t size);

    File file_;
    std::uint64_t fileSize_ = 0;
    std::vector<ZipEntry> entries_;
    std::string failure_;
};

// One entry's bytes, inflated block by block.
class EntryStream {
  public:
    EntryStream(const ZipArchive& archive, const ZipEntry& entry, InflateLimits limits = {});
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    // Up to `room` bytes into `into`; 0 at the end or on failure, which `failure()` then names.
    std::size_t read(char* into, std::size_t room);
    const std::string& failure() const { return failure_; }
    bool bomb() const { return bomb_; }
    std::uint64_t produced() const { return produced_; }
    std::uint64_t consumed() const { return consumed_; }

  private:
    bool start();
    bool refill();
    std::size_t fail(std::string why);
    bool checkLimits();

    const ZipArchive& archive_;
    const ZipEntry& entry_;
    InflateLimits limits_;
    z_stream zlib_{};
    bool zlibReady_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool bomb_ = false;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t consumed_ = 0;
    uLong crc_ = 0;
    std::uint64_t produced_ = 0;
    std::unique_ptr<unsigned char[]> input_;
    std::string failure_;
};

}  // namespace kavro::workbook
