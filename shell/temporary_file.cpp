#include "temporary_file.h"

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

fs::path unusedName(const fs::path& folder, const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            folder / (prefix + std::to_string(random()) + "-" + std::to_string(counter++) + ".tmp");
        std::error_code error;
        if (!fs::exists(candidate, error) && !error) return candidate;
    }
    throw std::runtime_error("no unused temporary file name in " + folder.string());
}

}  // namespace

TemporaryFile::TemporaryFile(const fs::path& folder, const std::string& prefix)
    : path_(unusedName(folder, prefix)),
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
