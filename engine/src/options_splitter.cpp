#include <string_view>

#include "engine_internal.h"
#include "wording.h"

namespace kavro {

namespace {
constexpr std::size_t longestSplitOptions = 4000;
}

bool splitOptions(CheckContext& context, RunState& state) {
    const std::string_view value = state.recordFields[field::options - 1];
    std::string_view rest = value.substr(0, longestSplitOptions);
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
    context.message = wording::tooManyOptions();
    giveWarning(context, state, FindingKind::TooManyOptions, field::options, value);
    return true;
}

}  // namespace kavro
