// A check run by a session: its result against the engine's own report and findings, its
// progress, cancel midway, and a session ended while its check runs.
#include "check_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>

#include "gated_check.h"
#include "presentation.h"
#include "test_support.h"
#include "whole_file_seams.h"

namespace kavro::shell {
namespace {

using kavro::testing::FileSizeLimit;
using kavro::testing::FindingRecorder;
using kavro::testing::folderSnapshot;
using kavro::testing::GatedCheck;
using kavro::testing::makeRecord;
using kavro::testing::readFile;
using kavro::testing::ScratchDir;
using kavro::testing::writeFile;

// The report exactly as the engine's ReportWriter writes it.
std::string writtenReport(const std::string& path, Summary* summary = nullptr) {
    // The writer hands its output over in pieces; joining them into one string gives the exact
    // bytes a report file would hold, which the session's result is compared against.
    std::string report;
    ReportWriter writer([&report](std::string_view piece) { report += piece; });
    const Summary result = checkFile(path, writer);
    // finish comes only after checkFile returns, and the string is returned after that, so it
    // holds everything the writer gave out, not just what it passed on during the check.
    writer.finish();
    // The summary is optional: callers that need only the text pass nothing, and the null check
    // skips the copy.
    if (summary != nullptr) *summary = result;
    return report;
}

// Runs one check through a real session with the engine's own check and waits for its result, so
// tests can set it against the engine called directly; the folder passed is the one later tests
// expect to be empty.
CheckResult checkedBySession(const std::string& path, const std::filesystem::path& scratch) {
    CheckSession session(engineCheck, scratch);
    session.start(path);
    return session.finish();
}

// Many records, each with a finding: enough for progress reports midway and a cut report.
std::string faultyFeed(std::size_t records) {
    // Record i is the warned one when i % 3 is 0, so records 0, 3, 6 and on carry field 18 as
    // "true" and the rest are "a,b"; for 30000 records that makes 10000 warned ones.
    std::string feed;
    // The warned line is built once, outside the loop, and appended for every third record.
    const std::string warned = makeRecord({{18, "true"}}) + "\r\n";
    for (std::size_t i = 0; i < records; ++i) feed += i % 3 ? "a,b\r\n" : warned;
    return feed;
}

// Two separate folders: scratch holds the inputs and the side files a check writes beside them,
// while temporaries is handed to each session, so a test can snapshot one without the other.
class CheckSessionTest : public ::testing::Test {
  protected:
    // Each call with the default name writes stock.csv again, so loops over cases check each
    // case's bytes under the same name.
    std::string input(const std::string& bytes, const std::string& name = "stock.csv") {
        const std::string path = scratch.file(name);
        writeFile(path, bytes);
        return path;
    }

