#include <cstdio>
#include <filesystem>

#include "engine_internal.h"

namespace kavro {

namespace {

constexpr std::size_t outputBufferSize = 1 << 20;

// A directory of the temporary's name is someone else's, never a leftover of ours.
void removeLeftover(const std::string& tempName) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(tempName, error))) return;
    std::remove(tempName.c_str());
}

}  // namespace

LazyOutputFile::LazyOutputFile(std::string fileName)
    : fileName_(std::move(fileName)), tempName_(fileName_ + std::string(incompleteSuffix)) {}

LazyOutputFile::~LazyOutputFile() {
    // Only reached open when the run was abandoned (out of memory): leave no partial file.
    if (output_ != nullptr) discard();
}

void LazyOutputFile::write(std::string_view text) {
    if (!opened_) {
        opened_ = true;
        // Created afresh, never through a link that someone left in its name.
        removeLeftover(tempName_);
        output_ = std::fopen(tempName_.c_str(), "wbx");
        failed_ = output_ == nullptr;
        if (output_ != nullptr) {
            // One system call per block, not per record.
            buffer_ = std::make_unique<char[]>(outputBufferSize);
            std::setvbuf(output_, buffer_.get(), _IOFBF, outputBufferSize);
        }
    }
    if (failed_ || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), output_) != text.size()) failed_ = true;
}

bool LazyOutputFile::finish() {
    if (!opened_) {
        // A temporary left by a check that was killed midway.
        removeLeftover(tempName_);
        return true;
    }
    const bool created = output_ != nullptr;
    if (created) {
        failed_ = (std::fclose(output_) != 0) || failed_;
        output_ = nullptr;
    }
    if (!failed_ && std::rename(tempName_.c_str(), fileName_.c_str()) != 0) failed_ = true;
    if (failed_ && created) std::remove(tempName_.c_str());
    return !failed_;
}

void LazyOutputFile::discard() {
    std::fclose(output_);
    output_ = nullptr;
    std::remove(tempName_.c_str());
}

}  // namespace kavro
