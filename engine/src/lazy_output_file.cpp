#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "engine_internal.h"
#include "kavro/system_files.h"

namespace kavro {

namespace {

// Small enough that a side file's buffers stay a small part of the memory, large enough that
// the system is called once for about a hundred records.
constexpr std::size_t outputBufferSize = 1 << 18;

// A directory of the temporary's name is someone else's, never a leftover of ours.
void removeLeftover(const std::filesystem::path& tempName) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(tempName, error))) return;
    files::remove(tempName);
}

// The longest name of a folder entry on the usual file systems.
constexpr std::size_t longestEntryName = 255;

// Over the name's code units: bytes on POSIX systems, UTF-16 units on Windows.
template <typename Unit>
std::uint32_t fnv1a(const std::basic_string<Unit>& text) {
    std::uint32_t hash = 2166136261u;
    for (Unit c : text) hash = (hash ^ static_cast<std::make_unsigned_t<Unit>>(c)) * 16777619u;
    return hash;
}

// The side file's name with incompleteSuffix appended. Where that would be too long a name,
// the side file's name is cut and a checksum of it added: the same in every run over the
// input, so that the next run finds a leftover, and different for its three side files.
// Lengths count the system's code units, as its limit does.
std::filesystem::path temporaryName(const std::filesystem::path& fileName) {
    const auto entry = fileName.filename().native();
    std::filesystem::path name = fileName;
    if (entry.size() + incompleteSuffix.size() <= longestEntryName) {
        return name += std::string(incompleteSuffix);
    }
    char checksum[10];
    std::snprintf(checksum, sizeof checksum, "~%08x", static_cast<unsigned>(fnv1a(entry)));
    const std::size_t kept = longestEntryName - incompleteSuffix.size() - (sizeof checksum - 1);
    name.replace_filename(entry.substr(0, kept));
    name += std::string(checksum) + std::string(incompleteSuffix);
    return name;
}

#ifdef _WIN32

bool writeRuns(std::FILE* output, const std::vector<std::string_view>& runs) {
    for (const std::string_view run : runs) {
        if (std::fwrite(run.data(), 1, run.size(), output) != run.size()) return false;
    }
    return true;
}

#else

// Writes every byte of the pieces, also when the system takes fewer at a time.
bool writeAllPieces(int fd, std::vector<iovec>& pieces) {
    iovec* piece = pieces.data();
    iovec* const end = piece + pieces.size();
    while (piece != end) {
        const ssize_t written = ::writev(fd, piece, int(end - piece));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = std::size_t(written);
        while (piece != end && left >= piece->iov_len) left -= (piece++)->iov_len;
        if (piece != end) {
            piece->iov_base = static_cast<char*>(piece->iov_base) + left;
            piece->iov_len -= left;
        }
    }
    return true;
}

// Many runs at a time in one call: a feed with a rejected record every few dozen has as many
// runs between them, and each call costs the system more than a copy of such a run. The file
// is unbuffered, so nothing of stdio's comes between.
bool writeRuns(std::FILE* output, const std::vector<std::string_view>& runs) {
    const int fd = fileno(output);
    std::vector<iovec> pieces;
    pieces.reserve(std::min<std::size_t>(runs.size(), IOV_MAX));
    for (std::size_t next = 0; next < runs.size();) {
        pieces.clear();
        for (; next < runs.size() && pieces.size() < IOV_MAX; ++next) {
            pieces.push_back({const_cast<char*>(runs[next].data()), runs[next].size()});
        }
        if (!writeAllPieces(fd, pieces)) return false;
    }
    return true;
}

#endif

}  // namespace

LazyOutputFile::LazyOutputFile(std::filesystem::path fileName, IoWorker& worker)
    : fileName_(std::move(fileName)), tempName_(temporaryName(fileName_)), worker_(worker) {}

