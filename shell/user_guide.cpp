/*
 * Finds the user's guide by trying fixed places relative to the program's folder, and builds the
 * About box from the version the build defines.
 */
#include "user_guide.h"

#include <system_error>

#include "wording.h"

#ifndef KAVRO_VERSION
#error "KAVRO_VERSION must name the project's version"
#endif

namespace kavro::shell {

namespace fs = std::filesystem;

std::vector<fs::path> userGuidePlaces(const fs::path& programFolder) {
    const fs::path up = programFolder / "..";
    return {(up / "doc" / "user-guide.html").lexically_normal(),
            (up / "share" / "doc" / "kavro-syntax-checker" / "user-guide.md").lexically_normal()};
}

std::optional<fs::path> findUserGuide(const fs::path& programFolder) {
    for (const fs::path& place : userGuidePlaces(programFolder)) {
        std::error_code error;
        // An error while testing a place counts as not found, and the next place is tried.
        if (fs::is_regular_file(place, error)) return place;
    }
    return std::nullopt;
}

std::string productVersion() { return KAVRO_VERSION; }

AboutText aboutText() {
    return {std::string(wording::aboutTitle), wording::aboutBody(productVersion())};
}

}  // namespace kavro::shell
