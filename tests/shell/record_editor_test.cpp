// The record editor over a real check: records opened from their findings, edits judged at
// once, the converter's fixes, Undo and Redo across records, Next and Previous, and the edits
// handed on for the corrected file.
#include "record_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "kavro/system_files.h"
#include "record_editor_fixture.h"
#include "test_support.h"
#include "wording.h"

namespace kavro::shell {
namespace {

using kavro::testing::makeRecord;
using kavro::testing::validFields;
using testing::CheckedFeed;
using testing::marksShown;

constexpr int make = 7;
constexpr int salePrice = 13;
constexpr int adNotes = 19;
constexpr int webSpecial = 21;

// Records 2, 4, 5 and 7 are rejected, each for one fault that a fix mends; 6 has a warning. A
// record judged alone has no earlier records to repeat: 6 repeats no other's VIN or StockNumber,
// so the form shows all that the check said of it.
const std::vector<std::string> feedRecords = {
    makeRecord(),
    makeRecord({{make, "Honda"}}),
    makeRecord(),
    makeRecord({{webSpecial, "true"}}),
    makeRecord({{adNotes, "\"say \"\"hi\"\" now\""}}),
    makeRecord({{8, "\"\""}, {4, "\"WVWZZZ1JZ3W100006\""}, {5, "\"ST6\""}}),
    makeRecord({{salePrice, "\"12,50\""}}),
};

std::string feed() {
    std::string bytes;
    for (const std::string& record : feedRecords) bytes += record + "\r\n";
    return bytes;
}

std::vector<std::string> texts(const EditorForm& form) {
    std::vector<std::string> all;
    for (const EditorField& field : form.fields) all.push_back(field.text);
    return all;
}

std::vector<std::string> validTexts() {
    const auto fields = validFields();
    return {fields.begin(), fields.end()};
}

class RecordEditorTest : public ::testing::Test {
  protected:
    CheckedFeed checked{feed()};
    RecordEditor editor{checked.input(), checked.store()};

