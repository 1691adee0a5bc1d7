// A conversion run by a session: the same output as the converter's own call, its progress at
// the end, and the texts that a window shows for each outcome.
#include "convert_session.h"

#include <gtest/gtest.h>

#include "kavro/convert.h"
#include "test_support.h"

namespace kavro::shell {
namespace {

using kavro::testing::readFile;
using kavro::testing::ScratchDir;

// The fixture folder comes from the KAVRO_CONVERT_FIXTURES macro.
const std::filesystem::path spreadsheetExport =
    std::filesystem::path(KAVRO_CONVERT_FIXTURES) / "calc-semicolon.csv";

// Runs one conversion through a session and checks that the ending callback ran and that the
// session is idle once finish returns; progress is copied out only when a pointer is given.
ConversionOutcome convertedBySession(const std::filesystem::path& in,
                                     const std::filesystem::path& out, Progress* progress) {
    ConvertSession session;
    bool told = false;
    session.start(in, out, [&told] { told = true; });
    ConversionOutcome outcome = session.finish();
    EXPECT_TRUE(told);
    EXPECT_FALSE(session.busy());
    if (progress != nullptr) *progress = session.progress();
    return outcome;
}

TEST(ConvertSession, WritesWhatTheConverterWritesAndSaysWhatChanged) {
    ScratchDir dir;
    Progress progress;
    const ConversionOutcome outcome =
        convertedBySession(spreadsheetExport, dir.file("by-session.csv"), &progress);
    // The same fixture converted by convertFile directly, into a second file, supplies the
    // expected bytes and changes.
    const ConversionResult direct = convertFile(spreadsheetExport, dir.file("direct.csv"));

    ASSERT_EQ(outcome.result.status, ConvertStatus::Converted);
    EXPECT_EQ(readFile(dir.file("by-session.csv")), readFile(dir.file("direct.csv")));
    EXPECT_EQ(outcome.result.changes.size(), direct.changes.size());
    EXPECT_GT(progress.fileSize, 0u);
    EXPECT_EQ(progress.bytesRead, progress.fileSize);
    EXPECT_EQ(conversionFailureText(outcome), "");
    const std::string note = conversionNote(outcome);
    // rfind from position 0 tests only a prefix: it returns 0 exactly when the note starts with
    // that text.
    EXPECT_EQ(note.rfind("Converted for import from ", 0), 0u) << note;
    EXPECT_NE(note.find(direct.changes.front().text), std::string::npos) << note;
    EXPECT_EQ(note.back(), '.');
}

// Built by hand: the note lists the changes, then the damage, joined by "; " and ended by a single
// '.'.
TEST(ConvertSession, TheNoteNamesDamageAfterTheChanges) {
    ConversionOutcome outcome;
    outcome.input = "in.csv";
    Change change;
    change.text = "1 × Trim quoted";
    outcome.result.changes.push_back(change);
    Damage damage;
    damage.text =
        "damage left as it is: 1 × VIN of 17 digits and no letter: VIN of record 2 (line 2)";
    outcome.result.damage.push_back(damage);
    EXPECT_EQ(conversionNote(outcome),
              "Converted for import from in.csv: 1 × Trim quoted; damage left as it is: 1 × VIN "
              "of 17 digits and no letter: VIN of record 2 (line 2).");
}

TEST(ConvertSession, RefusesToWriteOverItsInput) {
    ScratchDir dir;
    const std::string input = dir.file("export.csv");
    // The input is a copy of the fixture, so the refused conversion can be shown to leave it byte
    // for byte.
    kavro::testing::writeFile(input, *readFile(spreadsheetExport.string()));
    // Input and output are one path; the status is SameFile, and the failure text starts with the
    // fixed sentence.
    const ConversionOutcome outcome = convertedBySession(input, input, nullptr);

    EXPECT_EQ(outcome.result.status, ConvertStatus::SameFile);
    EXPECT_EQ(conversionFailureText(outcome).rfind("The file could not be converted: ", 0), 0u);
    EXPECT_EQ(readFile(input), readFile(spreadsheetExport.string()));
}

// No conversion runs; the fields are set by hand to test the texts alone.
TEST(ConvertSession, OutcomesWithoutOutputNameTheOutputAsItWas) {
    ConversionOutcome outcome;
    outcome.output = "out.csv";
    outcome.result.status = ConvertStatus::Cancelled;
    EXPECT_EQ(conversionFailureText(outcome),
              "The conversion was cancelled; out.csv is as it was before it.");
    // With outOfMemory set, the text must mention running out of memory even though the status is
    // still Cancelled.
    outcome.outOfMemory = true;
    EXPECT_NE(conversionFailureText(outcome).find("ran out of memory"), std::string::npos);
}

}  // namespace
}  // namespace kavro::shell
