#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_internal.h"
#include "format_hints.h"
#include "kavro/system_files.h"
#include "wording.h"

namespace kavro {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

bool isHeaderRow(const RunState& state) {
    for (std::size_t i = 0; i < state.recordFields.size(); ++i) {
        const std::string_view value = state.recordFields[i];
        if (value.size() < 3) return false;
        const bool mustBeDigitFree = i < std::size_t(field::lastDigitFreeHeaderField);
        if (mustBeDigitFree && value.find_first_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Blank in every field it has, those past the 31st included.
bool isBlankRecord(const RunState& state) {
    if (state.quoteAfterQuote || state.textPastLastField || state.recordTooLong) return false;
    return std::all_of(state.recordFields.begin(), state.recordFields.end(), isBlankAfterTrim);
}

// Whether a written side file can take its name: a folder of that name is someone else's, and
// so is a file that another program holds open against being replaced.
bool replaceable(const LazyOutputFile& file) {
    return !file.opened() || files::replaceable(file.fileName());
}

// Counts what passes on to the caller's observer, for the summary.
class CountingObserver : public CheckObserver {
  public:
    CountingObserver(CheckObserver& observer, Summary& summary)
        : observer_(observer), summary_(summary) {}

    void finding(const Finding& finding) override {
        switch (finding.severity) {
            case Severity::Error:
                ++summary_.errors;
                break;
            case Severity::Warning:
                ++summary_.warnings;
                break;
            case Severity::Hint:
                ++summary_.hints;
                break;
        }
        observer_.finding(finding);
    }
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        observer_.progress(bytesRead, fileSize);
    }

  private:
    CheckObserver& observer_;
    Summary& summary_;
};

void reportFormatHints(const fs::path& path, std::uint64_t fileSize, CheckObserver& observer);

class CheckRun {
  public:
    CheckRun(const fs::path& path, CheckObserver& observer, const CheckControl& control)
        : observer_(observer, summary_),
          control_(control),
          okFile_(sideFilePath(path, SideFile::Ok), worker_),
          errorFile_(sideFilePath(path, SideFile::Error), worker_),
          warningFile_(sideFilePath(path, SideFile::Warning), worker_) {
        state_.observer = &observer_;
        state_.longestRecord = control.longestRecord;
    }

    Summary run(const fs::path& path, InputFile input, std::uint64_t fileSize);

  private:
    void handleRecord(InputSource& input);
    void reportRecordProblems();
    void writeRecord();
    void writeRecordErrorLines();
    void writeBlock(LazyOutputFile& file, const std::string& lines);
    void finishSideFiles();
    bool inputChanged() const;
    void removeStaleSideFile(const LazyOutputFile& file, SideFile which);
    void reportIoFailure(FindingKind kind, const std::string& message,
                         std::optional<std::uint64_t> line = std::nullopt);
    LazyOutputFile& sideFile(SideFile which);

    Summary summary_;
    CountingObserver observer_;
    const CheckControl& control_;
    CheckContext context_;
    RunState state_;
    // Before the side files, which wait for its writes until they are destroyed.
    IoWorker worker_;
    LazyOutputFile okFile_;
    LazyOutputFile errorFile_;
    LazyOutputFile warningFile_;
    bool recordSeen_ = false;
    bool readFailed_ = false;
    fs::path path_;
    // Of a regular file, as the check began. A check whose input changed while it read it has
    // side files of two versions, neither of them whole: they are not put in place.
    std::optional<files::FileVersion> versionAtStart_;
};

Summary CheckRun::run(const fs::path& path, InputFile input, std::uint64_t fileSize) {
    // Only a file can be read twice; a pipe's bytes would be taken from the check.
    std::error_code error;
    path_ = path;
    if (fs::is_regular_file(path, error)) {
        versionAtStart_ = files::versionOf(path);
        reportFormatHints(path, fileSize, observer_);
    }
    state_.currentLine = {};
    std::uint64_t bytesRead = 0;
    {
        // Its reads are over before the file is closed.
        InputSource source(input.get(), worker_);
        source.beforeMove([this] { okFile_.postLasting(); });
        source.onProgress(
            [this, fileSize](std::uint64_t read) { observer_.progress(read, fileSize); });
        source.stopWhen(control_.cancel);
        source.holdAtMost(control_.longestRecord);
        while (source.good() && !readFailed_) handleRecord(source);
        okFile_.postLasting();
        summary_.cancelled = source.stopped();
        bytesRead = source.bytesRead();
    }
    if (readFailed_) {
        reportIoFailure(FindingKind::ReadFailed,
                        wording::readFailed(std::uint64_t(context_.lineNumber)),
                        std::uint64_t(context_.lineNumber));
    }
    input.reset();
    finishSideFiles();
    if (!summary_.cancelled) observer_.progress(bytesRead, fileSize);
    summary_.accepted = context_.acceptedRecords;
    summary_.withWarnings = context_.warningRecords;
    summary_.rejected = context_.rejectedRecords;
    summary_.records = summary_.accepted + summary_.rejected;
    return summary_;
}

void CheckRun::handleRecord(InputSource& input) {
    beginRecord(context_, state_);
    bool readCorrectly = readRecord(context_, input, state_);
    if (input.failed() || input.stopped()) {
        // The record was cut short: half a record is neither judged nor written.
        readFailed_ = input.failed();
        return;
    }
    if (!readCorrectly) {
        if (isBlankRecord(state_)) {
            state_.currentLine = {};
            return;
        }
        context_.hasError = true;
        reportRecordProblems();
    }
    if (!recordSeen_) {
        recordSeen_ = true;
        if (readCorrectly && isHeaderRow(state_)) {
            context_.hasError = true;
            state_.recordProblems.push_back({FindingKind::HeaderRow});
            reportRecordProblems();
            readCorrectly = false;
        }
    }
    for (std::string_view& field : state_.recordFields) field = trimmedView(field);
    if (readCorrectly) {
        if (validateFields(context_, state_)) {
            splitOptions(context_, state_);
        } else {
            reportFieldError(context_, state_);
        }
    }
    writeRecord();
    state_.warningStream.clear();
    state_.currentLine = {};
}

// Each repeat of a message is a finding of its own; the text of one is made once.
void CheckRun::reportRecordProblems() {
    for (const RecordProblem& problem : state_.recordProblems) {
        const std::string text = problemText(problem);
        Finding finding = recordFinding(context_, state_, problem.kind);
        std::string name;
        if (problem.fieldNumber != 0) {
            finding.fieldNumber = int(std::min<std::uint64_t>(problem.fieldNumber, INT32_MAX));
            name = fieldNameByNumber(problem.fieldNumber);
            finding.fieldName = name;
        }
        finding.message = wording::withoutFinalLineBreak(text);
        for (std::uint64_t i = 0; i < problem.repeats; ++i) observer_.finding(finding);
    }
}

void CheckRun::writeRecord() {
    if (context_.hasError) {
        writeRecordErrorLines();
        writeBlock(errorFile_, {});
        ++context_.rejectedRecords;
        return;
    }
    if (context_.hasWarning) {
        writeBlock(warningFile_, state_.warningStream);
        ++context_.warningRecords;
    }
    // A record as read stays in the input's buffer until the input moves on: the OK file is
    // written from there. A changed record is copied.
    if (state_.currentLine.data() == state_.ownedLine.data()) {
        okFile_.write(state_.currentLine);
    } else {
        okFile_.writeLasting(state_.currentLine);
    }
    ++context_.acceptedRecords;
}

// Piece by piece: a record can repeat one message a million times, and a field's value can be
// as long as the record.
void CheckRun::writeRecordErrorLines() {
    const auto write = [this](std::string_view piece) { errorFile_.write(piece); };
    if (state_.recordProblems.empty()) {
        wording::fieldErrorLines(context_.fieldName, context_.fieldValue, context_.message, write);
        return;
    }
    errorFile_.write(wording::errorPrefix);
    forEachProblemText(state_, write);
    errorFile_.write(wording::lineBreak);
}

void CheckRun::writeBlock(LazyOutputFile& file, const std::string& lines) {
    file.write(lines);
    file.write(wording::recordLinePrefix);
    file.write(state_.currentLine);
    file.write(wording::lineBreak);
    file.write(wording::lineBreak);
}

LazyOutputFile& CheckRun::sideFile(SideFile which) {
    switch (which) {
        case SideFile::Ok:
            return okFile_;
        case SideFile::Error:
            return errorFile_;
        case SideFile::Warning:
            break;
    }
    return warningFile_;
}

// The side files are one set: they are put in place, and stale ones removed, only when every
// one of them is whole; otherwise the earlier set stays as it was.
void CheckRun::finishSideFiles() {
    bool whole = true;
    for (SideFile which : allSideFiles) {
        LazyOutputFile& file = sideFile(which);
        const bool closed = file.close();
        if ((!closed || !replaceable(file)) && !summary_.cancelled) {
            whole = false;
            reportIoFailure(FindingKind::OutputUnwritable,
                            wording::outputUnwritable(files::pathText(file.fileName())));
        }
    }
    if (!summary_.cancelled && inputChanged()) {
        whole = false;
        reportIoFailure(FindingKind::InputChanged, wording::inputChanged(files::pathText(path_)));
    }
    if (summary_.cancelled || !whole) {
        for (SideFile which : allSideFiles) sideFile(which).abandon();
        return;
    }
    for (SideFile which : allSideFiles) {
        LazyOutputFile& file = sideFile(which);
        if (!file.opened()) continue;
        if (file.publish()) {
            summary_.sideFiles[std::size_t(which)] = SideFileOutcome::Written;
        } else {
            whole = false;
            reportIoFailure(FindingKind::OutputUnwritable,
                            wording::outputUnwritable(files::pathText(file.fileName())));
        }
    }
    if (readFailed_ || !whole) return;
    for (SideFile which : allSideFiles) {
        if (!sideFile(which).opened()) removeStaleSideFile(sideFile(which), which);
    }
}

// A file removed or replaced counts as changed: its name no longer stands for what was read.
bool CheckRun::inputChanged() const {
    return versionAtStart_.has_value() && !(files::versionOf(path_) == versionAtStart_);
}

// A side file that this check did not write belongs to an earlier version of the input.
void CheckRun::removeStaleSideFile(const LazyOutputFile& file, SideFile which) {
    const fs::path& name = file.fileName();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(name, error)) || fs::is_directory(name, error)) return;
    if (fs::remove(name, error)) {
        summary_.sideFiles[std::size_t(which)] = SideFileOutcome::Removed;
    } else if (error) {
        reportIoFailure(FindingKind::StaleUnremovable,
                        wording::staleUnremovable(files::pathText(name)));
    }
}

void CheckRun::reportIoFailure(FindingKind kind, const std::string& message,
                               std::optional<std::uint64_t> line) {
    Finding finding;
    finding.kind = kind;
    finding.severity = Severity::Error;
    finding.line = line;
    finding.message = message;
    summary_.ioErrors.push_back(kind);
    observer_.finding(finding);
}

FindingKind findingKindOf(HintKind kind) {
    switch (kind) {
        case HintKind::Separator:
            return FindingKind::SeparatorHint;
        case HintKind::ByteOrderMark:
            return FindingKind::ByteOrderMarkHint;
        case HintKind::Utf16:
            return FindingKind::Utf16Hint;
        case HintKind::DoubledQuotes:
            break;
    }
    return FindingKind::DoubledQuotesHint;
}

// The hints come before every other finding, so the file's start is looked at first, through
// a handle of its own: the check's reading stays one pass from the first byte.
void reportFormatHints(const fs::path& path, std::uint64_t fileSize, CheckObserver& observer) {
    InputFile head(files::openForReading(path));
    if (!head) return;
    const std::uint64_t expected = fileSize == 0 ? hintSampleBytes : fileSize;
    std::string bytes(std::size_t(std::min<std::uint64_t>(expected, hintSampleBytes)), '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), head.get());
    if (std::ferror(head.get())) return;
    bytes.resize(got);
    const bool wholeFile = std::fgetc(head.get()) == EOF;
    for (const FormatHint& hint : detectFormatHints(bytes, wholeFile)) {
        Finding finding;
        finding.kind = findingKindOf(hint.kind);
        finding.severity = Severity::Hint;
        finding.message = hint.message;
        observer.finding(finding);
    }
}

Summary unopenableInput(const fs::path& path, const std::string& reason, CheckObserver& observer) {
    Summary summary;
    const std::string message = wording::inputUnopenable(files::pathText(path), reason);
    Finding finding;
    finding.kind = FindingKind::InputUnopenable;
    finding.severity = Severity::Error;
    finding.message = message;
    observer.finding(finding);
    summary.errors = 1;
    summary.ioErrors.push_back(finding.kind);
    return summary;
}

}  // namespace

void beginRecord(CheckContext& context, RunState& state) {
    context.hasError = false;
    context.hasWarning = false;
    state.clearRecordFields();
    // The option slots are the splitter's output alone: it sets those it reports.
    state.recordProblems.clear();
    state.emptyLine = false;
    state.textPastLastField = false;
    context.message.clear();
}

std::string_view suffixOf(SideFile file) {
    switch (file) {
        case SideFile::Ok:
            return okSuffix;
        case SideFile::Error:
            return errorSuffix;
        case SideFile::Warning:
            break;
    }
    return warningSuffix;
}

std::string_view sideFileLabel(SideFile file) {
    switch (file) {
        case SideFile::Ok:
            return "OK";
        case SideFile::Error:
            return "ERROR";
        case SideFile::Warning:
            break;
    }
    return "WARNING";
}

std::filesystem::path sideFilePath(const std::filesystem::path& input, SideFile file) {
    std::filesystem::path name = input;
    name += std::string(suffixOf(file));
    return name;
}

int exitStatusOf(const Summary& summary) {
    if (summary.cancelled) return 130;
    if (!summary.ioErrors.empty()) return 3;
    if (summary.rejected > 0) return 2;
    return summary.nothingToReport() ? 0 : 1;
}

Summary checkFile(const std::filesystem::path& path, CheckObserver& observer,
                  const CheckControl& control) {
    std::string reason;
    InputFile input(openInput(path, &reason));
    if (!input) return unopenableInput(path, reason, observer);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    const std::uint64_t fileSize = error ? 0 : std::uint64_t(size);
    return CheckRun(path, observer, control).run(path, std::move(input), fileSize);
}

std::string checkFile(const std::string& path, CheckContext& context) {
    std::string report;
    ReportWriter writer([&report](std::string_view piece) { report += piece; });
    const Summary summary = checkFile(fs::path(path), writer);
    writer.finish();
    context.acceptedRecords = summary.accepted;
    context.warningRecords = summary.withWarnings;
    context.rejectedRecords = summary.rejected;
    context.ioFailed = !summary.ioErrors.empty();
    return report;
}

}  // namespace kavro