    void open(std::uint64_t record) { ASSERT_TRUE(editor.openFinding(checked.findingOf(record))); }
};

// Unedited, a record shows what the check said of it, field by field.
TEST_F(RecordEditorTest, AnOpenedRecordShowsItsFieldsAndTheChecksFindings) {
    for (const std::uint64_t record : {2, 4, 5, 6, 7}) {
        SCOPED_TRACE(record);
        open(record);
        const EditorForm& form = editor.form();
        ASSERT_TRUE(form.open);
        EXPECT_EQ(form.record, record);
        EXPECT_EQ(form.firstLine, record);
        EXPECT_EQ(form.state, RecordEditState::Unedited);
        ASSERT_EQ(form.fields.size(), std::size_t{fieldCount});
        const std::vector<CheckedFeed::Mark> shown = marksShown(form);
        EXPECT_EQ(shown, checked.marksOf(record));
        EXPECT_FALSE(shown.empty());
    }
    const EditorForm& form = editor.form();
    EXPECT_EQ(form.fields[make - 1].name, "Make");
    EXPECT_EQ(form.fields[make - 1].rule, wording::fieldRule(fieldCatalogue[make - 1]));
    EXPECT_EQ(form.fields[salePrice - 1].text, "\"12,50\"") << "the raw text, quotes and all";
    EXPECT_EQ(form.heading, "Record 7, line 7");
    EXPECT_EQ(form.verdict.rfind("Rejected", 0), 0u);
}

TEST_F(RecordEditorTest, EachFixPassesItsRecordAndUndoAndRedoTakeItBackAndAgain) {
    const struct {
        std::uint64_t record;
        int field;
        FieldFix fix;
    } cases[] = {
        {2, make, FieldFix::Quote},
        {4, webSpecial, FieldFix::BooleanToBit},
        {5, adNotes, FieldFix::ReescapeQuotes},
        {7, salePrice, FieldFix::DecimalPoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        open(c.record);
        const std::vector<std::string> before = texts(editor.form());
        const std::vector<FieldFix>& offered = editor.form().fields[c.field - 1].fixes;
        EXPECT_NE(std::find(offered.begin(), offered.end(), c.fix), offered.end());

        ASSERT_TRUE(editor.applyFix(c.field, c.fix));
        EXPECT_EQ(editor.form().state, RecordEditState::Passes);
        EXPECT_EQ(editor.form().verdict, "Passes");
        EXPECT_TRUE(editor.form().fields[c.field - 1].edited);
        EXPECT_EQ(editor.stateOf(c.record), RecordEditState::Passes);

        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(texts(editor.form()), before);
        EXPECT_EQ(editor.form().state, RecordEditState::Unedited);
        ASSERT_TRUE(editor.redo());
        EXPECT_EQ(editor.form().state, RecordEditState::Passes);
    }
    EXPECT_EQ(editor.editedRecordCount(), 4u);
    // The doubled quote had ended the check's reading of record 5: fixed, it splits into the
    // fields it holds.
    open(5);
    std::vector<std::string> expected = validTexts();
    expected[adNotes - 1] = "\"say \\\"hi\\\" now\"";
    EXPECT_EQ(texts(editor.form()), expected);
}

TEST_F(RecordEditorTest, EditsAreJudgedAsTheyAreTypedAndTypingInOneFieldIsOneStep) {
    open(2);
    const std::string typed = "Honda";
    // Typed as a user types it: an opening quote first, which leaves the record broken until
    // the closing one comes.
    const struct {
        std::string text;
        RecordEditState state;
        std::optional<FindingKind> mark;  // on Make
    } keys[] = {
        {"\"Honda", RecordEditState::Rejected, std::nullopt},
        {"\"Honda\"", RecordEditState::Passes, std::nullopt},
        {"\"\"", RecordEditState::PassesWithWarnings, FindingKind::RequiredEmpty},
        {"\"Honda\"", RecordEditState::Passes, std::nullopt},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.text);
        ASSERT_TRUE(editor.editField(make, key.text));
        EXPECT_EQ(editor.form().state, key.state);
        const std::vector<FieldMark>& marks = editor.form().fields[make - 1].marks;
        if (key.mark) {
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_EQ(marks[0].kind, *key.mark);
        } else if (key.state == RecordEditState::Passes) {
            EXPECT_TRUE(marks.empty());
        }
    }
    editor.finishEdit();

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.form().fields[make - 1].text, typed) << "every keystroke was one step";
    EXPECT_FALSE(editor.canUndo());
    EXPECT_TRUE(editor.canRedo());

    // Taking every edit back leaves the record as the input has it.
    EXPECT_EQ(editor.editedRecordCount(), 0u);
    EXPECT_EQ(editor.stateOf(2), RecordEditState::Unedited);
    EXPECT_TRUE(editor.editedRecords().empty());
}

TEST_F(RecordEditorTest, UndoAndRedoCrossRecordsAndANewEditDropsWhatWasUndone) {
    open(2);
    ASSERT_TRUE(editor.applyFix(make, FieldFix::Quote));
    open(4);
    ASSERT_TRUE(editor.editField(webSpecial, "1"));
    editor.close();

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.form().record, 4u) << "the step's record is shown";
    EXPECT_EQ(editor.form().fields[webSpecial - 1].text, "true");
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.form().record, 2u);
    EXPECT_EQ(editor.form().fields[make - 1].text, "Honda");
    EXPECT_FALSE(editor.undo());

    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(editor.form().fields[make - 1].text, "\"Honda\"");
    ASSERT_TRUE(editor.editField(8, "\"Accord\""));
    EXPECT_FALSE(editor.canRedo()) << "record 4's edit is gone for good";
    EXPECT_EQ(editor.stateOf(4), RecordEditState::Unedited);
    EXPECT_EQ(editor.stateOf(2), RecordEditState::Passes);
}

