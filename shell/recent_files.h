// The files checked last, newest first, as a window's File menu lists them. Paths are texts
// as files::pathText gives them (UTF-8 on Windows), so that any file name is kept.
#pragma once

#include <string>
#include <vector>

namespace kavro::shell {

class RecentFiles {
  public:
    static constexpr std::size_t capacity = 8;

    // From stored paths: empty ones and repeats dropped, at most `capacity` kept.
    explicit RecentFiles(const std::vector<std::string>& stored = {});

    // Puts `path` first, made absolute, removing it from further down.
    void add(const std::string& path);
    // `path` as add() lists it: absolute, without "." and "..".
    static std::string entryFor(const std::string& path);
    void remove(const std::string& path);
    const std::vector<std::string>& paths() const { return paths_; }

  private:
    void insertFront(const std::string& path);

    std::vector<std::string> paths_;
};

}  // namespace kavro::shell
