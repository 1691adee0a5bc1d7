// A file of the system's temporary folder that lives as long as its owner.
#pragma once

#include <filesystem>
#include <fstream>

namespace kavro::shell {

class TemporaryFile {
  public:
    // Creates an empty file with a name of its own in `folder`.
    TemporaryFile(const std::filesystem::path& folder, const std::string& prefix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::ofstream& out() { return out_; }
    // Flushes and closes the writing side; whatever it wrote can then be read.
    bool closeForReading();

  private:
    std::filesystem::path path_;
    std::ofstream out_;
};

}  // namespace kavro::shell
