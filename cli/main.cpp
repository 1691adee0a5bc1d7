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
#include "io_failure_line.h"
#include "json_lines.h"
#include "kavro/check.h"
#include "kavro/rejects_workbook.h"
#include "kavro/system_files.h"
#include "output_failure.h"
#include "progress.h"

namespace kavro::cli {

namespace {

enum ExitStatus : int {
    allClean = 0,
    ioFailure = 3,
    usageError = 64,
    signalBase = 128,
};

constexpr std::string_view programName = "kavro-check";

// Standard output. When it is the terminal that shows the progress line, the first bytes of a
// report end the progress display, which would cut into the report's lines. A write that fails
// stops the check: its report is lost, so its side files must not be put in place.
class StandardOutput {
  public:
    explicit StandardOutput(ErrorOutput& errors)
        : errors_(errors), sharesTerminal_(isTerminal(stdout) && isTerminal(stderr)) {}

    void write(std::string_view text) {
        if (sharesTerminal_) errors_.endProgress();
        stream_.write(text);
        stopOnFailure();
    }
    void flush() {
        stream_.flush();
        stopOnFailure();
    }
    void close() { stream_.close(); }
    int failure() const { return stream_.failure(); }
    TextSink sink() {
        return [this](std::string_view text) { write(text); };
    }

  private:
    void stopOnFailure() {
        if (stream_.failure() != 0) stop_.stop();
    }

    ErrorOutput& errors_;
    const bool sharesTerminal_;
    ConsoleStream stream_{stdout};
    CheckStop stop_;
};

// A failure of input or output is said on standard error as well, where scripts look for it.
void tellIoFailure(const std::string& path, const Finding& finding, ErrorOutput& errors) {
    if (const std::optional<std::string> line = ioFailureLine(path, finding)) errors.line(*line);
}

std::string summaryLine(const std::string& path, const Summary& summary) {
    return path + ": " + summaryCounts(summary) + "\n";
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
            tellIoFailure(path_, finding, errors_);
        }
    }

    // The report goes out whole, its closing text included, before the new side files are made
    // final: a report lost on its way keeps the earlier set. A failure that only the last step
    // of putting them in place finds follows the closing text.
    bool readyForSideFiles() override {
        report_.finish();
        writeClosingText(report_.reportedBytes() == 0);
        out_.flush();
        return out_.failure() == 0;
    }

    void finish(const Summary& summary) {
        report_.finish();
        if (!summary.cancelled && !closed_) writeClosingText(summary.nothingToReport());
    }

  private:
    void writeClosingText(bool nothingReported) {
        out_.write(nothingReported ? std::string(successSentence) + "\r\n" : reportTrailer());
        closed_ = true;
    }

    const std::string& path_;
    StandardOutput& out_;
    ErrorOutput& errors_;
    ReportWriter report_;
    bool closed_ = false;
};

class JsonOutput : public CheckObserver {
  public:
    JsonOutput(const std::string& path, JsonLinesWriter& writer, StandardOutput& out,
               ErrorOutput& errors)
        : path_(path), writer_(writer), out_(out), errors_(errors) {}

    void finding(const Finding& finding) override {
        writer_.finding(path_, finding);
        tellIoFailure(path_, finding, errors_);
    }
    bool readyForSideFiles() override {
        out_.flush();
        return out_.failure() == 0;
    }
    void finish(const Summary& summary) { writer_.summary(path_, summary, statusOf(summary)); }

  private:
    const std::string& path_;
    JsonLinesWriter& writer_;
    StandardOutput& out_;
    ErrorOutput& errors_;
};

std::unique_ptr<ProgressDisplay> progressFor(const std::string& path, ErrorOutput& errors) {
    if (!isTerminal(stderr)) return nullptr;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(files::pathFromText(path), error);
    return std::make_unique<ProgressDisplay>(errors, error ? 0 : size);
}

// The check's output, and the findings kept for the rejects workbook when one is asked for.
class AlsoGathering : public CheckObserver {
  public:
    AlsoGathering(CheckObserver& output, RejectsGatherer* gatherer)
        : output_(output), gatherer_(gatherer) {}

    void finding(const Finding& finding) override {
        output_.finding(finding);
        if (gatherer_ != nullptr) gatherer_->finding(finding);
    }
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        output_.progress(bytesRead, fileSize);
    }
    bool readyForSideFiles() override { return output_.readyForSideFiles(); }

  private:
    CheckObserver& output_;
    RejectsGatherer* gatherer_;
};

