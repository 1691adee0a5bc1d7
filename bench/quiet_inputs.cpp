// The whole check's speed on inputs that write little: blank lines in their forms, a storm of
// CR and LF, lines of blanks. Each is written to a file of `KAVRO_QUIET_MIB` MiB (default 64)
// and checked as kavro-check checks it, side files and all; the figure is the best of three
// checks, in MB/s of input. Exits 1 when a class runs below 200 MB/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kavro/check.h"

namespace {

namespace fs = std::filesystem;

constexpr double targetMBps = 200;

struct QuietClass {
    const char* name;
    std::string (*make)(std::size_t size);
};

std::string repeated(std::string_view unit, std::size_t size) {
    std::string bytes;
    bytes.reserve(size + unit.size());
    while (bytes.size() < size) bytes += unit;
    return bytes;
}

std::string emptyLinesLf(std::size_t size) { return repeated("\n", size); }
std::string emptyLinesCrLf(std::size_t size) { return repeated("\r\n", size); }
std::string blankLines(std::size_t size) { return repeated("  \t \r\n", size); }

// CR and LF at random: every form of line end, back to back.
std::string lineBreakStorm(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\n');
    for (char& byte : bytes) byte = (random() & 1) != 0 ? '\r' : '\n';
    return bytes;
}

const QuietClass classes[] = {
    {"empty lines (LF)", emptyLinesLf},
    {"empty lines (CR LF)", emptyLinesCrLf},
    {"CR and LF storm", lineBreakStorm},
    {"lines of spaces and tabs", blankLines},
};

class NoObserver : public kavro::CheckObserver {
  public:
    void finding(const kavro::Finding&) override {}
};

double checkSeconds(const fs::path& input) {
    NoObserver observer;
    const auto start = std::chrono::steady_clock::now();
    kavro::checkFile(input, observer);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const char* mib = std::getenv("KAVRO_QUIET_MIB");
    const std::size_t size = std::size_t(mib != nullptr ? std::atoi(mib) : 64) << 20;
    const fs::path dir = fs::temp_directory_path() /
                         ("kavro-quiet-inputs-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    bool met = true;
    for (const QuietClass& quiet : classes) {
        const fs::path input = dir / "input.csv";
        const std::string bytes = quiet.make(size);
        std::ofstream(input, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        double best = checkSeconds(input);
        for (int round = 1; round < 3; ++round) best = std::min(best, checkSeconds(input));
        const double rate = double(bytes.size()) / best / 1e6;
        const bool classMet = rate >= targetMBps;
        met = met && classMet;
        std::printf("%-26s %8.1f MB/s (%.3f s), target >= %.0f MB/s: %s\n", quiet.name, rate, best,
                    targetMBps, classMet ? "met" : "MISSED");
    }
    fs::remove_all(dir);
    return met ? 0 : 1;
}
