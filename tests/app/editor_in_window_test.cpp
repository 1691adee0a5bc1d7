// The record editor in the real window over the example file: a rejected record opened from its
// finding and mended by typing or by its Fix button until it passes, saved as a corrected file
// whose check then shows one rejected record fewer; Undo and Redo from the keyboard and the
// buttons across the session's steps; F8 and Shift+F8 through the rejected records; and the
// question before edits not saved go.
#include <QAbstractItemModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <set>

#include "record_editor_panel.h"
#include "report_text.h"
#include "window_support.h"
#include "wording.h"

using kavro::gui::fromShell;
using kavro::gui::RecordEditorPanel;
using kavro::shell::EditorForm;
using kavro::shell::RecordEditState;
using kavro::shell::WindowCommand;
using kavro::testing::Harness;
using kavro::testing::readFile;
namespace wording = kavro::shell::wording;

namespace {

std::string stockFile(Harness& harness) {
    return harness.file("stock.csv", readFile(KAVRO_EXAMPLE_STOCK).value());
}

const EditorForm& form(const Harness& harness) { return harness.model().editor()->form(); }

// The record numbers that the check rejected, in the file's order.
std::vector<std::uint64_t> rejectedRecords(const Harness& harness) {
    std::set<std::uint64_t> records;
    const kavro::shell::FindingsTable& findings = harness.model().findings();
    for (std::size_t row = 0; row < findings.rowCount(); ++row) {
        const std::optional<kavro::shell::FindingRow> finding = findings.findingAt(row);
        if (finding->severity == kavro::Severity::Error && finding->record) {
            records.insert(*finding->record);
        }
    }
    return {records.begin(), records.end()};
}

// The table's first row about `record`.
int rowOf(const Harness& harness, std::uint64_t record) {
    const kavro::shell::FindingsTable& findings = harness.model().findings();
    for (std::size_t row = 0; row < findings.rowCount(); ++row) {
        if (findings.findingAt(row)->record == record) return int(row);
    }
    return -1;
}

// Enter on the row in the findings table, as a person opens a finding's record.
void openFromTable(Harness& harness, int row) {
    FindingsPage& page = harness.window.findingsPage();
    harness.window.tabs().setCurrentWidget(&page);
    QTableView& table = page.table();
    table.setFocus();
    table.setCurrentIndex(table.model()->index(row, 0));
    QTest::keyClick(&table, Qt::Key_Return);
}

// The first field with an error: what the record must have mended.
int firstFailingField(const EditorForm& shown) {
    for (const kavro::shell::EditorField& field : shown.fields) {
        if (kavro::gui::hasError(field.marks)) return field.number;
    }
    return 0;
}

kavro::gui::FieldEdit& fieldBox(const Harness& harness, int number) {
    return *harness.window.editorPanel().row(number - 1).value;
}

QString editCell(const Harness& harness, int row) {
    const QAbstractItemModel& table = *harness.window.findingsPage().table().model();
    return table.data(table.index(row, int(kavro::shell::FindingColumn::Edit))).toString();
}

void verifyRowDrawn(const RecordEditorPanel::FieldRow& row, const kavro::shell::EditorField& field,
                    bool editable, const QPalette& plain) {
    QCOMPARE(row.number->text(), QString::number(field.number));
    QCOMPARE(row.name->text(), fromShell(field.name));
    QCOMPARE(row.rule->text(), fromShell(field.rule));
    QCOMPARE(row.value->text(), fromShell(field.text));
    QCOMPARE(row.value->isReadOnly(), !editable);
    QCOMPARE(row.marks->text(), kavro::gui::markText(field.marks));
    QCOMPARE(row.marks->isVisibleTo(row.value->parentWidget()), !field.marks.empty());
    QCOMPARE(row.value->toolTip(), kavro::gui::markText(field.marks));
    QCOMPARE(row.value->palette().color(QPalette::Base) != plain.color(QPalette::Base),
             !field.marks.empty());
    for (std::size_t fix = 0; fix < row.fixes.size(); ++fix) {
        const bool offered = std::find(field.fixes.begin(), field.fixes.end(),
                                       kavro::shell::allFieldFixes[fix]) != field.fixes.end();
        QCOMPARE(row.fixes[fix]->isVisibleTo(row.value->parentWidget()), offered && editable);
    }
}

// The editor's tab, its rows and the editor's commands against what the model says.
void verifyEditorDrawn(const Harness& harness) {
    const kavro::shell::WindowModel& model = harness.model();
    const RecordEditorPanel& panel = harness.window.editorPanel();
    const QTabWidget& tabs = harness.window.tabs();
    const bool open = model.editor() != nullptr && form(harness).open;
    QCOMPARE(tabs.isTabVisible(tabs.indexOf(const_cast<RecordEditorPanel*>(&panel))), open);
    const kavro::gui::WindowPanels& panels = harness.window.panels();
    const std::pair<const QAction*, WindowCommand> commands[] = {
        {panels.undoAction, WindowCommand::Undo},
        {panels.redoAction, WindowCommand::Redo},
        {panels.editRecordAction, WindowCommand::EditRecord},
        {panels.nextRejectedAction, WindowCommand::NextRejected},
        {panels.previousRejectedAction, WindowCommand::PreviousRejected},
        {panels.saveCorrectedAction, WindowCommand::SaveCorrectedFile},
        {panels.exportRejectsAction, WindowCommand::ExportRejectsWorkbook}};
    for (const auto& [action, command] : commands) {
        QVERIFY2(action->isEnabled() == model.enabled(command), qPrintable(action->text()));
    }
    QCOMPARE(panel.undoButton->isEnabled(), model.enabled(WindowCommand::Undo));
    QCOMPARE(panel.redoButton->isEnabled(), model.enabled(WindowCommand::Redo));
    QCOMPARE(panel.nextButton->isEnabled(), model.enabled(WindowCommand::NextRejected));
    QCOMPARE(panel.previousButton->isEnabled(), model.enabled(WindowCommand::PreviousRejected));
    if (!open) return;
    const EditorForm& shown = form(harness);
    QCOMPARE(tabs.tabText(tabs.indexOf(const_cast<RecordEditorPanel*>(&panel))),
             fromShell(shown.heading));
    QCOMPARE(panel.heading().text(), fromShell(shown.heading));
    QCOMPARE(panel.position().text(), fromShell(shown.position));
    QCOMPARE(panel.verdict().text(), fromShell(shown.verdict));
    QCOMPARE(panel.notice().text(), fromShell(shown.notice));
    QCOMPARE(panel.notice().isVisibleTo(&panel), !shown.notice.empty());
    QCOMPARE(panel.recordMarks().text(), kavro::gui::markText(shown.recordMarks));
    QCOMPARE(panel.recordMarks().isVisibleTo(&panel), !shown.recordMarks.empty());
    QCOMPARE(panel.shownRows(), int(shown.fields.size()));
    for (int index = 0; index < panel.shownRows(); ++index) {
        verifyRowDrawn(panel.row(index), shown.fields[std::size_t(index)], shown.editable,
                       panel.palette());
    }
}

}  // namespace

class EditorInWindowTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:
    // The first rejected record of the example, opened from its finding, mended by typing its
    // quotes key by key or by the Fix button, then saved: the new file is the input with that
    // one record rewritten, and its check finds one rejected record fewer.
    void aRecordMendedInTheWindowIsSavedAndItsFileChecked_data() {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed") << true;
        QTest::newRow("fix button") << false;
    }

    void aRecordMendedInTheWindowIsSavedAndItsFileChecked() {
        QFETCH(bool, typed);
        Harness harness;
        harness.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        const std::string input = stockFile(harness);
        harness.check(input);
        harness.waitForCheckEnd();
        const std::uint64_t rejected = harness.model().result().summary.rejected;
        const std::vector<std::uint64_t> records = rejectedRecords(harness);
        QVERIFY(!records.empty());
        verifyEditorDrawn(harness);

        const int row = rowOf(harness, records.front());
        openFromTable(harness, row);
        QCOMPARE(harness.window.tabs().currentWidget(), &harness.window.editorPanel());
        QCOMPARE(form(harness).record, records.front());
        verifyEditorDrawn(harness);
        const int failing = firstFailingField(form(harness));
        QVERIFY(failing > 0);
        kavro::gui::FieldEdit& box = fieldBox(harness, failing);
        QCOMPARE(QApplication::focusWidget(), &box);
        const QString before = box.text();

        if (typed) {
            QTest::keyClick(&box, Qt::Key_Home);
            QTest::keyClick(&box, '"');
            QCOMPARE(box.text(), QStringLiteral("\"") + before);
            QCOMPARE(form(harness).fields[std::size_t(failing - 1)].text,
                     '"' + before.toStdString());
            verifyEditorDrawn(harness);
            QTest::keyClick(&box, Qt::Key_End);
            QTest::keyClick(&box, '"');
        } else {
            const std::size_t quote = 0;  // allFieldFixes begins with Quote
            QCOMPARE(kavro::shell::allFieldFixes[quote], kavro::shell::FieldFix::Quote);
            QPushButton* fix = harness.window.editorPanel().row(failing - 1).fixes[quote];
            QVERIFY(fix->isVisible());
            QTest::mouseClick(fix, Qt::LeftButton);
        }
        QCOMPARE(box.text(), QStringLiteral("\"%1\"").arg(before));
        QCOMPARE(form(harness).state, RecordEditState::Passes);
        verifyEditorDrawn(harness);
        QCOMPARE(editCell(harness, row),
                 fromShell(wording::editStateLabel(RecordEditState::Passes)));
        // The table's cells follow the edits, its selection staying on the finding opened.
        QCOMPARE(harness.window.findingsPage().table().currentIndex().row(), row);

        const std::string fixed = harness.scratch.file("stock.fixed.csv");
        harness.correctedAnswer = fixed;
        harness.window.panels().saveCorrectedAction->trigger();
        harness.waitForCheckEnd();
        QCOMPARE(harness.proposedCorrectedNames,
                 std::vector<QString>{QString::fromStdString(fixed)});
        QCOMPARE(harness.failures, std::vector<QString>{});
        QCOMPARE(harness.model().result().input, std::filesystem::path(fixed));
        QCOMPARE(harness.model().result().summary.rejected, rejected - 1);
        // The counts, before any advice's.
        QVERIFY(harness.window.summaryLabel().fullText().section(';', 0, 0).endsWith(
            QStringLiteral(" %1 rejected").arg(rejected - 1)));
        const QString gone = QStringLiteral("record %1 on line").arg(records.front());
        QVERIFY(!harness.shownText().contains(gone));
        QVERIFY(harness.shownText().contains(QStringLiteral("record %1 on line").arg(records[1])));
        verifyEditorDrawn(harness);

        // Every other byte as the input has it; the mended record ends CR LF, as the input's do.
        const std::string original = readFile(input).value();
        const std::string line = before.toStdString();
        const std::size_t at = original.find("," + line + ",");
        QVERIFY(at != std::string::npos);
        std::string expected = original;
        expected.replace(at + 1, line.size(), '"' + line + '"');
        QCOMPARE(readFile(fixed).value(), expected);
        QVERIFY(readFile(harness.scratch.file("stock.fixed.changes.csv")).has_value());
    }

    // Typing in a field is one step until the field is left; Undo and Redo take the steps back
    // and forth from the keys, with the focus in the field, or from the editor's buttons, and
    // the field's own history never stands in for the session's.
    void undoAndRedoGoOverTheSessionsSteps_data() {
        QTest::addColumn<QKeySequence>("undo");
        QTest::addColumn<QKeySequence>("redo");
        QTest::newRow("Ctrl+Z, Ctrl+Y")
            << QKeySequence(Qt::CTRL | Qt::Key_Z) << QKeySequence(Qt::CTRL | Qt::Key_Y);
        QTest::newRow("Ctrl+Z, Ctrl+Shift+Z")
            << QKeySequence(Qt::CTRL | Qt::Key_Z) << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        QTest::newRow("buttons") << QKeySequence() << QKeySequence();
    }

    void undoAndRedoGoOverTheSessionsSteps() {
        QFETCH(QKeySequence, undo);
        QFETCH(QKeySequence, redo);
        Harness harness;
        harness.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        harness.check(stockFile(harness));
        harness.waitForCheckEnd();
        openFromTable(harness, rowOf(harness, rejectedRecords(harness).front()));
        const int failing = firstFailingField(form(harness));
        kavro::gui::FieldEdit& box = fieldBox(harness, failing);
        const QString before = box.text();
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClicks(&box, QStringLiteral("XY"));
        QTest::keyClick(&box, Qt::Key_Tab);  // leaves the field: typing again is another step
        QVERIFY(QApplication::focusWidget() != &box);
        QTest::mouseClick(&box, Qt::LeftButton);
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClicks(&box, QStringLiteral("Z"));
        QCOMPARE(box.text(), before + "XYZ");

        const auto press = [&](const QKeySequence& keys, QPushButton* button) {
            if (keys.isEmpty()) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                QTest::keySequence(QApplication::focusWidget(), keys);
            }
        };
        RecordEditorPanel& panel = harness.window.editorPanel();
        const QString steps[] = {before, before + "XY", before + "XYZ"};
        for (int step = 1; step >= 0; --step) {
            box.setFocus();
            press(undo, panel.undoButton);
            QCOMPARE(box.text(), steps[step]);
            QVERIFY(harness.model().editor()->canRedo());
            verifyEditorDrawn(harness);
        }
        QVERIFY(!harness.model().editor()->canUndo());
        QCOMPARE(harness.model().editor()->editedRecordCount(), std::uint64_t(0));
        for (int step = 1; step <= 2; ++step) {
            box.setFocus();
            press(redo, panel.redoButton);
            QCOMPARE(box.text(), steps[step]);
            verifyEditorDrawn(harness);
        }
        QVERIFY(!harness.model().editor()->canRedo());
        QCOMPARE(harness.model().editor()->editedRecordCount(), std::uint64_t(1));
    }

    // F8 from the findings table opens the first rejected record; F8 and Shift+F8, wherever
    // the focus is in the window, go through the rest in the file's order and stop at the ends;
    // Close puts the editor away.
    void f8AndShiftF8GoThroughTheRejectedRecords() {
        Harness harness;
        harness.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        harness.check(stockFile(harness));
        harness.waitForCheckEnd();
        const std::vector<std::uint64_t> records = rejectedRecords(harness);
        QVERIFY(records.size() > 2);
        FindingsPage& page = harness.window.findingsPage();
        harness.window.tabs().setCurrentWidget(&page);
        page.table().setFocus();
        const auto next = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8); };
        const auto previous = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ShiftModifier);
        };

        for (std::size_t index = 0; index < records.size(); ++index) {
            next();
            QCOMPARE(form(harness).record, records[index]);
            QCOMPARE(harness.window.editorPanel().position().text(),
                     fromShell(wording::rejectedPosition(index + 1, records.size())));
            verifyEditorDrawn(harness);
        }
        next();
        QCOMPARE(form(harness).record, records.back());
        for (std::size_t index = records.size() - 1; index-- > 0;) {
            previous();
            QCOMPARE(form(harness).record, records[index]);
            verifyEditorDrawn(harness);
        }
        previous();
        QCOMPARE(form(harness).record, records.front());

        QTest::mouseClick(harness.window.editorPanel().closeButton, Qt::LeftButton);
        QVERIFY(!form(harness).open);
        verifyEditorDrawn(harness);
    }

    // Loading another file while an edit is not saved asks first: No keeps the edit and the
    // file shown, Yes lets it go and checks the other file.
    void editsNotSavedAreAskedAboutBeforeAnotherFileOpens_data() {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // Record 2 has advice on its VIN and StockNumber, before its warning on IsCertified. Each of
    // its rows opens the editor at the row's own field, the open record's other rows too.
    void eachFindingOpensItsRecordAtItsField() {
        Harness harness;
        harness.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        const std::string record2 =
            kavro::testing::makeRecord({{4, "\"1HGCM82613A004352\""}, {18, "true"}});
        harness.check(harness.file("stock.csv", kavro::testing::makeRecord() + "\r\n" + record2));
        harness.waitForCheckEnd();
        const kavro::shell::FindingsTable& findings = harness.model().findings();
        std::set<int> opened;
        for (std::size_t row = 0; row < findings.rowCount(); ++row) {
            const int field = findings.findingAt(row)->fieldNumber;
            openFromTable(harness, int(row));
            QCOMPARE(harness.window.tabs().currentWidget(), &harness.window.editorPanel());
            QCOMPARE(form(harness).record, std::uint64_t{2});
            QCOMPARE(QApplication::focusWidget(), &fieldBox(harness, field));
            opened.insert(field);
        }
        QCOMPARE(opened, (std::set<int>{4, 5, 18}));
    }

    void editsNotSavedAreAskedAboutBeforeAnotherFileOpens() {
        QFETCH(bool, letGo);
        Harness harness;
        harness.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.window));
        const std::string input = stockFile(harness);
        harness.check(input);
        harness.waitForCheckEnd();
        openFromTable(harness, rowOf(harness, rejectedRecords(harness).front()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
        const std::string other = harness.file("other.csv", kavro::testing::makeRecord() + "\r\n");
        harness.answers.push_back(other);
        harness.discardAnswer = letGo;

        harness.menuItem("Load file")->trigger();
        harness.waitForCheckEnd();
        QCOMPARE(harness.discardQuestions,
                 std::vector<QString>{fromShell(wording::discardEditsQuestion(1))});
        QCOMPARE(harness.model().result().input, std::filesystem::path(letGo ? other : input));
        QCOMPARE(harness.model().editor() != nullptr &&
                     harness.model().editor()->editedRecordCount() == 1,
                 !letGo);
        verifyEditorDrawn(harness);
    }
};

QTEST_MAIN(EditorInWindowTest)
#include "editor_in_window_test.moc"
