#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "advice.h"
#include "field_validator.h"
#include "format_hints.h"
#include "input_source.h"
#include "io_worker.h"
#include "kavro/system_files.h"
#include "options_splitter.h"
#include "record_findings.h"
#include "record_reader.h"
#include "record_step.h"
#include "side_file_set.h"
#include "side_file_writer.h"
#include "text.h"
#include "wording.h"

namespace kavro {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

bool isHeaderRow(const RecordState& state) {
    for (std::size_t i = 0; i < state.recordFields.size(); ++i) {
        const std::string_view value = state.recordFields[i];
        if (value.size() < 3) return false;
        if (fieldCatalogue[i].digitFreeInHeader &&
            value.find_first_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Blank in every field it has, those past the 31st included.
bool isBlankRecord(const RecordState& state) {
    if (state.quoteAfterQuote || state.textPastLastField || state.recordTooLong) return false;
    return std::all_of(state.recordFields.begin(), state.recordFields.end(), isBlankAfterTrim);
}

// Each repeat of a message is a finding of its own; the text of one is made once.
void reportRecordProblems(const RecordState& state) {
    if (state.observer == nullptr) return;
    for (const RecordProblem& problem : state.recordProblems) {
        const std::string text = problemText(problem);
        Finding finding = recordFinding(state, problem.kind);
        std::string name;
        if (problem.fieldNumber != 0) {
            finding.fieldNumber = int(std::min<std::uint64_t>(problem.fieldNumber, INT32_MAX));
            name = fieldNameByNumber(problem.fieldNumber);
            finding.fieldName = name;
        }
        wording::setMessage(finding, text);
        for (std::uint64_t i = 0; i < problem.repeats; ++i) state.observer->finding(finding);
    }
}

// The per-record step (readNextRecord and judgeReadRecord below), in a form the check's loop
// takes in whole: called through the exported names, it costs the check a call per record.
inline RecordRead nextRecord(InputSource& input, RecordState& state) {
    beginRecord(state);
    const bool readCorrectly = readRecord(input, state);
    if (input.failed() || input.stopped()) return RecordRead::CutShort;
    if (readCorrectly) return RecordRead::Whole;
    return isBlankRecord(state) ? RecordRead::Blank : RecordRead::Broken;
}

// `trimmed(state)` is called once the fields are trimmed, before they are judged.
template <typename Trimmed>
inline void judgeRecordRead(RecordState& state, RecordRead read, bool firstRecord,
                            Trimmed&& trimmed) {
    if (read == RecordRead::Broken) {
        state.hasError = true;
        reportRecordProblems(state);
    } else if (firstRecord && isHeaderRow(state)) {
        state.hasError = true;
        state.recordProblems.push_back({FindingKind::HeaderRow});
        reportRecordProblems(state);
        read = RecordRead::Broken;
    }
    for (std::string_view& field : state.recordFields) field = trimmedView(field);
    if (read != RecordRead::Whole) return;
    trimmed(state);
    const std::optional<FieldError> error = validateFields(state);
    if (!error) {
        splitOptions(state);
        return;
    }
    state.hasError = true;
    reportFieldError(state, *error);
}

// Counts what passes on to the caller's observer, for the summary, and hands the findings to
// the side files' writer first.
class CountingObserver : public CheckObserver {
  public:
    CountingObserver(CheckObserver& observer, Summary& summary)
        : observer_(observer), summary_(summary) {}

    void alsoTell(CheckObserver* first) { first_ = first; }

    void finding(const Finding& finding) override {
        if (first_ != nullptr) first_->finding(finding);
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
            case Severity::Advice:
                ++summary_.advice;
                break;
        }
        observer_.finding(finding);
    }
    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        observer_.progress(bytesRead, fileSize);
    }
    bool readyForSideFiles() override { return observer_.readyForSideFiles(); }

  private:
    CheckObserver& observer_;
    Summary& summary_;
    CheckObserver* first_ = nullptr;
};

void reportFormatHints(const fs::path& path, std::uint64_t fileSize, CheckObserver& observer);

class CheckRun {
  public:
    CheckRun(const fs::path& path, CheckObserver& observer, const CheckControl& control)
        : observer_(observer, summary_),
          control_(control),
          sideFiles_(path, worker_),
          okFile_(sideFiles_.file(SideFile::Ok)),
          errorFile_(sideFiles_.file(SideFile::Error)),
          warningFile_(sideFiles_.file(SideFile::Warning)),
          sideFileWriter_(okFile_, errorFile_, warningFile_) {
        observer_.alsoTell(&sideFileWriter_);
        state_.observer = &observer_;
        state_.longestRecord = control.longestRecord;
    }

    Summary run(const fs::path& path, InputFile input, std::uint64_t fileSize);

  private:
    void handleRecord(InputSource& input);
    void finishSideFiles();
    bool inputChanged() const;
    bool stopRequested() const;
    void reportReadFailure();
    void reportIoFailures(const std::vector<IoFailure>& failures);
    void reportIoFailure(FindingKind kind, const std::string& message, const IoFailure& failure,
                         std::optional<std::uint64_t> line = std::nullopt);

    Summary summary_;
    CountingObserver observer_;
    const CheckControl& control_;
    RecordState state_;
    // Before the side files, which wait for its writes until they are destroyed.
    IoWorker worker_;
    SideFileSet sideFiles_;
    LazyOutputFile& okFile_;
    LazyOutputFile& errorFile_;
    LazyOutputFile& warningFile_;
    SideFileWriter sideFileWriter_;
    RecordAdvice advice_{observer_};
    bool recordSeen_ = false;
    bool readFailed_ = false;
    int readError_ = 0;
    // False when what an earlier check left could not be put right: this check's set is then
    // not put in place.
    bool setSure_ = true;
    fs::path path_;
    // Of a regular file, as the check began. A check whose input changed while it read it has
    // side files of two versions, neither of them whole: they are not put in place.
    std::optional<files::FileVersion> versionAtStart_;
};

Summary CheckRun::run(const fs::path& path, InputFile input, std::uint64_t fileSize) {
    // Only a file can be read twice; a pipe's bytes would be taken from the check.
    std::error_code error;
    path_ = path;
    std::vector<IoFailure> recovery;
    setSure_ = sideFiles_.recover(recovery);
    reportIoFailures(recovery);
    if (fs::is_regular_file(path, error)) {
        versionAtStart_ = files::versionOf(path);
        reportFormatHints(path, fileSize, observer_);
        advice_.readBackFrom(path, fileSize);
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
        // A side file that cannot be written stops the check: its set will not be put in place.
        while (source.good() && !readFailed_ && !sideFiles_.writeFailed()) handleRecord(source);
        okFile_.postLasting();
        summary_.cancelled = source.stopped();
        bytesRead = source.bytesRead();
    }
    if (readFailed_) reportReadFailure();
    input.reset();
    finishSideFiles();
    if (!summary_.cancelled) observer_.progress(bytesRead, fileSize);
    summary_.accepted = sideFileWriter_.accepted();
    summary_.withWarnings = sideFileWriter_.withWarnings();
    summary_.rejected = sideFileWriter_.rejected();
    summary_.records = summary_.accepted + summary_.rejected;
    return summary_;
}

void CheckRun::handleRecord(InputSource& input) {
    if (skipBlankLines(input, state_)) return;
    const RecordRead read = nextRecord(input, state_);
    if (read == RecordRead::CutShort) {
        // The record was cut short: half a record is neither judged nor written.
        readFailed_ = input.failed();
        readError_ = input.readError();
        return;
    }
    if (read == RecordRead::Blank) {
        state_.currentLine = {};
        return;
    }
    judgeRecordRead(state_, read, !recordSeen_,
                    [this](const RecordState& state) { advice_.prepare(state); });
    recordSeen_ = true;
    advice_.consider(state_);
    sideFileWriter_.endRecord(state_.hasError, state_.hasWarning, state_.currentLine,
                              state_.currentLine.data() == state_.ownedLine.data());
    state_.currentLine = {};
}

// The side files are one set: they are put in place, and stale ones removed, only when every
// one of them is whole and nothing else makes the check unsure; otherwise the earlier set stays
// as it was.
void CheckRun::finishSideFiles() {
    std::vector<IoFailure> failures;
    bool whole = sideFiles_.close(failures, summary_.cancelled);
    if (!summary_.cancelled && inputChanged()) {
        whole = false;
        failures.push_back({FindingKind::InputChanged, path_, {}});
    }
    if (!summary_.cancelled && stopRequested()) summary_.cancelled = true;
    if (summary_.cancelled || readFailed_ || !whole || !setSure_) {
        sideFiles_.abandon();
    } else if (!sideFiles_.publish(summary_.sideFiles, failures, [this] {
                   // A stop that comes while the set is put in place, or a report lost on its
                   // way out, keeps the earlier set: the report may not stand for the new one.
                   return !stopRequested() && observer_.readyForSideFiles();
               })) {
        summary_.cancelled = true;
    }
    reportIoFailures(failures);
}

// A file removed or replaced counts as changed: its name no longer stands for what was read.
bool CheckRun::stopRequested() const {
    return control_.cancel != nullptr && control_.cancel->load();
}

bool CheckRun::inputChanged() const {
    return versionAtStart_.has_value() && !(files::versionOf(path_) == versionAtStart_);
}

// The reason is stdio's: errno of the read, taken on the worker's thread.
void CheckRun::reportReadFailure() {
    const auto line = std::uint64_t(state_.lineNumber);
    const IoFailure failure{FindingKind::ReadFailed, path_,
                            readError_ == 0 ? std::string() : std::strerror(readError_)};
    reportIoFailure(FindingKind::ReadFailed, wording::readFailed(line), failure, line);
}

void CheckRun::reportIoFailures(const std::vector<IoFailure>& failures) {
    for (const IoFailure& failure : failures) {
        const std::string file = files::pathText(failure.file);
        switch (failure.kind) {
            case FindingKind::StaleUnremovable:
                reportIoFailure(failure.kind, wording::staleUnremovable(file, failure.reason),
                                failure);
                break;
            case FindingKind::InputChanged:
                reportIoFailure(failure.kind, wording::inputChanged(file), failure);
                break;
            default:
                reportIoFailure(failure.kind, wording::outputUnwritable(file, failure.reason),
                                failure);
                break;
        }
    }
}

void CheckRun::reportIoFailure(FindingKind kind, const std::string& message,
                               const IoFailure& failure, std::optional<std::uint64_t> line) {
    const std::string file = files::pathText(failure.file);
    Finding finding;
    finding.kind = kind;
    finding.severity = Severity::Error;
    finding.line = line;
    finding.message = message;
    finding.file = file;
    finding.reason = failure.reason;
    summary_.ioErrors.push_back(kind);
    observer_.finding(finding);
}

FindingKind findingKindOf(HintKind kind) {
    switch (kind) {
        case HintKind::Workbook:
            return FindingKind::WorkbookHint;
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

// A check that did not run: one failure of input and output is all it reports.
Summary notChecked(FindingKind kind, const std::string& message, const std::string& file,
                   const std::string& reason, CheckObserver& observer) {
    Summary summary;
    Finding finding;
    finding.kind = kind;
    finding.severity = Severity::Error;
    finding.message = message;
    finding.file = file;
    finding.reason = reason;
    observer.finding(finding);
    summary.errors = 1;
    summary.ioErrors.push_back(finding.kind);
    return summary;
}

Summary unopenableInput(const fs::path& path, const std::string& reason, CheckObserver& observer) {
    const std::string file = files::pathText(path);
    return notChecked(FindingKind::InputUnopenable, wording::inputUnopenable(file, reason), file,
                      reason, observer);
}

Summary busyInput(const fs::path& path, CheckObserver& observer) {
    const std::string file = files::pathText(path);
    return notChecked(FindingKind::InputBusy, wording::inputBusy(file), file,
                      "another check of this file is running", observer);
}

// Two checks of one input would write the same side files: the later one is refused at once,
// before it creates or removes anything. Where no lock file can be made, the check runs without
// one: in a read-only folder no side file can be made either, and a file or folder of that
// name that is someone's own is left alone.
bool heldByAnotherCheck(const files::FileLock& lock) {
    return lock.state() == files::FileLock::State::Busy;
}

}  // namespace

// For judgeRecord: the same step as the check's.
RecordRead readNextRecord(InputSource& input, RecordState& state) {
    return nextRecord(input, state);
}

void judgeReadRecord(RecordState& state, RecordRead read, bool firstRecord) {
    judgeRecordRead(state, read, firstRecord, [](const RecordState&) {});
}

void beginRecord(RecordState& state) {
    state.hasError = false;
    state.hasWarning = false;
    state.clearRecordFields();
    // The option slots are the splitter's output alone: it sets those it reports.
    state.recordProblems.clear();
    state.emptyLine = false;
    state.textPastLastField = false;
    state.warningTexts.clear();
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
    // Held until the check has put its side files in place or removed its temporaries.
    const files::FileLock lock(lockFilePath(path));
    if (heldByAnotherCheck(lock)) {
        return busyInput(path, observer);
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    const std::uint64_t fileSize = error ? 0 : std::uint64_t(size);
    return CheckRun(path, observer, control).run(path, std::move(input), fileSize);
}

}  // namespace kavro
