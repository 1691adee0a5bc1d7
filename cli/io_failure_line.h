// Failures of input and output on standard error, one line each in the form that scripts and
// people know from other tools: "kavro-check: FILE: REASON".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kavro/check.h"

namespace kavro::cli {

// The line for `finding`, with its line break, or nothing when it is no failure of input and
// output. A finding that names no file is about `input`; one without the system's words for
// its cause gets a fixed phrase of its kind.
std::optional<std::string> ioFailureLine(std::string_view input, const Finding& finding);

}  // namespace kavro::cli
