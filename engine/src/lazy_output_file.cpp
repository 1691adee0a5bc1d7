#include "lazy_output_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "kavro/system_files.h"
#include "side_file_set.h"

namespace kavro {

namespace {

// Small enough that a side file's buffers stay a small part of the memory, large enough that
// the system is called once for about a hundred records.
constexpr std::size_t outputBufferSize = 1 << 18;

// Tells apart the temporaries of the checks that one process runs.
std::atomic<std::uint64_t> temporarySerial{0};

// A name taken meanwhile by another program (or left by a dead process of the same number)
// is passed over for the next.
constexpr int namesTried = 16;

bool taken(files::SystemError error) {
#ifdef _WIN32
    return error == 80 || error == 183;  // ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS
#else
    return error == EEXIST;
#endif
}

}  // namespace

LazyOutputFile::LazyOutputFile(std::filesystem::path fileName, IoWorker& worker)
    : fileName_(std::move(fileName)), worker_(worker) {}

// Reached with a temporary only when the check did not finish it: cancelled, failed or
// abandoned for want of memory. No partial file is left.
LazyOutputFile::~LazyOutputFile() { abandon(); }

void LazyOutputFile::fail(files::SystemError error) {
    files::SystemError none = 0;
    error_.compare_exchange_strong(none, error);
}

void LazyOutputFile::open() {
    opened_ = true;
    const std::filesystem::path folder = fileName_.parent_path();
    files::SystemError error = files::createUnnamed(folder, output_);
    unnamed_ = error == 0;
    if (files::unnamedUnsupported(error)) error = createNamed();
    if (error != 0) {
        fail(error);
        return;
    }
    outputOpen_ = true;
    temporaryLeft_ = !unnamed_;
    // The others only when the file grows beyond one buffer.
    buffers_[0].bytes.reset(new char[outputBufferSize]);
}

files::SystemError LazyOutputFile::createNamed() {
    files::SystemError error = 0;
    for (int attempt = 0; attempt < namesTried; ++attempt) {
        tempName_ = kavro::temporaryName(fileName_, temporarySerial.fetch_add(1));
        error = files::createExclusive(tempName_, output_);
        if (!taken(error)) break;
    }
    return error;
}

// The name that the set is put in place from; from here on a killed check leaves it behind.
files::SystemError LazyOutputFile::nameTemporary() {
    files::SystemError error = 0;
    for (int attempt = 0; attempt < namesTried; ++attempt) {
        tempName_ = kavro::temporaryName(fileName_, temporarySerial.fetch_add(1));
        error = files::nameFile(output_, tempName_);
        if (!taken(error)) break;
    }
    if (error == 0) temporaryLeft_ = true;
    return error;
}

void LazyOutputFile::write(std::string_view text) {
    if (!opened_) open();
    // After a failed write the file is lost anyway.
    if (failed()) return;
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
    if (failed() || text.empty()) return;
    if (filled_ > 0) handOff();
    if (!lasting_.empty() && lasting_.back().data() + lasting_.back().size() == text.data()) {
        lasting_.back() = {lasting_.back().data(), lasting_.back().size() + text.size()};
    } else {
        lasting_.push_back(text);
    }
}

// Many runs at a time in one call: a feed with a rejected record every few dozen has as many
// runs between them, and each call costs the system more than a copy of such a run.
void LazyOutputFile::postLasting() {
    if (lasting_.empty()) return;
    const files::RawFile output = output_;
    lastWrite_ = worker_.post([this, output, runs = std::move(lasting_)] {
        if (failed()) return;
        if (const files::SystemError error = files::writePieces(output, runs.data(), runs.size()))
            fail(error);
    });
    lasting_.clear();
}

// The filled buffer goes to the worker; the next one is taken once its last write is done.
void LazyOutputFile::handOff() {
    Buffer& full = buffers_[current_];
    const files::RawFile output = output_;
    const std::string_view bytes(full.bytes.get(), filled_);
    full.ticket = lastWrite_ = worker_.post([this, output, bytes] {
        if (failed()) return;
        if (const files::SystemError error = files::writePieces(output, &bytes, 1)) fail(error);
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

files::SystemError LazyOutputFile::close() {
    if (outputOpen_) {
        if (!failed()) waitForWrites();
        worker_.waitFor(lastWrite_);
        if (!failed() && unnamed_) {
            if (const files::SystemError error = nameTemporary()) fail(error);
        }
        outputOpen_ = false;
        if (const files::SystemError error = files::closeFile(output_)) fail(error);
    }
    return error_.load();
}

void LazyOutputFile::abandon() {
    if (outputOpen_) {
        worker_.waitFor(lastWrite_);
        files::closeFile(output_);
        outputOpen_ = false;
    }
    if (temporaryLeft_) files::removeFile(tempName_);
    temporaryLeft_ = false;
}

}  // namespace kavro
