// Sizes and time limits for the hostile-input tests. The optimised build checks the sizes as
// given; an unoptimised or sanitized build, many times slower, checks a tenth of them and is
// allowed more time.
#pragma once

#include <cstddef>

namespace kavro::testing {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t buildScale = 1;
constexpr double fullSizeSecondsAllowed = 5;
#else
constexpr std::size_t buildScale = 10;
constexpr double fullSizeSecondsAllowed = 30;
#endif

constexpr std::size_t scaledForBuild(std::size_t size) { return size / buildScale; }

}  // namespace kavro::testing
