/*
 * Reads the window's start-up options from the process arguments; only /convert-to:PATH is
 * recognised, written with a slash or a dash and in any case.
 */
#include "window_options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "kavro/system_files.h"

namespace kavro::win {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

WindowOptions windowOptionsOf(const std::vector<std::string>& arguments) {
    WindowOptions options;
    // Index 0, the program name, is skipped and unknown arguments are ignored; if /convert-to
    // comes more than once, the last one wins.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        for (const std::string_view name : {"/convert-to:", "-convert-to:"}) {
            if (startsWithIgnoringCase(argument, name)) {
                options.convertTo = files::pathFromText(argument.substr(name.size()));
            }
        }
    }
    return options;
}

}  // namespace kavro::win
