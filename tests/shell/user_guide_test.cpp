// Where the windows look for the user's guide, and what their About box says.
#include "user_guide.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavro::shell {
namespace {

namespace fs = std::filesystem;
using kavro::testing::ScratchDir;
using kavro::testing::writeFile;

// Each package's layout: the Windows zip and installer keep bin\ beside doc\, the .deb puts the
// program in /usr/bin and its documents under /usr/share/doc.
TEST(UserGuideTest, PlacesFollowEachPackagesLayout) {
    // Each case pairs a program folder with the places expected for it, the HTML guide first and
    // the Markdown one second; the case with a trailing slash expects the same places as one
    // without it would, so the slash does not add a folder level.
    const struct {
        fs::path programFolder;
        std::vector<fs::path> places;
    } cases[] = {
        {"/usr/bin",
         {"/usr/doc/user-guide.html", "/usr/share/doc/kavro-syntax-checker/user-guide.md"}},
        {"/opt/kavro/bin/",
         {"/opt/kavro/doc/user-guide.html",
          "/opt/kavro/share/doc/kavro-syntax-checker/user-guide.md"}},
        {"C:/Users/ana/AppData/Local/Programs/Kavro Syntax Checker/bin",
         {"C:/Users/ana/AppData/Local/Programs/Kavro Syntax Checker/doc/user-guide.html",
          "C:/Users/ana/AppData/Local/Programs/Kavro Syntax Checker/share/doc/"
          "kavro-syntax-checker/user-guide.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programFolder.string());
        std::vector<fs::path> expected;
        // The expected places are normalised before they are compared, so userGuidePlaces must
        // return lexically normal paths; an unnormalised "/usr/bin/../doc/user-guide.html" would
        // not equal "/usr/doc/user-guide.html".
        for (const fs::path& place : c.places) expected.push_back(place.lexically_normal());
        EXPECT_EQ(userGuidePlaces(c.programFolder), expected);
    }
}

// Only a file counts, the Windows layout's first; a folder of the guide's name is passed over.
TEST(UserGuideTest, TheFirstPlaceThatHoldsAFileIsTaken) {
    // Both places are relative to a scratch root whose bin folder stands in as the program folder,
    // so the guide is looked for one level above it.
    const fs::path html = "doc/user-guide.html";
    const fs::path markdown = "share/doc/kavro-syntax-checker/user-guide.md";
    const struct {
        const char* what;
        std::vector<fs::path> files;
        std::vector<fs::path> folders;
        std::optional<fs::path> found;
    } cases[] = {
        {"nothing installed", {}, {}, std::nullopt},
        {"the Windows guide", {html}, {}, html},
        {"the Debian guide", {markdown}, {}, markdown},
        {"both", {html, markdown}, {}, html},
        {"a folder named as the guide", {markdown}, {html}, markdown},
        {"only a folder", {}, {html}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh scratch root, so files and folders made for one case never reach
        // the next.
        ScratchDir root;
        fs::create_directories(root.path() / "bin");
        for (const fs::path& file : c.files) {
            fs::create_directories((root.path() / file).parent_path());
            writeFile((root.path() / file).string(), "guide");
        }
        for (const fs::path& folder : c.folders) fs::create_directories(root.path() / folder);
        const std::optional<fs::path> found = findUserGuide(root.path() / "bin");
        if (!c.found) {
            // The streamed *found is evaluated only when the expectation fails, which is when
            // found holds the path that was wrongly taken.
            EXPECT_FALSE(found) << *found;
        } else {
            // The path found is compared with the full normalised path, so findUserGuide must
            // return it in that form.
            EXPECT_EQ(found, (root.path() / *c.found).lexically_normal());
        }
    }
}

TEST(UserGuideTest, AboutNamesTheProjectsVersionAndTheLicence) {
    const AboutText about = aboutText();
    EXPECT_EQ(about.title, "About Kavro Syntax Checker");
    // Only the first line is compared exactly; the licence words are searched for after it,
    // wherever they fall in the rest of the text.
    const std::size_t lineEnd = about.text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << about.text;
    EXPECT_EQ(about.text.substr(0, lineEnd),
              "Kavro Syntax Checker, version " KAVRO_PROJECT_VERSION);
    // productVersion must agree with the same build macro that string-literal concatenation joins
    // into the first line above.
    EXPECT_EQ(productVersion(), KAVRO_PROJECT_VERSION);
    EXPECT_NE(about.text.find("All rights reserved", lineEnd), std::string::npos) << about.text;
}

}  // namespace
}  // namespace kavro::shell
