// A ZIP archive's directory, read from its end (ZIP64 included), and its entries inflated as
// streams with bounds on what they may grow to: a workbook is a ZIP of XML parts.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
    std::uint64_t fileSize() const { return fileSize_; }
    // `size` bytes from `offset`, false when the file has fewer. Entries may be read on several
    // threads at once: each read seeks and reads under one lock.
    bool readAt(std::uint64_t offset, void* into, std::size_t size) const;

  private:
    bool fail(std::string why);
    bool readDirectory(std::uint64_t offset, std::uint64_t size, std::uint64_t count);

    mutable std::mutex readLock_;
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

// An entry's bytes a block at a time, inflated a few blocks ahead on a thread of its own when
// the entry is large, so that inflating and checking it overlap the parse of what came before.
// A failure is told after every block before it, as EntryStream tells it.
class ReadAheadStream {
  public:
    ReadAheadStream(const ZipArchive& archive, const ZipEntry& entry, std::size_t blockSize);
    // Stops the thread, which may be a block ahead.
    ~ReadAheadStream();
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    // The next block, valid until the next call; empty at the end or on failure, and only
    // then may failure() and bomb() be asked.
    std::string_view next();
    const std::string& failure() const { return stream_.failure(); }
    bool bomb() const { return stream_.bomb(); }
    // The compressed bytes read for the blocks given so far.
    std::uint64_t consumed() const { return consumed_; }

  private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::uint64_t consumed = 0;
    };
    void fill();

    EntryStream stream_;
    std::size_t blockSize_;
    std::uint64_t consumed_ = 0;
    bool ended_ = false;
    Block current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> filled_;  // in order, for next()
    std::vector<Block> spare_;  // for the thread to fill
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kavro::workbook