TEST_F(RecordEditorTest, NextAndPreviousGoThroughTheRejectedRecords) {
    EXPECT_EQ(editor.rejectedRecords(), 4u);
    const struct {
        bool next;
        std::optional<std::uint64_t> record;  // none: nothing further that way
        const char* position;
        bool hasNext, hasPrevious;
    } steps[] = {
        {true, 2, "Rejected record 1 of 4", true, false},
        {true, 4, "Rejected record 2 of 4", true, true},
        {true, 5, "Rejected record 3 of 4", true, true},
        {true, 7, "Rejected record 4 of 4", false, true},
        {true, std::nullopt, "Rejected record 4 of 4", false, true},
        {false, 5, "Rejected record 3 of 4", true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        const bool moved = step.next ? editor.openNextRejected() : editor.openPreviousRejected();
        EXPECT_EQ(moved, step.record.has_value());
        if (step.record) {
            EXPECT_EQ(editor.form().record, *step.record);
        }
        EXPECT_EQ(editor.form().position, step.position);
        EXPECT_EQ(editor.hasNextRejected(), step.hasNext);
        EXPECT_EQ(editor.hasPreviousRejected(), step.hasPrevious);
    }

    // From a record that was not rejected.
    open(6);
    EXPECT_EQ(editor.form().position, "");
    ASSERT_TRUE(editor.openPreviousRejected());
    EXPECT_EQ(editor.form().record, 5u);

    // A record that passes now stays among them.
    open(4);
    ASSERT_TRUE(editor.applyFix(webSpecial, FieldFix::BooleanToBit));
    ASSERT_TRUE(editor.openPreviousRejected());
    EXPECT_EQ(editor.form().record, 2u);
    EXPECT_FALSE(editor.hasPreviousRejected());
    ASSERT_TRUE(editor.openNextRejected());
    EXPECT_EQ(editor.form().record, 4u);
}

TEST_F(RecordEditorTest, AChangedInputOpensNoNewRecordButKeepsTheOpenedOnes) {
    open(2);
    ASSERT_TRUE(editor.applyFix(make, FieldFix::Quote));
    kavro::testing::writeFile(checked.input().path.string(), feed() + makeRecord() + "\r\n");
    EXPECT_FALSE(editor.inputUnchanged());
    EXPECT_FALSE(editor.openFinding(checked.findingOf(4)));
    EXPECT_EQ(editor.form().notice, wording::inputChangedSinceCheck(checked.input().path));
    ASSERT_TRUE(editor.openFinding(checked.findingOf(2)));
    EXPECT_EQ(editor.form().fields[make - 1].text, "\"Honda\"");
}

TEST_F(RecordEditorTest, EditedRecordsAreWrittenAsTheImportReadsThem) {
    open(7);
    ASSERT_TRUE(editor.applyFix(salePrice, FieldFix::DecimalPoint));
    ASSERT_TRUE(editor.editField(8, "\"Civic\" "));  // the field's raw text, a blank kept
    open(2);
    ASSERT_TRUE(editor.applyFix(make, FieldFix::Quote));
    const std::vector<EditedRecord> edits = editor.editedRecords();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].record, 2u);
    EXPECT_EQ(edits[0].bytes, makeRecord() + "\r\n");
    EXPECT_EQ(edits[0].offset, feedRecords[0].size() + 2);
    EXPECT_EQ(edits[0].length, feedRecords[1].size() + 2);
    EXPECT_EQ(edits[1].record, 7u);
    EXPECT_EQ(edits[1].bytes, makeRecord({{salePrice, "12.50"}, {8, "\"Civic\" "}}) + "\r\n");
    const std::vector<FieldChange> changes = {{8, "\"Civic\"", "\"Civic\" "},
                                              {salePrice, "\"12,50\"", "12.50"}};
    EXPECT_EQ(edits[1].changes, changes);
}

