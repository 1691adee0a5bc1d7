// kavro-generate: writes a seeded inventory file of a given size for the benchmarks.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "inventory_generator.h"

namespace {

// Each flush writes at least this many bytes (8 MiB), except the last flush of the file.
constexpr std::size_t writeBlockSize = 8 << 20;

// A zero size or zero records means the option was not given; parseArguments accepts only argument
// sets where exactly one of the two is non-zero.
struct Arguments {
    std::uint64_t seed = 1;
    std::uint64_t size = 0;
    std::uint64_t records = 0;
    double faultRate = 0.0;
    bool ordinary = false;
    std::string out;
};

void printUsage() {
    std::fputs(
        "usage: kavro-generate (--size BYTES[K|M|G] | --records N) --out FILE [--seed N]\n"
        "                      [--fault-rate R] [--format import|ordinary]\n"
        "  --size        stop after the record that reaches this many bytes (K, M, G: 1024^n)\n"
        "                of the import's format\n"
        "  --records     stop after this many records\n"
        "  --format      import: the import's format (default); ordinary: the same records\n"
        "                as a spreadsheet program saves them with ';' (doubled quotes, quotes\n"
        "                only where needed, decimal commas, LF line ends)\n"
        "  --seed        seed of the generator; the same seed gives the same file (default 1)\n"
        "  --fault-rate  share of faulty records, 0 to 1 (default 0: a file without errors)\n",
        stderr);
}

// Takes digits followed by no suffix or by one upper-case K, M or G. For example, "64M" gives 64
// << 20 = 67108864. "64m", "12KB", "K" and "" are rejected.
std::optional<std::uint64_t> parseSize(std::string_view text) {
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || rest == text.data()) return std::nullopt;
    const std::string_view suffix(rest, text.data() + text.size() - rest);
    if (suffix.empty()) return value;
    if (suffix.size() != 1) return std::nullopt;
    const std::size_t power = std::string_view("KMG").find(suffix[0]);
    if (power == std::string_view::npos) return std::nullopt;
    return value << (10 * (power + 1));
}

// The whole text must be consumed, so "0.5x" or "12 " fails even though from_chars reads a prefix
// of it.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && rest == text.data() + text.size();
}

// Returns false for an unknown name or a bad value, and the caller then gives up on the whole
// command line. A repeated option takes its last value. "--size 0" parses, but it leaves size at
// zero and counts as not given.
bool parseOption(std::string_view name, std::string_view value, Arguments& arguments) {
    if (name == "--seed") return parseNumber(value, arguments.seed);
    if (name == "--records") return parseNumber(value, arguments.records);
    if (name == "--format") {
        arguments.ordinary = value == "ordinary";
        return value == "ordinary" || value == "import";
    }
    if (name == "--out") {
        arguments.out = value;
        return !value.empty();
    }
    if (name == "--fault-rate") {
        return parseNumber(value, arguments.faultRate) && arguments.faultRate >= 0.0 &&
               arguments.faultRate <= 1.0;
    }
    if (name == "--size") {
        const std::optional<std::uint64_t> size = parseSize(value);
        arguments.size = size.value_or(0);
        return size.has_value();
    }
    return false;
}

// Options are read as name-value pairs from argv[1] on, so an odd count of words is rejected. The
// last check fails both when --size and --records are both given and when neither is.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc || !parseOption(argv[i], argv[i + 1], arguments)) return std::nullopt;
    }
    if (arguments.out.empty() || (arguments.size == 0) == (arguments.records == 0)) {
        return std::nullopt;
    }
    return arguments;
}

// The block is emptied even after a failed write; the result tells whether fwrite took every byte.
bool writeBlock(std::FILE* file, std::string& block) {
    const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    block.clear();
    return written;
}

// At most one of records and size is non-zero, so only one limit applies. Because size is non-zero
// when records is zero, at least one record is always written.
bool reachedEnd(const Arguments& arguments, const kavro::bench::InventoryGenerator& generator,
                std::uint64_t importBytes) {
    if (arguments.records > 0) return generator.records() >= arguments.records;
    return importBytes >= arguments.size;
}

// Returns the number of bytes written, or nothing after a write error. The size counts the
// bytes of the import's format, so that both formats hold the same records.
std::optional<std::uint64_t> writeInventory(std::FILE* file, const Arguments& arguments,
                                            kavro::bench::InventoryGenerator& generator) {
    // The margin above writeBlockSize leaves room for the record that crosses the flush threshold.
    std::string block;
    block.reserve(writeBlockSize + (64 << 10));
    std::uint64_t written = 0;
    std::uint64_t importBytes = 0;
    while (!reachedEnd(arguments, generator, importBytes)) {
        // The ordinary form has a different length, so the size limit is counted with
        // importRecordSize, the length the same record has in the import's form. This lets --size
        // select the same records for both formats.
        if (arguments.ordinary) {
            generator.appendOrdinaryRecord(block, ';');
            importBytes += generator.importRecordSize();
        } else {
            const std::size_t before = block.size();
            generator.appendRecord(block);
            importBytes += block.size() - before;
        }
        // written counts the bytes of the chosen format, which is what is stored in the file.
        if (block.size() >= writeBlockSize) {
            written += block.size();
            if (!writeBlock(file, block)) return std::nullopt;
        }
    }
    // This writes the remaining partial block, which may be empty.
    written += block.size();
    if (!writeBlock(file, block)) return std::nullopt;
    return written;
}

// records() is at least 1 here, so the average does not divide by zero. A line reads like "f.csv:
// N bytes, R records (B bytes each), 3 faulty: missing-field 1, doubled-quote 2".
void printSummary(const Arguments& arguments, std::uint64_t bytes,
                  const kavro::bench::InventoryGenerator& generator) {
    const kavro::bench::FaultCounts& counts = generator.faultCounts();
    const std::uint64_t faulty = generator.records() - counts[0];
    std::printf("%s: %llu bytes, %llu records (%.0f bytes each), %llu faulty",
                arguments.out.c_str(), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(generator.records()),
                static_cast<double>(bytes) / static_cast<double>(generator.records()),
                static_cast<unsigned long long>(faulty));
    const char* separator = faulty > 0 ? ": " : "";
    // Kind 0 is Fault::None, which holds the clean records, so the loop starts at 1. Kinds with no
    // records are left out.
    for (std::size_t kind = 1; kind < counts.size(); ++kind) {
        if (counts[kind] == 0) continue;
        const std::string_view name =
            kavro::bench::faultName(static_cast<kavro::bench::Fault>(kind));
        std::printf("%s%.*s %llu", separator, static_cast<int>(name.size()), name.data(),
                    static_cast<unsigned long long>(counts[kind]));
        separator = ", ";
    }
    std::printf("\n");
}

}  // namespace

// Exits with 2 after a usage error, 1 after a file error and 0 on success.
int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        printUsage();
        return 2;
    }
    std::FILE* file = std::fopen(arguments->out.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kavro-generate: cannot create %s: %s\n", arguments->out.c_str(),
                     std::strerror(errno));
        return 1;
    }
    kavro::bench::InventoryGenerator generator(arguments->seed, arguments->faultRate);
    const std::optional<std::uint64_t> bytes = writeInventory(file, *arguments, generator);
    // fclose runs before bytes is checked, so the file is closed after a write error too. The
    // partial file is left in place.
    if (std::fclose(file) != 0 || !bytes) {
        std::fprintf(stderr, "kavro-generate: cannot write %s\n", arguments->out.c_str());
        return 1;
    }
    printSummary(*arguments, *bytes, generator);
    return 0;
}
