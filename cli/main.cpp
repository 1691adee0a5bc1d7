// kavro-check: checks inventory files from scripts and nightly feeds.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cancel.h"
#include "command_line.h"
#include "console.h"
#include "json_lines.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "progress.h"

namespace kavro::cli {

namespace {

enum ExitStatus : int {
    allClean = 0,
    ioFailure = 3,
    usageError = 64,
    signalBase = 128,
};

// Standard output. When it is the terminal that shows the progress line, the first bytes of a
// report end the progress display, which would cut into the report's lines.
class StandardOutput {
  public:
    explicit StandardOutput(ErrorOutput& errors)
        : errors_(errors), sharesTerminal_(isTerminal(stdout) && isTerminal(stderr)) {}

    void write(std::string_view text) {
        if (sharesTerminal_) errors_.endProgress();
        stream_.write(text);
    }
    void flush() { stream_.flush(); }
    TextSink sink() {
        return [this](std::string_view text) { write(text); };
    }

  private:
    ErrorOutput& errors_;
    const bool sharesTerminal_;
    ConsoleStream stream_{stdout};
};

void printHelp() {
    std::cout << usageLine
              << "\nChecks each inventory FILE, writes FILE.OK.txt, FILE.ERROR.txt and\n"
                 "FILE.WARNING.txt next to it and prints its report.\n\n"
                 "  --format=text  the report as the desktop window shows it (the default)\n"
                 "  --format=json  one JSON object a line for every finding, then a summary\n\n"
                 "Exit status: 0 nothing to report, 1 warnings only, 2 records rejected,\n"
                 "3 a file could not be read or written, 64 usage error,\n"
                 "130 cancelled by SIGINT, 143 cancelled by SIGTERM.\n";
}

std::string summaryLine(const std::string& path, const Summary& summary) {
    return path + ": " + std::to_string(summary.records) +
           " records: " + std::to_string(summary.accepted) + " accepted (" +
           std::to_string(summary.withWarnings) + " with warnings), " +
           std::to_string(summary.rejected) + " rejected\n";
}

// A cancelled check stands for the signal that cancelled it.
int statusOf(const Summary& summary) {
    if (summary.cancelled && cancellingSignal() != 0) return signalBase + cancellingSignal();
    return exitStatusOf(summary);
}

// The report as text on standard output; hints, which are not part of it, on standard error.
class TextOutput : public CheckObserver {
  public:
    TextOutput(const std::string& path, StandardOutput& out, ErrorOutput& errors)
        : path_(path), out_(out), errors_(errors), report_(out.sink()) {}

    void finding(const Finding& finding) override {
        if (finding.severity == Severity::Hint) {
            errors_.line("kavro-check: " + path_ + ": hint: " + std::string(finding.message) +
                         "\n");
        } else {
            report_.finding(finding);
        }
    }

    void finish(const Summary& summary) {
        report_.finish();
        if (summary.cancelled) return;
        out_.write(summary.nothingToReport() ? std::string(successSentence) + "\r\n"
                                             : reportTrailer());
    }

  private:
    const std::string& path_;
    StandardOutput& out_;
    ErrorOutput& errors_;
    ReportWriter report_;
};

class JsonOutput : public CheckObserver {
  public:
    JsonOutput(const std::string& path, JsonLinesWriter& writer) : path_(path), writer_(writer) {}

    void finding(const Finding& finding) override { writer_.finding(path_, finding); }
    void finish(const Summary& summary) { writer_.summary(path_, summary, statusOf(summary)); }

  private:
    const std::string& path_;
    JsonLinesWriter& writer_;
};

std::unique_ptr<ProgressDisplay> progressFor(const std::string& path, ErrorOutput& errors) {
    if (!isTerminal(stderr)) return nullptr;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(files::pathFromText(path), error);
    return std::make_unique<ProgressDisplay>(errors, error ? 0 : size);
}

template <typename Output>
Summary runCheck(const std::string& path, Output& output, ErrorOutput& errors) {
    const CheckControl control{&cancelFlag()};
    const std::unique_ptr<ProgressDisplay> display = progressFor(path, errors);
    WithProgress observer(output, display.get());
    return checkFile(files::pathFromText(path), observer, control);
}

struct Run {
    OutputFormat format;
    bool withHeadings;
    ErrorOutput& errors;
    StandardOutput out{errors};
    JsonLinesWriter json{out.sink()};
};

// The check of one file, its output and its summary line; nothing when it ran out of memory.
std::optional<Summary> checkOne(const std::string& path, Run& run) {
    std::optional<Summary> summary;
    try {
        if (run.format == OutputFormat::Json) {
            JsonOutput output(path, run.json);
            summary = runCheck(path, output, run.errors);
            output.finish(*summary);
        } else {
            if (run.withHeadings) run.out.write("==> " + path + " <==\r\n");
            TextOutput output(path, run.out, run.errors);
            summary = runCheck(path, output, run.errors);
            output.finish(*summary);
        }
    } catch (const std::bad_alloc&) {
        run.out.flush();
        run.errors.line("kavro-check: " + path + ": out of memory\n");
        return std::nullopt;
    }
    run.out.flush();
    run.errors.line(summary->cancelled ? "kavro-check: " + path + ": check cancelled\n"
                                       : summaryLine(path, *summary));
    return summary;
}

int checkFiles(const CommandLine& commandLine) {
    ConsoleStream errorStream(stderr);
    ErrorOutput errors([&errorStream](std::string_view text) {
        errorStream.write(text);
        errorStream.flush();
    });
    Run run{commandLine.format, commandLine.files.size() > 1, errors};
    int status = allClean;
    for (const std::string& file : commandLine.files) {
        // A signal between two checks cancels the ones still to come.
        if (cancelFlag().load()) return std::max(status, signalBase + cancellingSignal());
        const std::optional<Summary> summary = checkOne(file, run);
        status = std::max(status, summary ? statusOf(*summary) : int{ioFailure});
        if (summary && summary->cancelled) break;
    }
    return status;
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            printHelp();
            return allClean;
        case CommandLine::Action::Version:
            std::cout << "kavro-check " KAVRO_VERSION "\n";
            return allClean;
        case CommandLine::Action::UsageError:
            if (!commandLine.error.empty())
                std::cerr << "kavro-check: " << commandLine.error << "\n";
            std::cerr << usageLine;
            return usageError;
        case CommandLine::Action::Check:
            break;
    }
    cancelOnSignals();
    return checkFiles(commandLine);
}

}  // namespace kavro::cli

int main(int argc, char** argv) {
    kavro::cli::useBinaryStreams();
    return kavro::cli::run(kavro::files::programArguments(argc, argv));
}
