/*
 * Keeps a most-recent-first list of path texts with no repeats and at most `capacity` entries.
 * Every insertion goes through insertFront, which first removes any entry with equal text and then
 * puts the path at the front. After that, add() and the constructor trim the list back to
 * `capacity`.
 */
#include "recent_files.h"

#include <algorithm>
#include <filesystem>

#include "kavro/system_files.h"

namespace kavro::shell {

RecentFiles::RecentFiles(const std::vector<std::string>& stored) {
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        if (!it->empty()) insertFront(*it);
    }
    // Reading from the end keeps the first of repeats; trimming keeps the newest.
    if (paths_.size() > capacity) paths_.resize(capacity);
}

void RecentFiles::add(const std::string& path) {
    if (path.empty()) return;
    insertFront(entryFor(path));
    if (paths_.size() > capacity) paths_.resize(capacity);
}

std::string RecentFiles::entryFor(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(files::pathFromText(path), error);
    // If the path cannot be made absolute, it is listed exactly as given.
    return error ? path : files::pathText(absolute.lexically_normal());
}

void RecentFiles::remove(const std::string& path) {
    // Matching is by exact text, so two spellings of one path stay as two entries.
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

void RecentFiles::insertFront(const std::string& path) {
    remove(path);
    paths_.insert(paths_.begin(), path);
}

}  // namespace kavro::shell
