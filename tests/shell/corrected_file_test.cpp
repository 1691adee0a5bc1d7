// The corrected file and its change list: unedited bytes copied as they are, edited records as
// the import reads them, and the refusals that keep the input safe.
#include "corrected_file.h"

#include <gtest/gtest.h>

#include <set>

#include "kavro/system_files.h"
#include "record_editor_fixture.h"
#include "test_support.h"
#include "wording.h"

namespace kavro::shell {
namespace {

namespace fs = std::filesystem;
using kavro::testing::makeRecord;
using kavro::testing::readFile;
using kavro::testing::writeFile;
using testing::CheckedFeed;

constexpr int make = 7;
constexpr int webSpecial = 21;

// The corrected name swaps the extension for ".fixed.csv", or adds it when there is none; the
// change list swaps ".csv" for ".changes.csv", e.g. feed.txt gives feed.fixed.csv and then
// feed.fixed.changes.csv.
TEST(CorrectedFileTest, NamesBesideTheInput) {
    const struct {
        fs::path input;
        fs::path corrected;
        fs::path changes;
    } cases[] = {
        {"dir/stock.csv", "dir/stock.fixed.csv", "dir/stock.fixed.changes.csv"},
        {"feed.txt", "feed.fixed.csv", "feed.fixed.changes.csv"},
        {"dir/feed", "dir/feed.fixed.csv", "dir/feed.fixed.changes.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(correctedPathFor(c.input), c.corrected);
        EXPECT_EQ(changesPathFor(c.corrected), c.changes);
    }
}

// The unedited records, rejected ones among them, keep every byte: LF line ends, a byte that
// is not UTF-8, a record the editor never touched and a last record without a line end.
class CorrectedSaveTest : public ::testing::Test {
  protected:
    // Five records: 1 is rejected and never edited, 2 holds the non-UTF-8 byte E8, 3 and 4 are
    // mended in SetUp, and 5, which lacks both quotes and a line end, stays rejected.
    const std::string untouchedRejected = "a,b\n";
    const std::string oddBytes = makeRecord({{9, "\"Cr\xE8me\""}}) + "\n";
    const std::string toMend = makeRecord({{make, "Honda"}}) + "\r\n";
    const std::string toMendToo = makeRecord({{webSpecial, "true"}}) + "\r\n";
    const std::string lastWithoutEnd = makeRecord({{make, "Mazda"}});
    CheckedFeed checked{untouchedRejected + oddBytes + toMend + toMendToo + lastWithoutEnd};
    RecordEditor editor{checked.input(), checked.store()};
    // The target sits in an "out" subfolder that SetUp creates, so the folder listing below sees
    // only what the save wrote.
    fs::path target = checked.dir().path() / "out" / "feed.fixed.csv";

    void SetUp() override {
        fs::create_directories(target.parent_path());
        // Opens record 3's finding and quotes its make, then record 4's and turns its "true" into
        // a bit.
        ASSERT_TRUE(editor.openFinding(checked.findingOf(3)));
        ASSERT_TRUE(editor.applyFix(make, FieldFix::Quote));
        ASSERT_TRUE(editor.openFinding(checked.findingOf(4)));
        ASSERT_TRUE(editor.applyFix(webSpecial, FieldFix::BooleanToBit));
    }
};

TEST_F(CorrectedSaveTest, UneditedBytesAreCopiedAndEditedRecordsPassTheCheck) {
    const CorrectedSave save = saveCorrectedFile(checked.input(), editor.editedRecords(), target);
    ASSERT_EQ(save.outcome, SaveOutcome::Saved) << save.sentence;
    // Quoting Honda yields exactly the default record, so makeRecord() stands for the mended
    // record 3; both mended records keep CRLF.
    const std::string expected = untouchedRejected + oddBytes + makeRecord() + "\r\n" +
                                 makeRecord({{webSpecial, "1"}}) + "\r\n" + lastWithoutEnd;
    EXPECT_EQ(readFile(target.string()), expected);
    EXPECT_EQ(save.bytesWritten, expected.size());

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(target.parent_path())) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"feed.fixed.csv", "feed.fixed.changes.csv"}))
        << "no temporary left behind";

    Summary summary;
    // Checking the written file: of the 4 records rejected before, only records 1 and 5 are
    // rejected now.
    kavro::reportOf(target, &summary);
    EXPECT_EQ(checked.summary().rejected, 4u);
    EXPECT_EQ(summary.rejected, 2u) << "the two records never edited";

    EXPECT_EQ(save.changes, changesPathFor(target));
    // The change list starts with the UTF-8 byte-order mark and uses CRLF; the quoted "Honda" is a
    // CSV cell, so each of its quotes is doubled.
    EXPECT_EQ(readFile(save.changes.string()),
              "\xEF\xBB\xBFRecord,Line,Field,Before,After\r\n"
              "3,3,Make,Honda,\"\"\"Honda\"\"\"\r\n"
              "4,4,WebSpecial,true,1\r\n");
}

