// kavro-convert: converts a spreadsheet program's CSV into the import's format.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "conversion_json.h"
#include "kavro/check.h"
#include "kavro/convert.h"
#include "kavro/system_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using kavro::convert_tool::Arguments;
using kavro::convert_tool::OutputFormat;

constexpr int usageError = 64;
constexpr int ioFailure = 3;
// As a shell reports a process that SIGPIPE ended (128 + 13), which scripts know.
constexpr int readerGone = 141;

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

// The C runtime on Windows calls a pipe whose reader has gone an invalid argument; the
// system's own error tells it apart.
int writeError() {
#ifdef _WIN32
    if (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE) return EPIPE;
#endif
    return errno;
}

// Standard output, which keeps the error number of its first write that fails: a full disk,
// a device that takes nothing, a reader that has gone.
class StandardOutput {
  public:
    void write(std::string_view text) {
        if (failure_ != 0) return;
        errno = 0;
        noteFailure(std::fwrite(text.data(), 1, text.size(), stdout) != text.size());
    }
    // True when all went out so far.
    bool flush() {
        errno = 0;
        if (failure_ == 0) noteFailure(std::fflush(stdout) != 0);
        return failure_ == 0;
    }
    // Flushes and closes: a full disk may show only there. True when all went out.
    bool close() {
        errno = 0;
        const bool closed = std::fclose(stdout) == 0;
        if (failure_ == 0) noteFailure(!closed);
        return failure_ == 0;
    }
    // The exit status for the failure, after its line on standard error. A reader that has gone
    // wants no complaint.
    int failureStatus() const {
        if (failure_ == EPIPE) return readerGone;
        std::cerr << "kavro-convert: standard output: " << std::strerror(failure_) << "\n";
        return ioFailure;
    }

  private:
    void noteFailure(bool failed) {
        if (failed) failure_ = writeError() != 0 ? writeError() : EIO;
    }

    int failure_ = 0;
};

// A closed pipe then fails a write with EPIPE instead of ending the process.
void ignoreBrokenPipes() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// `status`, unless the text could not be written.
int print(std::string_view text, int status = 0) {
    StandardOutput out;
    out.write(text);
    return out.close() ? status : out.failureStatus();
}

void printChanges(const kavro::ConversionResult& result, StandardOutput& out) {
    for (const kavro::Change& change : result.changes) out.write(change.text + "\n");
    if (result.changes.empty()) out.write("no changes: already in the import's format\n");
    for (const kavro::Damage& damage : result.damage) out.write(damage.text + "\n");
}

kavro::ConvertOptions optionsOf(const Arguments& arguments) {
    kavro::ConvertOptions options;
    options.sheet = arguments.sheet;
    options.encoding =
        arguments.windows1252 ? kavro::TextEncoding::Windows1252 : kavro::TextEncoding::Utf8;
    return options;
}

// The change lines go out before OUT is put in place: when they cannot, OUT stays as it was.
// The summary follows on standard error once OUT is in place.
int convertAsText(const Arguments& arguments, kavro::ConvertControl& control) {
    StandardOutput out;
    control.beforePlacing = [&out](const kavro::ConversionResult& result) {
        printChanges(result, out);
        return out.flush();
    };
    const kavro::ConversionResult result = kavro::convertFile(
        kavro::files::pathFromText(arguments.in), kavro::files::pathFromText(arguments.out),
        control, optionsOf(arguments));
    if (!out.close()) return out.failureStatus();
    if (result.status != kavro::ConvertStatus::Converted) {
        if (!result.message.empty()) std::cerr << "kavro-convert: " << result.message << "\n";
        return statusOnExit(result);
    }
    std::cerr << kavro::displayText(arguments.in)
              << (result.workbook ? " (sheet " + kavro::displayText(result.sheet) + ")" : "")
              << " → " << kavro::displayText(arguments.out) << ": " << result.records
              << " records\n";
    return statusOnExit(result);
}

// One line a sheet: its number, its name, and a mark on the one converted when none is named.
int listSheets(const Arguments& arguments) {
    const kavro::SheetListing listing = kavro::listSheets(kavro::files::pathFromText(arguments.in));
    if (arguments.format == OutputFormat::Json) {
        return print(kavro::convert_tool::sheetListingJson(arguments.in, listing) + "\n",
                     listing.ok ? 0 : ioFailure);
    }
    if (!listing.ok) {
        std::cerr << "kavro-convert: " << listing.message << "\n";
        return ioFailure;
    }
    std::string text;
    for (std::size_t index = 0; index < listing.names.size(); ++index) {
        text += std::to_string(index + 1) + "\t" + kavro::displayText(listing.names[index]) +
                (index == listing.firstWithData ? "\t(converted by default)" : "") + "\n";
    }
    return print(text);
}

int convert(const Arguments& arguments) {
    if (arguments.listSheets) return listSheets(arguments);
    cancelOnSignals();
    kavro::ConvertControl control;
    control.cancel = &interrupted;
    if (arguments.format != OutputFormat::Json) return convertAsText(arguments, control);
    // The JSON line tells whether OUT was put in place, so it can only follow.
    const kavro::ConversionResult result = kavro::convertFile(
        kavro::files::pathFromText(arguments.in), kavro::files::pathFromText(arguments.out),
        control, optionsOf(arguments));
    return print(kavro::convert_tool::conversionJson(arguments.in, arguments.out, result) + "\n",
                 statusOnExit(result));
}

}  // namespace

int main(int argc, char** argv) {
    ignoreBrokenPipes();
    std::string error;
    const std::optional<Arguments> arguments =
        kavro::convert_tool::parseArguments(kavro::files::programArguments(argc, argv), error);
    if (!arguments) {
        std::cerr << "kavro-convert: " << error << "\n" << kavro::convert_tool::usageLine;
        return usageError;
    }
    if (arguments->help) return print(kavro::convert_tool::helpText());
    if (arguments->version) return print("kavro-convert " KAVRO_VERSION "\n");
    try {
        return convert(*arguments);
    } catch (const std::bad_alloc&) {
        std::cerr << "kavro-convert: out of memory\n";
        return ioFailure;
    }
}
