// Sizes and the cost measure of the hostile-input tests. The optimised build checks the sizes
// as given; an unoptimised or sanitized build, many times slower, checks a tenth of them.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace kavro::testing {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t buildScale = 1;
#else
constexpr std::size_t buildScale = 10;
#endif

constexpr std::size_t scaledForBuild(std::size_t size) { return size / buildScale; }

// User and system time of the whole process so far, threads that have ended included.
inline double processCpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

}  // namespace kavro::testing