// Reached with a temporary only when the check did not finish it: cancelled, failed or
// abandoned for want of memory. No partial file is left.
LazyOutputFile::~LazyOutputFile() { abandon(); }

void LazyOutputFile::open() {
    opened_ = true;
    // Created afresh, never through a link that someone left in its name.
    removeLeftover(tempName_);
    output_ = files::createNew(tempName_);
    failed_ = output_ == nullptr;
    if (output_ == nullptr) return;
    temporaryLeft_ = true;
    // Our own buffers make stdio's redundant: every fwrite goes straight to the system.
    std::setvbuf(output_, nullptr, _IONBF, 0);
    // The others only when the file grows beyond one buffer.
    buffers_[0].bytes.reset(new char[outputBufferSize]);
}

void LazyOutputFile::write(std::string_view text) {
    if (!opened_) open();
    // After a failed write the file is lost anyway.
    if (failed_ || writeFailed_.load(std::memory_order_relaxed)) return;
    // The file's bytes stay in the order they were written.
    if (!text.empty()) postLasting();
    while (!text.empty()) {
        if (filled_ == outputBufferSize) handOff();
        const std::size_t piece = std::min(text.size(), outputBufferSize - filled_);
        std::memcpy(buffers_[current_].bytes.get() + filled_, text.data(), piece);
        filled_ += piece;
        text.remove_prefix(piece);
    }
}

void LazyOutputFile::writeLasting(std::string_view text) {
    if (!opened_) open();
    if (failed_ || writeFailed_.load(std::memory_order_relaxed) || text.empty()) return;
    if (filled_ > 0) handOff();
    if (!lasting_.empty() && lasting_.back().data() + lasting_.back().size() == text.data()) {
        lasting_.back() = {lasting_.back().data(), lasting_.back().size() + text.size()};
    } else {
        lasting_.push_back(text);
    }
}

void LazyOutputFile::postLasting() {
    if (lasting_.empty()) return;
    std::FILE* output = output_;
    lastWrite_ = worker_.post([this, output, runs = std::move(lasting_)] {
        if (!writeRuns(output, runs)) writeFailed_ = true;
    });
    lasting_.clear();
}

// The filled buffer goes to the worker; the next one is taken once its last write is done.
void LazyOutputFile::handOff() {
    Buffer& full = buffers_[current_];
    std::FILE* output = output_;
    const char* bytes = full.bytes.get();
    const std::size_t length = filled_;
    full.ticket = lastWrite_ = worker_.post([this, output, bytes, length] {
        if (std::fwrite(bytes, 1, length, output) != length) writeFailed_ = true;
    });
    current_ = (current_ + 1) % bufferCount;
    filled_ = 0;
    Buffer& next = buffers_[current_];
    if (!next.bytes) next.bytes.reset(new char[outputBufferSize]);
    worker_.waitFor(next.ticket);
}

void LazyOutputFile::waitForWrites() {
    postLasting();
    if (filled_ > 0) handOff();
    worker_.waitFor(lastWrite_);
}

bool LazyOutputFile::close() {
    if (!opened_) {
        // A temporary left by a check that was killed midway.
        removeLeftover(tempName_);
        return true;
    }
    if (output_ != nullptr) {
        waitForWrites();
        failed_ = (std::fclose(output_) != 0) || failed_ || writeFailed_;
        output_ = nullptr;
    }
    return !failed_;
}

bool LazyOutputFile::publish() {
    if (!opened_) return true;
    if (!failed_ && output_ == nullptr && files::replace(tempName_, fileName_)) {
        temporaryLeft_ = false;
        return true;
    }
    failed_ = true;
    abandon();
    return false;
}

void LazyOutputFile::abandon() {
    if (output_ != nullptr) {
        worker_.waitFor(lastWrite_);
        std::fclose(output_);
        output_ = nullptr;
    }
    if (temporaryLeft_) files::remove(tempName_);
    temporaryLeft_ = false;
}

}  // namespace kavro
