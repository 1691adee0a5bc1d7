// A side file created only at its first write.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "io_worker.h"
#include "kavro/system_files.h"

namespace kavro {

// A side file that is created only at its first write. It is written under a temporary name
// of this check's own beside it and renamed into place by SideFileSet, so a side file is whole
// or absent. Its bytes are gathered in large buffers, which the worker writes while the next
// one fills.
class LazyOutputFile {
  public:
    LazyOutputFile(std::filesystem::path fileName, IoWorker& worker);
    ~LazyOutputFile();
    LazyOutputFile(const LazyOutputFile&) = delete;
    LazyOutputFile& operator=(const LazyOutputFile&) = delete;

    void write(std::string_view text);
    // Writes text that stays where it is until postLasting(): from there, without a copy.
    void writeLasting(std::string_view text);
    // Hands the lasting texts written so far to the worker.
    void postLasting();
    // Whether its creation or a write has failed so far; the set will not be put in place.
    bool failed() const { return error_.load(std::memory_order_relaxed) != 0; }
    // Waits for the writes and closes the temporary; the system's error of the first call
    // that failed (its creation, a write or the close), or 0.
    files::SystemError close();
    // The temporary has been given the side file's name: there is no temporary left.
    void placed() { temporaryLeft_ = false; }
    // Removes the temporary, leaving whatever had the side file's name as it was.
    void abandon();
    bool opened() const { return opened_; }
    const std::filesystem::path& fileName() const { return fileName_; }
    const std::filesystem::path& temporaryName() const { return tempName_; }

  private:
    static constexpr std::size_t bufferCount = 3;

    struct Buffer {
        std::unique_ptr<char[]> bytes;  // not zeroed: every byte is written before it is used
        IoWorker::Ticket ticket = 0;    // of its last write
    };

    void open();
    files::SystemError createNamed();
    files::SystemError nameTemporary();
    void handOff();
    void waitForWrites();
    void fail(files::SystemError error);

    std::filesystem::path fileName_;
    std::filesystem::path tempName_;
    IoWorker& worker_;
    files::RawFile output_{};
    bool outputOpen_ = false;
    std::array<Buffer, bufferCount> buffers_;
    std::size_t current_ = 0;
    std::size_t filled_ = 0;
    std::vector<std::string_view> lasting_;  // runs of adjacent lasting texts
    IoWorker::Ticket lastWrite_ = 0;
    // The first failure, set by either thread; read by the worker's writes and the check.
    std::atomic<files::SystemError> error_{0};
    bool opened_ = false;
    // Without a name until it is closed, where the system can: a killed check leaves nothing.
    bool unnamed_ = false;
    bool temporaryLeft_ = false;
};

}  // namespace kavro