// Record 2 passes with warnings on Model and IsCertified, after advice on its VIN and, from the
// check alone, on its StockNumber, which record 1 has too; record 3 is rejected for WebSpecial
// after a warning on Model. The focus goes to the field of the finding that opened the record,
// whatever fields before it hold.
TEST(RecordEditorFocusTest, AnOpeningFocusesTheFieldOfTheFindingThatOpenedIt) {
    constexpr int vin = 4;
    constexpr int stockNumber = 5;
    constexpr int model = 8;
    constexpr int isCertified = 18;
    CheckedFeed checked(
        makeRecord() + "\r\n" +
        makeRecord({{vin, "\"1HGCM82613A004352\""}, {model, "\"\""}, {isCertified, "true"}}) +
        "\r\n" +
        makeRecord({{model, "\"\""},
                    {webSpecial, "true"},
                    {vin, "\"WVWZZZ1JZ3W100003\""},
                    {stockNumber, "\"ST3\""}}) +
        "\r\n");
    RecordEditor editor(checked.input(), checked.store());
    const auto findingAt = [&checked](std::uint64_t record, int field) {
        for (std::size_t index = 0; index < checked.store().size(); ++index) {
            const FindingRow row = checked.store().row(index);
            if (row.record == record && row.fieldNumber == field) return index;
        }
        ADD_FAILURE() << "record " << record << " has no finding on field " << field;
        return checked.store().size();
    };
    const struct {
        const char* what;
        std::function<bool()> open;
        std::uint64_t record;
        int focus;
    } openings[] = {
        {"a warning", [&] { return editor.openFinding(findingAt(2, isCertified)); }, 2,
         isCertified},
        {"the advice", [&] { return editor.openFinding(findingAt(2, vin)); }, 2, vin},
        {"the check's advice", [&] { return editor.openFinding(findingAt(2, stockNumber)); }, 2,
         stockNumber},
        {"the other warning", [&] { return editor.openFinding(findingAt(2, model)); }, 2, model},
        // Without a finding, the gravest: the error, past the warning on an earlier field.
        {"Next", [&] { return editor.openNextRejected(); }, 3, webSpecial},
        {"the warning of the rejected", [&] { return editor.openFinding(findingAt(3, model)); }, 3,
         model},
    };
    std::uint64_t opening = editor.form().opening;
    for (const auto& o : openings) {
        SCOPED_TRACE(o.what);
        ASSERT_TRUE(o.open());
        EXPECT_EQ(editor.form().record, o.record);
        EXPECT_EQ(editor.form().focusField, o.focus);
        EXPECT_GT(editor.form().opening, opening) << "each opening moves the focus";
        opening = editor.form().opening;
    }

    // An edit leaves the focus where the user is; Undo that shows another record focuses the
    // field of its step.
    ASSERT_TRUE(editor.openFinding(findingAt(2, isCertified)));
    const std::vector<FieldMark>& advised = editor.form().fields[vin - 1].marks;
    ASSERT_EQ(advised.size(), 1u);
    EXPECT_EQ(advised[0].severity, Severity::Advice);
    opening = editor.form().opening;
    ASSERT_TRUE(editor.editField(model, "\"Accord\""));
    EXPECT_EQ(editor.form().opening, opening);
    EXPECT_EQ(editor.form().focusField, isCertified);
    ASSERT_TRUE(editor.openNextRejected());
    ASSERT_TRUE(editor.applyFix(webSpecial, FieldFix::BooleanToBit));
    opening = editor.form().opening;
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.form().opening, opening) << "the same record";
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.form().record, 2u);
    EXPECT_EQ(editor.form().focusField, model);
    EXPECT_GT(editor.form().opening, opening);
}

// A record of too few fields shows the missing ones empty, and is written with all 31 once
// edited; surplus fields go once they are emptied.
TEST(RecordEditorShapeTest, MissingAndSurplusFields) {
    std::string shortRecord = makeRecord();
    shortRecord.resize(shortRecord.rfind(','));  // 30 fields
    const std::string longRecord = makeRecord() + ",extra,more";
    CheckedFeed checked(shortRecord + "\r\n" + longRecord + "\r\n");
    RecordEditor editor(checked.input(), checked.store());

    ASSERT_TRUE(editor.openFinding(checked.findingOf(1)));
    ASSERT_EQ(editor.form().fields.size(), std::size_t{fieldCount});
    EXPECT_FALSE(editor.form().fields[30].present);
    EXPECT_EQ(editor.form().state, RecordEditState::Unedited);
    ASSERT_TRUE(editor.editField(31, "\"https://img.example/1.jpg\""));
    EXPECT_EQ(editor.form().state, RecordEditState::Passes);

    ASSERT_TRUE(editor.openFinding(checked.findingOf(2)));
    ASSERT_EQ(editor.form().fields.size(), 33u);
    EXPECT_EQ(editor.form().fields[32].text, "more");
    EXPECT_EQ(editor.form().fields[32].name, "");
    ASSERT_TRUE(editor.editField(33, ""));
    EXPECT_EQ(editor.form().state, RecordEditState::Rejected) << "field 32 still holds extra";
    ASSERT_TRUE(editor.editField(32, ""));
    EXPECT_EQ(editor.form().state, RecordEditState::Passes);
    const std::vector<EditedRecord> edits = editor.editedRecords();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].bytes, makeRecord() + "\r\n");
    EXPECT_EQ(edits[1].bytes, makeRecord() + "\r\n");
}

