// kavro-convert: converts a spreadsheet program's CSV into the import's format.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "conversion_json.h"
#include "kavro/check.h"
#include "kavro/convert.h"
#include "kavro/system_files.h"

namespace {

using kavro::convert_tool::Arguments;
using kavro::convert_tool::OutputFormat;

constexpr int usageError = 64;
constexpr int ioFailure = 3;

std::atomic<bool> interrupted{false};
volatile std::sig_atomic_t interruptingSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int signal) {
    interruptingSignal = signal;
    interrupted.store(true);
}

// An interrupted conversion removes its temporary file instead of leaving it behind. Without
// SA_RESTART a read from a pipe that waits for bytes ends at the signal as well.
void cancelOnSignals() {
#ifdef _WIN32
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

// As a shell reports a process that a signal ended: 128 + the signal.
int statusOnExit(const kavro::ConversionResult& result) {
    if (result.status == kavro::ConvertStatus::Cancelled && interruptingSignal != 0) {
        return 128 + interruptingSignal;
    }
    return kavro::exitStatusOf(result);
}

void printHelp() {
    std::cout << kavro::convert_tool::usageLine
              << "\nConverts IN, a CSV file as a spreadsheet program saves it, into OUT in the\n"
                 "import's format: separator, quotes, decimal commas and line ends mended. It\n"
                 "prints one line per kind of change, or with --format=json one JSON object.\n\n"
                 "Exit status: 0 converted, 3 IN unreadable or refused or OUT unwritable,\n"
                 "64 usage error (writing over IN included), 130 or 143 interrupted by\n"
                 "SIGINT or SIGTERM.\n";
}

void printText(const Arguments& arguments, const kavro::ConversionResult& result) {
    if (result.status != kavro::ConvertStatus::Converted) {
        if (!result.message.empty()) std::cerr << "kavro-convert: " << result.message << "\n";
        return;
    }
    for (const kavro::Change& change : result.changes) std::cout << change.text << "\n";
    if (result.changes.empty()) std::cout << "no changes: already in the import's format\n";
    std::cout.flush();
    std::cerr << kavro::displayText(arguments.in) << " → " << kavro::displayText(arguments.out)
              << ": " << result.records << " records\n";
}

int convert(const Arguments& arguments) {
    cancelOnSignals();
    kavro::ConvertControl control;
    control.cancel = &interrupted;
    const kavro::ConversionResult result =
        kavro::convertFile(kavro::files::pathFromText(arguments.in),
                           kavro::files::pathFromText(arguments.out), control);
    if (arguments.format == OutputFormat::Json) {
        std::cout << kavro::convert_tool::conversionJson(arguments.in, arguments.out, result)
                  << "\n";
    } else {
        printText(arguments, result);
    }
    return statusOnExit(result);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<Arguments> arguments =
        kavro::convert_tool::parseArguments(kavro::files::programArguments(argc, argv), error);
    if (!arguments) {
        std::cerr << "kavro-convert: " << error << "\n" << kavro::convert_tool::usageLine;
        return usageError;
    }
    if (arguments->help) {
        printHelp();
        return 0;
    }
    if (arguments->version) {
        std::cout << "kavro-convert " KAVRO_VERSION "\n";
        return 0;
    }
    try {
        return convert(*arguments);
    } catch (const std::bad_alloc&) {
        std::cerr << "kavro-convert: out of memory\n";
        return ioFailure;
    }
}
