// The window's sentences where they depend on the counts: the summary in kavro-check's form and
// the next step for each kind of result, in the singular and plural.
#include "wording.h"

#include <gtest/gtest.h>

namespace kavro::shell::wording {
namespace {

// Records are accepted plus rejected, so warnings count within the accepted; e.g. counted(1234000,
// 12, 567) gives 1234567 records. Side file slots 0, 1 and 2 are marked Written only when the
// accepted, rejected or warning count is nonzero.
Summary counted(std::uint64_t accepted, std::uint64_t withWarnings, std::uint64_t rejected) {
    Summary summary;
    summary.records = accepted + rejected;
    summary.accepted = accepted;
    summary.withWarnings = withWarnings;
    summary.rejected = rejected;
    if (accepted > 0) summary.sideFiles[0] = SideFileOutcome::Written;
    if (rejected > 0) summary.sideFiles[1] = SideFileOutcome::Written;
    if (withWarnings > 0) summary.sideFiles[2] = SideFileOutcome::Written;
    return summary;
}

// The summary gets a full path but the expected line starts with the bare file name.
TEST(Wording, TheSummaryIsKavroChecksLineWithTheFileName) {
    EXPECT_EQ(summary("/data/feeds/stock.csv", counted(1234000, 12, 567)),
              "stock.csv: 1234567 records: 1234000 accepted (12 with warnings), 567 rejected");
    // Advice adds its count; the counts before it stay kavro-check's.
    for (const auto& [advice, ending] :
         {std::pair<std::uint64_t, std::string>{1, "; 1 advice finding"},
          {12, "; 12 advice findings"}}) {
        // advice is set after counted, which leaves it untouched; 1 expects the singular "finding"
        // and 12 the plural.
        Summary advised = counted(3, 0, 0);
        advised.advice = advice;
        EXPECT_EQ(summary("stock.csv", advised),
                  "stock.csv: 3 records: 3 accepted (0 with warnings), 0 rejected" + ending);
    }
}

// Each case pairs counts and a hints flag with the exact sentence expected; the path "dir/in.csv"
// shows up in side file names as in.csv.
TEST(Wording, TheNextStepFollowsTheCounts) {
    Summary ioFailed = counted(0, 0, 0);
    // ioFailed has zero counts, so counted marks no side file as Written, and an OutputUnwritable
    // I/O error; the expected step says nothing can be uploaded.
    ioFailed.ioErrors = {FindingKind::OutputUnwritable};
    // The I/O error here comes with an OK file marked Written, and the expected step still says to
    // upload it.
    Summary partlyWritten = counted(3, 0, 1);
    partlyWritten.ioErrors = {FindingKind::StaleUnremovable};
    const struct {
        const char* what;
        Summary summary;
        bool hints;
        std::string nextStep;
    } cases[] = {
        {"one record", counted(1, 0, 0), false,
         "Upload in.csv.OK.txt: it holds the file's one record."},
        {"one with warnings", counted(5, 1, 0), false,
         "Upload in.csv.OK.txt: it holds all 5 records; in.csv.WARNING.txt lists the one with "
         "warnings."},
        {"many with warnings", counted(5, 2, 0), false,
         "Upload in.csv.OK.txt: it holds all 5 records; in.csv.WARNING.txt lists the 2 with "
         "warnings."},
        {"one accepted, many rejected", counted(1, 0, 25), false,
         "Upload in.csv.OK.txt: it holds the one accepted record. The 25 rejected records are in "
         "in.csv.ERROR.txt with their errors."},
        {"rejects with a hint", counted(175, 25, 25), true,
         "Upload in.csv.OK.txt: it holds the 175 accepted records. The 25 rejected records are "
         "in in.csv.ERROR.txt with their errors."},
        {"none accepted, with a hint", counted(0, 0, 3), true,
         "No record can be imported: see the hint above."},
        {"side files not written", ioFailed, false,
         "No file can be uploaded from this check: the report says what went wrong."},
        {"an OK file despite a failure", partlyWritten, false,
         "Upload in.csv.OK.txt: it holds the 3 accepted records. The rejected record is in "
         "in.csv.ERROR.txt with its error."},
    };
    for (const auto& c : cases) {
        // Each failure is tagged with the case's name, so the failing case among the eight can be
        // told apart.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextStepAfterCheck({"dir/in.csv", c.summary, c.hints}), c.nextStep);
    }
}

TEST(Wording, SeverityLabelsAreCapitalisedNames) {
    const std::pair<Severity, const char*> cases[] = {{Severity::Error, "Error"},
                                                      {Severity::Warning, "Warning"},
                                                      {Severity::Hint, "Hint"},
                                                      {Severity::Advice, "Advice"}};
    for (const auto& [severity, label] : cases) EXPECT_EQ(severityLabel(severity), label);
}

}  // namespace
}  // namespace kavro::shell::wording