// Cells a spreadsheet would run as formulas start with a '; commas and quotes are CSV-quoted.
TEST(CorrectedChangesTest, TheChangeListGuardsFormulas) {
    // A cell starting with =, +, - or @ gets a leading '; a comma makes the cell quoted; an '='
    // that is not first changes nothing.
    CheckedFeed checked(makeRecord({{make, "Honda"}}) + "\r\n");
    RecordEditor editor(checked.input(), checked.store());
    ASSERT_TRUE(editor.openFinding(checked.findingOf(1)));
    const struct {
        int field;
        std::string text;
        std::string cell;
    } cases[] = {
        {8, "=HYPERLINK(1)", "'=HYPERLINK(1)"}, {9, "+1", "'+1"},       {10, "-1", "'-1"},
        {11, "@SUM(A1)", "'@SUM(A1)"},          {12, "a,b", "\"a,b\""}, {16, "x=1", "x=1"},
    };
    // All six edits go into record 1, the one finding that was opened.
    for (const auto& c : cases) ASSERT_TRUE(editor.editField(c.field, c.text));
    const fs::path target = checked.dir().path() / "feed.fixed.csv";
    ASSERT_EQ(saveCorrectedFile(checked.input(), editor.editedRecords(), target).outcome,
              SaveOutcome::Saved);
    const std::string changes = *readFile(changesPathFor(target).string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The After column is last, so each guarded cell must appear after a comma and end a line.
        const std::string after = "," + c.cell + "\r\n";
        EXPECT_NE(changes.find(fieldNameByNumber(std::uint64_t(c.field)) + ","), std::string::npos);
        EXPECT_NE(changes.find(after), std::string::npos) << changes;
    }
}

// Four routes to the input: its own name, a hard link, a path through "..", and a target whose
// change list name is a hard link to the input.
TEST_F(CorrectedSaveTest, NeverWritesOverTheInput) {
    const fs::path input = checked.input().path;
    const std::string before = *readFile(input.string());
    const fs::path linked = checked.dir().path() / "same.csv";
    fs::create_hard_link(input, linked);
    const fs::path inputAsChanges = checked.dir().path() / "other.changes.csv";
    fs::create_hard_link(input, inputAsChanges);
    const struct {
        const char* what;
        fs::path target;
        fs::path refused;
    } cases[] = {
        {"the input's own name", input, input},
        {"another name of the same file", linked, linked},
        {"by way of ..", checked.dir().path() / "out" / ".." / "feed.csv",
         checked.dir().path() / "out" / ".." / "feed.csv"},
        {"its change list would be the input", checked.dir().path() / "other.csv", inputAsChanges},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CorrectedSave save =
            saveCorrectedFile(checked.input(), editor.editedRecords(), c.target);
        EXPECT_EQ(save.outcome, SaveOutcome::SameAsInput);
        // The sentence names the path that would have hit the input, which in the last case is the
        // change list, not the target.
        EXPECT_EQ(save.sentence, wording::correctedIsInput(c.refused));
        EXPECT_EQ(readFile(input.string()), before);
    }
}

TEST_F(CorrectedSaveTest, RefusesAnInputChangedSinceItsCheck) {
    const std::string input = checked.input().path.string();
    // One added line end is enough to change the input after its check; the save must refuse and
    // create neither file.
    const std::string changed = *readFile(input) + "\r\n";
    writeFile(input, changed);
    const CorrectedSave save = saveCorrectedFile(checked.input(), editor.editedRecords(), target);
    EXPECT_EQ(save.outcome, SaveOutcome::InputChanged);
    EXPECT_EQ(save.sentence, wording::inputChangedSinceCheck(checked.input().path));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(changesPathFor(target)));

    CheckedInput unknown = checked.input();
    // With the version reset, the save refuses even though the bytes are as they were checked.
    unknown.version.reset();
    EXPECT_EQ(saveCorrectedFile(unknown, editor.editedRecords(), target).outcome,
              SaveOutcome::InputChanged)
        << "an input whose version was not taken cannot be vouched for";
}

TEST_F(CorrectedSaveTest, AFailedSaveLeavesNothingAndSaysWhere) {
    const fs::path folderInTheWay = target.parent_path() / "taken.csv";
    // A folder at the target's name, so the file cannot be made there.
    fs::create_directories(folderInTheWay);
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"a folder that does not exist", checked.dir().path() / "missing" / "feed.fixed.csv"},
        {"a folder in the target's place", folderInTheWay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CorrectedSave save =
            saveCorrectedFile(checked.input(), editor.editedRecords(), c.target);
        EXPECT_EQ(save.outcome, SaveOutcome::Failed);
        // The sentence must name the target as pathText writes it.
        EXPECT_NE(save.sentence.find(files::pathText(c.target)), std::string::npos)
            << save.sentence;
        EXPECT_FALSE(fs::is_regular_file(c.target));
        EXPECT_FALSE(fs::exists(changesPathFor(c.target)));
    }
    // After both failures the editor still holds its two edited records.
    EXPECT_EQ(editor.editedRecordCount(), 2u);
}

}  // namespace
}  // namespace kavro::shell
