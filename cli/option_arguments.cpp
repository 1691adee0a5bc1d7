/*
 * Prepares the arguments for the option parser: before "--", each "--name=" becomes "--name"
 * followed by an empty argument, and the finished list is reversed.
 */
#include "option_arguments.h"

#include <algorithm>

namespace kavro::options {

std::vector<std::string> forParser(const std::vector<std::string>& arguments) {
    std::vector<std::string> prepared;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        optionsEnded = optionsEnded || argument == "--";
        // Must exceed three characters, with the only '=' last: "--x=" splits, while "--=" and
        // "--a=b" pass unchanged.
        const bool emptyValue = !optionsEnded && argument.size() > 3 &&
                                argument.compare(0, 2, "--") == 0 &&
                                argument.find('=') == argument.size() - 1;
        if (emptyValue) {
            prepared.push_back(argument.substr(0, argument.size() - 1));
            prepared.emplace_back();
        } else {
            prepared.push_back(argument);
        }
    }
    std::reverse(prepared.begin(), prepared.end());
    return prepared;
}

}  // namespace kavro::options
