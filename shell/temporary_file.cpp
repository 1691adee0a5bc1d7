/*
 * Creates an empty file under a fresh name in a folder, keeps a binary output stream open on it
 * for the owner to write, and deletes it when the owner goes. The name is claimed by
 * createdUnusedFile before the stream reopens it with truncation; closeForReading flushes and
 * closes the stream so that the file can be read back through path().
 */
#include "temporary_file.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "kavro/system_files.h"

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

// Created here, exclusively: a file or link that another program put at the name is never
// written through, and another name is tried.
fs::path createdUnusedFile(const fs::path& folder, const std::string& prefix) {
    // Shared by every call, so two names made in this process differ even when the random part
    // repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            folder / (prefix + std::to_string(random()) + "-" + std::to_string(counter++) + ".tmp");
        if (std::FILE* file = files::createNew(candidate)) {
            std::fclose(file);
            return candidate;
        }
        std::error_code error;
        // When nothing at all is at the name, not even a dangling link, the failure was no clash,
        // and another name would not help: the loop stops and the constructor throws.
        if (!fs::exists(fs::symlink_status(candidate, error))) break;
    }
    throw std::runtime_error("no temporary file can be created in " + folder.string());
}

}  // namespace

TemporaryFile::TemporaryFile(const fs::path& folder, const std::string& prefix)
    : path_(createdUnusedFile(folder, prefix)),
      out_(path_, std::ios::binary | std::ios::out | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path_.string());
}

TemporaryFile::~TemporaryFile() {
    out_.close();
    std::error_code ignored;
    fs::remove(path_, ignored);
}

bool TemporaryFile::closeForReading() {
    out_.flush();
    const bool good = out_.good();
    out_.close();
    return good;
}

}  // namespace kavro::shell