struct Run {
    OutputFormat format;
    bool withHeadings;
    ErrorOutput& errors;
    std::string rejectsWorkbook;
    StandardOutput out{errors};
    JsonLinesWriter json{out.sink()};
    // Of the check that runs, when a rejects workbook is asked for.
    std::unique_ptr<RejectsGatherer> gatherer{};
    std::optional<files::FileVersion> inputVersion{};
    bool workbookFailed = false;
};

// The rejects workbook of the check that just ended, from the findings it gathered.
void writeWorkbook(const std::string& path, const Summary& summary, Run& run) {
    RejectsWorkbookRequest request;
    request.input = files::pathFromText(path);
    request.output = files::pathFromText(run.rejectsWorkbook);
    request.inputVersion = run.inputVersion;
    request.cancel = CheckStop().flag();
    const RejectsWorkbookResult result = writeRejectsWorkbook(request, *run.gatherer, summary);
    if (result.ok || result.cancelled) return;
    run.errors.line("kavro-check: " + result.failure + "\n");
    run.workbookFailed = true;
}

template <typename Output>
Summary runCheck(const std::string& path, Output& output, Run& run) {
    const CheckControl control{CheckStop().flag()};
    const std::unique_ptr<ProgressDisplay> display = progressFor(path, run.errors);
    if (!run.rejectsWorkbook.empty()) run.gatherer = std::make_unique<RejectsGatherer>();
    AlsoGathering gathering(output, run.gatherer.get());
    WithProgress observer(gathering, display.get());
    const std::filesystem::path input = files::pathFromText(path);
    run.inputVersion = files::versionOf(input);
    return checkFile(input, observer, control);
}

// The check of one file, its output and its summary line; nothing when it ran out of memory.
// Once standard output has failed, standard error gets no summary: the check did not end as
// it says.
std::optional<Summary> checkOne(const std::string& path, Run& run) {
    std::optional<Summary> summary;
    try {
        if (run.format == OutputFormat::Json) {
            JsonOutput output(path, run.json, run.out, run.errors);
            summary = runCheck(path, output, run);
            output.finish(*summary);
        } else {
            if (run.withHeadings) run.out.write("==> " + path + " <==\r\n");
            TextOutput output(path, run.out, run.errors);
            summary = runCheck(path, output, run);
            output.finish(*summary);
        }
    } catch (const std::bad_alloc&) {
        run.out.flush();
        run.errors.line("kavro-check: " + path + ": out of memory\n");
        return std::nullopt;
    }
    run.out.flush();
    if (run.out.failure() != 0) return summary;
    run.errors.line(summary->cancelled ? "kavro-check: " + path + ": check cancelled\n"
                                       : summaryLine(path, *summary));
    if (run.gatherer && !summary->cancelled) writeWorkbook(path, *summary, run);
    run.gatherer.reset();
    return summary;
}

int failedOutputStatus(int error, ErrorOutput& errors) {
    return statusOfOutputFailure(programName, error,
                                 [&errors](std::string_view line) { errors.line(line); });
}

int checkFiles(const CommandLine& commandLine) {
    ConsoleStream errorStream(stderr);
    ErrorOutput errors([&errorStream](std::string_view text) {
        errorStream.write(text);
        errorStream.flush();
    });
    Run run{commandLine.format, commandLine.files.size() > 1, errors, commandLine.rejectsWorkbook};
    int status = allClean;
    for (const std::string& file : commandLine.files) {
        // A signal between two checks cancels the ones still to come.
        if (cancelFlag().load()) return std::max(status, signalBase + cancellingSignal());
        const std::optional<Summary> summary = checkOne(file, run);
        if (run.out.failure() != 0) return failedOutputStatus(run.out.failure(), errors);
        status = std::max(status, summary ? statusOf(*summary) : int{ioFailure});
        if (run.workbookFailed) status = std::max(status, int{ioFailure});
        if (summary && summary->cancelled) break;
    }
    run.out.close();
    if (run.out.failure() != 0) return failedOutputStatus(run.out.failure(), errors);
    return status;
}

// --help and --version.
int print(std::string_view text) {
    ConsoleStream out(stdout);
    out.write(text);
    out.close();
    if (out.failure() == 0) return allClean;
    ConsoleStream errors(stderr);
    return statusOfOutputFailure(programName, out.failure(),
                                 [&errors](std::string_view line) { errors.write(line); });
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    ignoreBrokenPipes();
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            return print(helpText());
        case CommandLine::Action::Version:
            return print("kavro-check " KAVRO_VERSION "\n");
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
