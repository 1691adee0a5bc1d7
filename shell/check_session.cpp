/*
 * Runs one check on a worker thread and turns its result into what a window shows or saves.
 * start() resets the shared atomics and the result, then launches run(). run() builds the
 * temporary report and finding store and calls the check with a SessionObserver, which sends each
 * finding to the report, the store and the hint list and stores progress in the atomics. The
 * owning thread then calls finish(), which joins the worker and moves the result out. shownText()
 * and saveReport() read that result afterwards.
 */
#include "check_session.h"

#include <exception>
#include <new>
#include <utility>

#include "kavro/system_files.h"
#include "wording.h"

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

// Any hint but these two counts as something conversion mends; the workbook and UTF-16 hints are
// about input the converter cannot read.
bool conversionMends(FindingKind hint) {
    return hint != FindingKind::WorkbookHint && hint != FindingKind::Utf16Hint;
}

// Hands each finding to the report, the table's store and the hints, and passes progress on.
class SessionObserver : public CheckObserver {
  public:
    // The report writer's lambda appends to result.report, so run() must create the ReportFile
    // before it builds this observer.
    SessionObserver(CheckResult& result, std::atomic<std::uint64_t>& bytesRead,
                    std::atomic<std::uint64_t>& fileSize)
        : result_(result),
          bytesRead_(bytesRead),
          fileSize_(fileSize),
          report_([&result](std::string_view piece) { result.report->append(piece); }) {}

    void finding(const Finding& finding) override {
        report_.finding(finding);
        result_.findings->add(finding);
        if (finding.kind == FindingKind::InputUnopenable) result_.unopenable = finding.reason;
        if (finding.severity == Severity::Hint) {
            result_.hints.emplace_back(finding.message);
            // The flag is OR-ed, so once any such hint has come it stays true for the rest of the
            // check.
            result_.conversionHelps = result_.conversionHelps || conversionMends(finding.kind);
        }
    }

    void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
        fileSize_ = fileSize;
        bytesRead_ = bytesRead;
    }

    // run() calls this before result.report->finish(): whatever the writer emits still goes to
    // result.report through its append lambda.
    void finish() { report_.finish(); }

  private:
    CheckResult& result_;
    std::atomic<std::uint64_t>& bytesRead_;
    std::atomic<std::uint64_t>& fileSize_;
    ReportWriter report_;
};

// An empty report shows the success sentence. Otherwise the head comes first, then a line counting
// what was left out when moreBytes() > 0, then a note when the report was not kept whole, and the
// trailer last.
std::string presentedReport(const ReportFile& report) {
    if (report.size() == 0) return std::string(successSentence);
    std::string text = displayText(report.head());
    if (report.moreBytes() > 0) {
        text += wording::moreOfReport(report.moreBytes(), report.moreLines()) + "\r\n";
    }
    if (!report.whole()) text += std::string(wording::reportNotKept) + "\r\n";
    return text + displayText(reportTrailer());
}

}  // namespace

Summary engineCheck(const fs::path& input, CheckObserver& observer, const CheckControl& control) {
    return checkFile(input, observer, control);
}

std::string shownText(const CheckResult& result) {
    switch (result.ending) {
        case Ending::Finished:
            return presentedReport(*result.report);
        case Ending::Cancelled:
            return std::string(wording::checkCancelled);
        case Ending::OutOfMemory:
            return std::string(wording::checkOutOfMemory);
        case Ending::Failed:
            break;
    }
    // Failed falls out of the switch to here, with the exception's text from run().
    return wording::checkNotRun(result.failure);
}

bool hasReport(const CheckResult& result) {
    // A report that was not kept whole cannot be saved, so saveReport() refuses it.
    return result.ending == Ending::Finished && result.report && result.report->whole();
}

// Writes through a WholeFile and commits only when every write succeeded. When the target file has
// not failed, the fault lay in reading the temporary report back.
bool saveReport(const CheckResult& result, const fs::path& to, std::string* reason) {
    if (!hasReport(result)) return false;
    files::WholeFile file(to);
    const auto write = [&file](std::string_view piece) { return file.write(piece); };
    const bool copied =
        file.create() &&
        (result.report->size() == 0 ? file.write(successSentence)
                                    : result.report->copyTo(write) && file.write(reportTrailer()));
    if (copied && file.commit()) return true;
    if (reason != nullptr) {
        *reason = file.failed() ? file.failure() : "the report's temporary copy could not be read";
    }
    return false;
}

CheckSession::CheckSession(CheckFunction check, fs::path scratchFolder)
    : check_(std::move(check)), scratchFolder_(std::move(scratchFolder)) {}

// Joining is needed because destroying a still-joinable std::thread ends the program.
CheckSession::~CheckSession() {
    if (!busy()) return;
    cancel();
    worker_.join();
}

void CheckSession::start(fs::path input, std::function<void()> whenEnded) {
    // A previous run still held is joined here, and its result is dropped.
    if (busy()) finish();
    cancel_ = false;
    ended_ = false;
    bytesRead_ = 0;
    fileSize_ = 0;
    result_ = CheckResult{};
    result_.input = std::move(input);
    worker_ = std::thread(&CheckSession::run, this, std::move(whenEnded));
}

void CheckSession::run(std::function<void()> whenEnded) {
    try {
        result_.report = std::make_unique<ReportFile>(scratchFolder_);
        result_.findings = std::make_unique<FindingStore>(scratchFolder_);
        // Taken before the check reads the input, so that a later change to the file can be
        // detected.
        result_.inputVersion = files::versionOf(result_.input);
        SessionObserver observer(result_, bytesRead_, fileSize_);
        const CheckControl control{&cancel_};
        result_.summary = check_(result_.input, observer, control);
        observer.finish();
        result_.report->finish();
        result_.findings->finish();
        result_.ending = result_.summary.cancelled ? Ending::Cancelled : Ending::Finished;
    } catch (const std::bad_alloc&) {
        result_.ending = Ending::OutOfMemory;
    } catch (const std::exception& failure) {
        result_.ending = Ending::Failed;
        result_.failure = failure.what();
    }
    if (result_.ending != Ending::Finished) {
        // Nothing of a check that did not finish is shown; its temporary files go at once.
        result_.report.reset();
        result_.findings.reset();
        result_.hints.clear();
        result_.conversionHelps = false;
    }
    // Set before whenEnded runs, so the callback already sees ended() as true.
    ended_ = true;
    if (whenEnded) whenEnded();
}

CheckResult CheckSession::finish() {
    if (worker_.joinable()) worker_.join();
    // Joining also makes busy() false. After the move, result_ stays moved-from until the next
    // start().
    return std::move(result_);
}

}  // namespace kavro::shell