// A record that is not UTF-8 is read as Windows-1252, shown as UTF-8 and written back in its
// own encoding.
TEST(RecordEditorEncodingTest, AWindows1252RecordKeepsItsEncoding) {
    CheckedFeed checked(makeRecord({{make, "Citro\xEBn"}}) + "\r\n");
    RecordEditor editor(checked.input(), checked.store());
    ASSERT_TRUE(editor.openFinding(checked.findingOf(1)));
    EXPECT_EQ(editor.form().fields[make - 1].text, "Citro\xC3\xABn");
    ASSERT_TRUE(editor.editField(make, "\"Citro\xC3\xABn \xE2\x82\xAC\""));  // with a euro sign
    EXPECT_EQ(editor.form().notice, "");
    EXPECT_EQ(editor.editedRecords().at(0).bytes,
              makeRecord({{make, "\"Citro\xEBn \x80\""}}) + "\r\n");
    ASSERT_TRUE(editor.editField(make, "\"Citro\xC3\xABn \xE2\x9C\x93\""));  // a check mark
    EXPECT_EQ(editor.form().notice, wording::charactersReplaced);
    EXPECT_EQ(editor.editedRecords().at(0).bytes,
              makeRecord({{make, "\"Citro\xEBn ?\""}}) + "\r\n");
}

TEST(RecordEditorLimitsTest, ARecordTooLongToEditShowsTheChecksFindings) {
    const std::string notes(RecordEditor::editableLength, 'n');
    CheckedFeed checked(makeRecord({{adNotes, "\"" + notes + "\""}, {make, "Honda"}}) + "\r\n");
    RecordEditor editor(checked.input(), checked.store());
    ASSERT_TRUE(editor.openFinding(checked.findingOf(1)));
    EXPECT_FALSE(editor.form().editable);
    EXPECT_EQ(editor.form().notice, wording::recordTooLongToEdit);
    EXPECT_FALSE(editor.editField(make, "\"Honda\""));
    EXPECT_FALSE(editor.applyFix(make, FieldFix::Quote));
    const std::vector<CheckedFeed::Mark> shown = marksShown(editor.form());
    EXPECT_EQ(shown, checked.marksOf(1));
    EXPECT_FALSE(shown.empty());
}

// The file's first record that is not blank is judged as the check judges it: a header row.
TEST(RecordEditorPlaceTest, AHeaderRowAfterBlankLinesIsJudgedAsTheCheckJudgedIt) {
    std::string header;
    for (int field = 1; field <= fieldCount; ++field) header += field == 1 ? "name" : ",name";
    CheckedFeed checked(" \r\n\r\n" + header + "\r\n" + makeRecord() + "\r\n");
    RecordEditor editor(checked.input(), checked.store());
    ASSERT_TRUE(editor.openFinding(checked.findingOf(3)));
    const std::vector<CheckedFeed::Mark> shown = marksShown(editor.form());
    EXPECT_EQ(shown, checked.marksOf(3));
    const auto header_row = [](const CheckedFeed::Mark& mark) {
        return mark.kind == FindingKind::HeaderRow;
    };
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), header_row));
    EXPECT_EQ(editor.form().firstLine, 3u);
    ASSERT_TRUE(editor.editField(1, "1001"));
    EXPECT_NE(editor.form().state, RecordEditState::Unedited);
}

}  // namespace
}  // namespace kavro::shell
