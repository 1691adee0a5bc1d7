// The recent-files list: newest first, no repeats, a fixed number kept.
#include "recent_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kavro::shell {
namespace {

using Paths = std::vector<std::string>;

// The stored list loses empty paths and later repeats, and each kept path stays in its first
// place. Twelve paths are cut to the first `capacity` of them.
TEST(RecentFiles, StoredListIsCleanedUp) {
    const RecentFiles recent({"/a", "", "/b", "/a", "/c"});
    EXPECT_EQ(recent.paths(), (Paths{"/a", "/b", "/c"}));

    Paths many;
    for (int i = 0; i < 12; ++i) many.push_back("/f" + std::to_string(i));
    const RecentFiles trimmed(many);
    EXPECT_EQ(trimmed.paths(), Paths(many.begin(), many.begin() + RecentFiles::capacity));
}

// Adding a listed path moves it to the front instead of repeating it. remove drops a path, and an
// empty path is ignored.
TEST(RecentFiles, AddPutsThePathFirstOnce) {
    RecentFiles recent({"/a", "/b", "/c"});
    recent.add("/c");
    EXPECT_EQ(recent.paths(), (Paths{"/c", "/a", "/b"}));
    recent.add("/d");
    EXPECT_EQ(recent.paths(), (Paths{"/d", "/c", "/a", "/b"}));
    recent.remove("/a");
    EXPECT_EQ(recent.paths(), (Paths{"/d", "/c", "/b"}));
    recent.add("");
    EXPECT_EQ(recent.paths().size(), 3u);
}

// After capacity+1 adds, "/f0" has fallen off, the newest is first and "/f1" is the oldest kept.
TEST(RecentFiles, OldestFallsOffAtCapacity) {
    RecentFiles recent;
    for (std::size_t i = 0; i <= RecentFiles::capacity; ++i) recent.add("/f" + std::to_string(i));
    ASSERT_EQ(recent.paths().size(), RecentFiles::capacity);
    EXPECT_EQ(recent.paths().front(), "/f" + std::to_string(RecentFiles::capacity));
    EXPECT_EQ(recent.paths().back(), "/f1");
}

// A relative name would point elsewhere once the current folder changes.
TEST(RecentFiles, RelativePathIsKeptAbsolute) {
    // A relative path is made absolute against the current folder and normalized, which drops
    // "./". Adding that absolute form afterwards counts as a repeat.
    RecentFiles recent;
    recent.add("data/./stock.csv");
    const std::filesystem::path expected =
        (std::filesystem::current_path() / "data" / "stock.csv").lexically_normal();
    EXPECT_EQ(recent.paths(), (Paths{expected.string()}));
    recent.add(expected.string());
    EXPECT_EQ(recent.paths().size(), 1u);
}

}  // namespace
}  // namespace kavro::shell
