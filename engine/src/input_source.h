// The check's input, read in large blocks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io_worker.h"

namespace kavro {

// The check's input, opened without waiting for a writer (a FIFO's), and one block of it read.
// On failure openInput returns null with the system's words for the cause in `reason`.
std::FILE* openInput(const std::filesystem::path& path, std::string* reason);
struct BlockRead {
    std::size_t got = 0;
    bool failed = false;
    bool stopped = false;  // the flag was set while the read waited for bytes
    int error = 0;         // errno of a failed read, taken on the reading thread
};
// Fills `into` with `size` bytes, or fewer at the end of the input, on a read error or once
// `stop` is set: a pipe, FIFO or device that holds no bytes is waited on in slices that look
// at the flag.
BlockRead readBlock(std::FILE* file, bool waits, char* into, std::size_t size,
                    const std::atomic<bool>* stop);
// Whether the input is one that readBlock waits on for bytes (a FIFO, pipe or device); asked
// once, as the input is opened.
bool waitsForBytes(std::FILE* file);

// Reads a file in large blocks and tells a read error from the end of the input. The bytes
// from the kept position on stay together, so that a record is always one run of bytes. A
// file is read ahead by the worker, into a ring of blocks; the kept bytes of a record that
// crosses into the next block are copied into the room before that block's bytes, or, for a
// record longer than that room, into a buffer that grows with the record.
class InputSource {
  public:
    static constexpr std::size_t blockSize = 1 << 19;
    // Room before each block for the start of a record that crosses into it.
    static constexpr std::size_t seamSize = 1 << 18;

    InputSource(std::FILE* file, IoWorker& worker);
    // For tests and benchmarks: reads from memory, failing with a read error after
    // `failAfter` bytes when that is given.
    explicit InputSource(std::string_view bytes, std::size_t failAfter = SIZE_MAX);
    // Waits for every task of the worker: writes from its bytes as well as its reads.
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Makes at least one byte available after the cursor; false at the end of the input or
    // after a read error. It may move the kept bytes: pointers into them are then stale.
    bool fill();
    const char* cursor() const { return next_; }
    const char* end() const { return last_; }
    void advance(const char* to) { next_ = to; }
    // The bytes before `from` are no longer needed.
    void keepFrom(const char* from) { keep_ = from; }
    // Called before a fill moves or overwrites bytes read so far, so that whoever still needs
    // them can post their writes first: the worker runs those before the reads that follow.
    void beforeMove(std::function<void()> hook) { beforeMove_ = std::move(hook); }
    const char* kept() const { return keep_; }
    // The position in the input of a byte at hand (or of end()).
    std::uint64_t offsetOf(const char* at) const {
        return readTotal_ - static_cast<std::uint64_t>(last_ - at);
    }
    std::uint64_t bytesRead() const { return readTotal_; }
    // Told the bytes read so far after every block.
    void onProgress(std::function<void(std::uint64_t)> hook) { onProgress_ = std::move(hook); }
    // The reader holds no record longer than this: the overflow buffer grows no further than
    // such a record and the block after it need.
    void holdAtMost(std::uint64_t bytes) { holdLimit_ = bytes; }
    // Once the flag is set, the input ends at the next fill that needs more bytes.
    void stopWhen(const std::atomic<bool>* flag) { stop_ = flag; }
    // False once a take has found no byte, as a stream's state turns bad at its end.
    bool good() const { return !endSeen_; }
    // A take found no byte because of a read error (not merely the end of the input).
    bool failed() const { return endSeen_ && failed_; }
    // The system's error of the read that failed (0 when it gave none).
    int readError() const { return readError_; }
    bool stopped() const { return stopped_; }

  private:
    static constexpr std::size_t blockCount = 4;
    static constexpr std::size_t noBlock = SIZE_MAX;

    struct Block {
        std::unique_ptr<char[]> storage;  // seamSize bytes of room, then the block's bytes
        std::size_t got = 0;
        bool failed = false;
        int error = 0;  // errno of the failed read, taken on the worker's thread
        bool stopped = false;
        IoWorker::Ticket ticket = 0;
        char* bytes() { return storage.get() + seamSize; }
    };

    bool readFromMemory();
    bool takeBlock();
    char* joinInOverflow(std::size_t keptSize, const char* bytes, std::size_t got);
    void startBlock(std::size_t index);
    void postRead(std::size_t index);
    void release(std::size_t index);

    std::FILE* file_ = nullptr;
    bool waits_ = false;
    IoWorker* worker_ = nullptr;
    std::function<void()> beforeMove_;
    std::function<void(std::uint64_t)> onProgress_;
    // Also seen by the worker's reads, the first of which is posted by the first fill.
    const std::atomic<bool>* stop_ = nullptr;
    std::array<Block, blockCount> blocks_;
    std::size_t nextBlock_ = 0;
    std::size_t startedBlocks_ = 0;
    std::size_t holder_ = noBlock;      // the block whose bytes are scanned; none: the overflow's
    std::unique_ptr<char[]> overflow_;  // not zeroed: only bytes read are ever used
    std::size_t overflowSize_ = 0;
    std::uint64_t holdLimit_ = UINT64_MAX;
    std::string_view memory_;
    std::size_t failAfter_ = SIZE_MAX;
    const char* keep_ = nullptr;
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    std::uint64_t readTotal_ = 0;  // the position in the input of last_
    bool atEnd_ = false;
    bool failed_ = false;
    int readError_ = 0;
    bool endSeen_ = false;
    bool stopped_ = false;
};

}  // namespace kavro
