#include <string_view>

#include "engine_internal.h"

namespace kavro {

namespace {
constexpr std::size_t longestSplitOptions = 4000;
}

bool splitOptions(CheckContext& context, RunState& state) {
    std::string_view rest = std::string_view(state.recordFields[29]).substr(0, longestSplitOptions);
    for (std::size_t slot = 0;; ++slot) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            state.optionValues[slot] = rest;
            return true;
        }
        state.optionValues[slot] = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        if (slot + 1 == state.optionValues.size()) break;
    }
    // The text after the 40th comma is dropped.
    context.message = "Too many options; a maximum of 40 options is supported.";
    giveWarning(context, state, context.optionsWarned);
    return true;
}

}  // namespace kavro