    ScratchDir scratch;
    ScratchDir temporaries;
};

// EF BB BF is the UTF-8 byte-order mark, which gives the one hint; 30000 records make the report
// longer than ReportFile::headLimit, so head() holds only its start and copyTo must give the rest.
TEST_F(CheckSessionTest, ResultIsTheEngineReportAndFindings) {
    const std::string path = input("\xEF\xBB\xBF" + faultyFeed(30000));
    Summary expectedSummary;
    // The expected values come from the engine called directly, twice: once through a ReportWriter
    // for the text and summary, once through a FindingRecorder for the findings.
    const std::string report = writtenReport(path, &expectedSummary);
    FindingRecorder recorder;
    checkFile(path, recorder);
    // Guards the test's premise: if the report fit in the head, the head and copyTo comparisons
    // below would not test the split at all.
    ASSERT_GT(report.size(), ReportFile::headLimit);

    const CheckResult result = checkedBySession(path, temporaries.path());
    ASSERT_EQ(result.ending, Ending::Finished);
    EXPECT_EQ(result.summary.records, expectedSummary.records);
    EXPECT_EQ(result.summary.rejected, expectedSummary.rejected);
    EXPECT_EQ(result.report->size(), report.size());
    // A zero from compare means the head is exactly the report's first head().size() bytes.
    EXPECT_EQ(report.compare(0, result.report->head().size(), result.report->head()), 0);
    std::ostringstream whole;
    ASSERT_TRUE(result.report->copyTo(whole));
    // Comparing with == inside EXPECT_TRUE means a failure prints no report text.
    EXPECT_TRUE(whole.str() == report);

    ASSERT_EQ(result.findings->size(), recorder.findings.size());
    // A step of 997 samples rows 0, 997, 1994 and on, comparing record numbers and messages with
    // what the recorder saw at the same index.
    for (std::size_t i = 0; i < recorder.findings.size(); i += 997) {
        EXPECT_EQ(result.findings->row(i).record, recorder.findings[i].finding.record);
        EXPECT_EQ(result.findings->texts(i).message, recorder.findings[i].message);
    }
    // There is exactly one hint, and its text is the message of the first finding the recorder
    // saw.
    ASSERT_EQ(result.hints.size(), 1u);
    EXPECT_EQ(result.hints[0], recorder.findings[0].message);
}

// The windows offer to convert beside the hints only where converting mends what they say.
TEST_F(CheckSessionTest, ConversionHelpsWithHintsThatItMends) {
    // Only the byte-order-mark case has conversionHelps set; the workbook and UTF-16 cases get
    // hints but no offer, and the plain feed gets neither.
    const struct {
        const char* what;
        std::string bytes;
        bool helps;
    } cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + faultyFeed(3000), true},
        {"no hint", faultyFeed(3000), false},
        {"a workbook", std::string("PK\x03\x04\x14\x00\x06\x00", 8), false},
        {"UTF-16 text",
         std::string("\xFF\xFE"
                     "1\0,\0",
                     6),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckResult result = checkedBySession(input(c.bytes), temporaries.path());
        ASSERT_EQ(result.ending, Ending::Finished);
        EXPECT_EQ(result.conversionHelps, c.helps);
        // Every case except "no hint" must give at least one hint, the workbook and UTF-16 text
        // among them.
        EXPECT_EQ(result.hints.empty(), std::string(c.what) == "no hint");
    }
}

TEST_F(CheckSessionTest, ShownTextIsTheHeadTheMoreLineAndTheTrailer) {
    const std::string path = input(faultyFeed(30000));
    const std::string report = writtenReport(path);
    const CheckResult result = checkedBySession(path, temporaries.path());
    const std::string shown = shownText(result);
    const std::string head(result.report->head());
    // moreBytes is what the head leaves out, and the count passed with it is the number of '\n' in
    // that tail; for example, a tail of 5000 bytes over 200 lines gives moreLine(5000, 200).
    const std::uint64_t moreBytes = report.size() - head.size();
    ASSERT_GT(moreBytes, 0u);
    // The head ends on CRLF, so it is cut at a whole line and the more line begins a fresh one.
    ASSERT_EQ(head.substr(head.size() - 2), "\r\n");
    EXPECT_EQ(shown,
              head +
                  moreLine(moreBytes, static_cast<std::uint64_t>(std::count(
                                          report.begin() + head.size(), report.end(), '\n'))) +
                  "\r\n" + reportTrailer());
}

// A small report is shown whole with the trailer; a clean record and an empty file show only
// successSentence.
TEST_F(CheckSessionTest, SmallReportsShowWhole) {
    struct Case {
        std::string input;
        std::string shown;
    };
    const std::string small = "a,b\r\n";
    const std::string smallReport = writtenReport(input(small, "probe.csv"));
    const Case cases[] = {
        {small, smallReport + reportTrailer()},
        {makeRecord() + "\r\n", std::string(successSentence)},
        {"", std::string(successSentence)},
        {makeRecord({{1, "\"Caf\xE9\""}}) + "\r\n", ""},  // bytes shown as UTF-8
    };
    for (const Case& c : cases) {
        const CheckResult result = checkedBySession(input(c.input), temporaries.path());
        ASSERT_EQ(result.ending, Ending::Finished);
        // An empty expected text marks the case checked by search rather than by equality.
        if (c.shown.empty()) {
            EXPECT_NE(shownText(result).find("Caf\xC3\xA9"), std::string::npos);
        } else {
            EXPECT_EQ(shownText(result), c.shown);
        }
    }
}

TEST_F(CheckSessionTest, SaveReportWritesTheWholeTextByteForByte) {
    const std::string feed = faultyFeed(30000) + makeRecord({{1, "\"Caf\xE9\""}}) + "\r\n";
    const std::string path = input(feed);
    // The saved file is compared with the engine's own report bytes plus the trailer, not with
    // shownText, so nothing changed for showing may reach the file.
    const std::string expected = writtenReport(path) + reportTrailer();
    const CheckResult result = checkedBySession(path, temporaries.path());
    ASSERT_TRUE(hasReport(result));
    const std::string saved = scratch.file("saved.txt");
    ASSERT_TRUE(saveReport(result, saved));
    EXPECT_TRUE(readFile(saved) == expected);

    // A clean result has no report, and saving it over the same name leaves only the success
    // sentence there.
    const CheckResult clean = checkedBySession(input(makeRecord() + "\r\n"), temporaries.path());
    ASSERT_TRUE(saveReport(clean, saved));
    EXPECT_EQ(readFile(saved), std::string(successSentence));
}

// Saved over an earlier file, the report is whole or the earlier file stays as it was; a link
// at the temporary's old name or at the name tried first is not written through, and a full
// disk is told in its own words.
TEST_F(CheckSessionTest, SaveReportIsWholeOrLeavesTheEarlierFile) {
    const std::string path = input(faultyFeed(30000));
    const std::string expected = writtenReport(path) + reportTrailer();
    const CheckResult result = checkedBySession(path, temporaries.path());
    ASSERT_TRUE(hasReport(result));
    // ForeseenTemporaryNames("g") makes the temporary names known in advance, so the test can
    // plant links at saved.txt.incomplete and saved.txt.g1.incomplete before saving.
    const files::seams::ForeseenTemporaryNames names("g");
    ScratchDir folder;
    writeFile(folder.file("saved.txt"), "earlier");
    writeFile(folder.file("victim.txt"), "the victim's own bytes");
    // A symbolic link and a hard link both lead to victim.txt; writing through either would change
    // its bytes, which the snapshots would show.
    std::filesystem::create_symlink(folder.path() / "victim.txt",
                                    folder.path() / "saved.txt.incomplete");
    std::filesystem::create_hard_link(folder.path() / "victim.txt",
                                      folder.path() / "saved.txt.g1.incomplete");
    // Taken after the links are planted, so it covers them too.
    const auto before = folderSnapshot(folder.path());

    std::string reason;
    {
        // The limit is half the report's size, so the write fails partway with EFBIG; the braces
        // end the limit before the second save.
        const FileSizeLimit limit(expected.size() / 2);
        EXPECT_FALSE(saveReport(result, folder.file("saved.txt"), &reason));
    }
    // The reason is strerror's text for EFBIG, passed on unchanged.
    EXPECT_EQ(reason, std::strerror(EFBIG));
    // The failed save leaves every file and link as it was, with no temporary behind.
    EXPECT_TRUE(folderSnapshot(folder.path()) == before);

    ASSERT_TRUE(saveReport(result, folder.file("saved.txt"), &reason));
    // Only saved.txt may change: victim.txt and both planted links stay as they were, so the save
    // went around the planted names, neither writing through them nor removing them.
    auto after = before;
    after["saved.txt"] = expected;
    EXPECT_TRUE(folderSnapshot(folder.path()) == after);
}

TEST_F(CheckSessionTest, ProgressReachesTheFileSize) {
    const std::string feed = faultyFeed(40000);
    const std::string path = input(feed);
    GatedCheck gate;
    // Without an allowance the gate holds the check, as in the cancel test; with 1000000 the check
    // runs through to the end.
    gate.allow(1000000);
    // The session takes any callable with the check's signature; this one forwards all its
    // arguments to the gate.
    CheckSession session([&gate](auto&&... args) { return gate(args...); }, temporaries.path());
    bool endedOnWorker = false;
    const std::thread::id caller = std::this_thread::get_id();
    // The ending callback records whether it ran on a thread other than the caller's, and the test
    // requires that it did.
    session.start(path, [&] { endedOnWorker = std::this_thread::get_id() != caller; });
    const CheckResult result = session.finish();
    EXPECT_TRUE(endedOnWorker);
    EXPECT_GT(gate.reached(), 1);  // progress midway, not only at the end
    // Once finished, bytesRead and fileSize both equal the input's size.
    EXPECT_EQ(session.progress().bytesRead, feed.size());
    EXPECT_EQ(session.progress().fileSize, feed.size());
    EXPECT_EQ(result.ending, Ending::Finished);
}

TEST_F(CheckSessionTest, CancelMidwayLeavesTheSideFilesAsTheyWere) {
    // One rejected line and one clean record, so the first check writes an OK and an ERROR file
    // beside the input.
    const std::string path = input("a,b\r\n" + makeRecord() + "\r\n");
    ASSERT_EQ(checkedBySession(path, temporaries.path()).ending, Ending::Finished);
    const auto before = kavro::testing::folderSnapshot(scratch.path());
    ASSERT_EQ(before.size(), 3u);  // the input, its OK and its ERROR file

    // The input is replaced by a longer feed whose check is held at the gate and then cancelled.
    writeFile(path, faultyFeed(40000));
    GatedCheck gate;
    CheckSession session([&gate](auto&&... args) { return gate(args...); }, temporaries.path());
    session.start(path);
    // Blocks until the check reaches the gate's first stop and is held there, so its progress lies
    // strictly between 0 and the file size.
    gate.waitUntilReached(1);
    EXPECT_FALSE(session.ended());
    EXPECT_GT(session.progress().bytesRead, 0u);
    EXPECT_LT(session.progress().bytesRead, session.progress().fileSize);
    session.cancel();
    // finish after cancel returns the cancelled result, with no report.
    const CheckResult result = session.finish();

    EXPECT_EQ(result.ending, Ending::Cancelled);
    EXPECT_EQ(shownText(result), cancelledSentence);
    EXPECT_FALSE(hasReport(result));
    auto after = kavro::testing::folderSnapshot(scratch.path());
    // The input itself was rewritten, so it is dropped from both snapshots; only the OK and ERROR
    // files must match.
    after.erase("stock.csv");
    auto expected = before;
    expected.erase("stock.csv");
    EXPECT_TRUE(after == expected);
    EXPECT_TRUE(kavro::testing::folderSnapshot(temporaries.path()).empty());
}

TEST_F(CheckSessionTest, FileThatAnotherWindowChecksShowsAsBusyNotAsSuccess) {
    const std::string path = input(faultyFeed(40000));
    GatedCheck gate;
    CheckSession held([&gate](auto&&... args) { return gate(args...); }, temporaries.path());
    held.start(path);
    // The held session keeps its check of the same file in progress while a second session checks
    // it.
    gate.waitUntilReached(1);

    const CheckResult busy = checkedBySession(path, temporaries.path());
    EXPECT_EQ(busy.ending, Ending::Finished);
    // The busy check still ends as Finished, but exitStatusOf gives 3 and its only finding is
    // InputBusy.
    EXPECT_EQ(exitStatusOf(busy.summary), 3);
    EXPECT_EQ(shownText(busy), "ERROR: The input file " + path +
                                   " is being checked by another program; no side file was "
                                   "changed.\r\n" +
                                   reportTrailer());
    EXPECT_EQ(busy.findings->total(), 1u);
    EXPECT_EQ(busy.findings->countOf(FindingKind::InputBusy), 1u);

    // release lets the held check run on; it finishes without I/O errors and writes the ERROR
    // file.
    gate.release();
    const CheckResult first = held.finish();
    EXPECT_EQ(first.ending, Ending::Finished);
    EXPECT_TRUE(first.summary.ioErrors.empty());
    EXPECT_TRUE(std::filesystem::exists(path + ".ERROR.txt"));
}

TEST_F(CheckSessionTest, EndingTheSessionCancelsItsCheck) {
    const std::string path = input(faultyFeed(40000));
    GatedCheck gate;
    {
        // Leaving the braces ends the session while its check is still held at the gate.
        CheckSession session([&gate](auto&&... args) { return gate(args...); }, temporaries.path());
        session.start(path);
        gate.waitUntilReached(1);
    }
    // The cancelled check leaves no ERROR file and no temporary.
    EXPECT_FALSE(std::filesystem::exists(path + ".ERROR.txt"));
    EXPECT_TRUE(kavro::testing::folderSnapshot(temporaries.path()).empty());
}

TEST_F(CheckSessionTest, FailuresOfTheCheckAreResultsNotCrashes) {
    const std::string path = input("a,b\r\n");
    // Builds a check with the session's check signature that throws the given object, captured by
    // value.
    const auto throwing = [](auto failure) {
        return [failure](const std::filesystem::path&, CheckObserver&,
                         const CheckControl&) -> Summary { throw failure; };
    };
    // bad_alloc gives Ending::OutOfMemory with the fixed notice; a runtime_error gives Failed, and
    // its message appears in the shown text.
    CheckSession outOfMemory(throwing(std::bad_alloc()), temporaries.path());
    outOfMemory.start(path);
    const CheckResult memory = outOfMemory.finish();
    EXPECT_EQ(memory.ending, Ending::OutOfMemory);
    EXPECT_EQ(shownText(memory), outOfMemoryNotice);

    CheckSession failing(throwing(std::runtime_error("disk gone")), temporaries.path());
    failing.start(path);
    const CheckResult failed = failing.finish();
    EXPECT_EQ(failed.ending, Ending::Failed);
    EXPECT_NE(shownText(failed).find("disk gone"), std::string::npos);
    EXPECT_FALSE(hasReport(failed));
    EXPECT_TRUE(kavro::testing::folderSnapshot(temporaries.path()).empty());
}

TEST_F(CheckSessionTest, OneSessionRunsOneCheckAfterAnother) {
    CheckSession session(engineCheck, temporaries.path());
    session.start(input("a,b\r\n", "first.csv"));
    // start while the first check still runs waits for it; finish returns only the second result,
    // and the session is then idle.
    session.start(input(makeRecord() + "\r\n", "second.csv"));  // waits for the first
    const CheckResult second = session.finish();
    EXPECT_EQ(second.input.filename(), "second.csv");
    EXPECT_EQ(shownText(second), successSentence);
    EXPECT_FALSE(session.busy());
}

}  // namespace
}  // namespace kavro::shell
