// The window as a face of its model: in each state it draws what the model says, and the
// things a person at a desk expects of it: Enter in the findings table shows the record and
// leaves the window open, a long path never widens the window past its screen, the findings can
// be copied and exported, a failed Open says why, the hint band reads in a dark palette, and
// the window's places are remembered.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include "findings_page.h"
#include "report_text.h"
#include "window_support.h"
#include "window_widgets.h"
#include "wording.h"

using kavro::gui::fromPath;
using kavro::gui::fromShell;
using kavro::shell::WindowCommand;
using kavro::shell::WindowState;
using kavro::testing::Harness;
using kavro::testing::makeRecord;
using kavro::testing::waitUntil;
namespace wording = kavro::shell::wording;

namespace {

// Records with errors, warnings and a hint: every part of the result shows.
std::string mixedFile() {
    // One valid record after a UTF-8 byte order mark, then 20 rounds of three records each, 61
    // records in all: field 18 set to true, a two-field record that is rejected, and field 16 left
    // empty.
    std::string feed = "\xEF\xBB\xBF" + makeRecord() + "\r\n";
    for (int i = 0; i < 20; ++i) {
        feed += makeRecord({{18, "true"}}) + "\r\n";
        feed += "a,b\r\n";
        feed += makeRecord({{16, ""}}) + "\r\n";
    }
    return feed;
}

// The text as a text box gives it back: each CR LF is one line break there.
QString lines(const std::string& utf8) { return fromShell(utf8).replace("\r\n", "\n"); }

// The label is found by its object name, "sideFile" followed by the side file's id; the result is
// null when no such child exists or it is not an ElidedLabel, which callers check.
const kavro::gui::ElidedLabel* sideFileLabel(const Harness& harness, kavro::SideFile file) {
    const std::string_view id = kavro::sideFileLabel(file);
    return dynamic_cast<const kavro::gui::ElidedLabel*>(harness.window.findChild<QLabel*>(
        QStringLiteral("sideFile") + QString::fromLatin1(id.data(), qsizetype(id.size()))));
}

// Every part that the window draws against what the model says.
void verifyDrawnAsModelSays(const Harness& harness) {
    // Each window part is compared with the model's texts and state, so any state the tests reach
    // can be checked with one call.
    const kavro::shell::WindowModel& model = harness.model();
    const kavro::shell::WindowTexts& texts = model.texts();
    const CKavroSyntaxCheckerGUIDlg& window = harness.window;
    const bool working = model.working();
    QCOMPARE(window.windowTitle(), fromShell(texts.caption));
    // The override cursor is set exactly while the model is working, and removed afterwards.
    QCOMPARE(QApplication::overrideCursor() != nullptr, working);
    QCOMPARE(window.workingLabel().isVisible(), working);
    if (working) QCOMPARE(window.workingLabel().text(), fromShell(texts.working));
    QCOMPARE(window.progressBar().isVisible(), model.progressShown());
    // The bar is drawn at the model's ticks; the share it was drawn at lags behind.
    QVERIFY(window.progressBar().value() <= model.progressValue());
    // Once no work runs, the bar must be back at zero, so the next check starts from an empty bar.
    if (!working) QCOMPARE(window.progressBar().value(), 0);
    QCOMPARE(window.cancelButton().isVisible(), model.progressShown());
    QCOMPARE(window.summaryLabel().isVisible(), !working && !texts.summary.empty());
    QCOMPARE(window.summaryLabel().fullText(), fromShell(texts.summary));
    // The summary may be shortened on screen, but its tooltip always holds the checked file's
    // path.
    QCOMPARE(window.summaryLabel().toolTip(), fromPath(texts.checkedFile));
    QCOMPARE(window.nextStepLabel().isVisible(), !working && !texts.nextStep.empty());
    QCOMPARE(window.nextStepLabel().fullText(), fromShell(texts.nextStep));
    QCOMPARE(window.hintsBox().isVisible(), !working && !texts.hints.empty());
    QCOMPARE(window.hintsLabel().text(), fromShell(texts.hints));
    // isVisibleTo the band checks the button's own visibility, whether or not the band itself
    // shows at the moment.
    QCOMPARE(window.hintsConvertButton().isVisibleTo(&window.hintsBox()), texts.convertBesideHints);
    QCOMPARE(window.sideFilesPanel().isVisible(), !working && !texts.sideFiles.empty());
    for (const kavro::shell::SideFileLine& line : texts.sideFiles) {
        const kavro::gui::ElidedLabel* label = sideFileLabel(harness, line.file);
        QVERIFY(label != nullptr);
        // Each side file's label reads its wording followed by its path, compared with the full
        // text before any shortening.
        QCOMPARE(label->fullText(), fromShell(line.label) + fromPath(line.path));
    }
    // The tabs with the report and the findings appear only in the ShowingResult state.
    QCOMPARE(window.tabs().isVisible(), model.state() == WindowState::ShowingResult);
    QCOMPARE(window.reportEdit().toPlainText(), lines(texts.report));
    // menuItem gives null when the File menu has no item with that text, so each action is checked
    // for null before its enabled state is compared.
    const std::pair<const QAction*, WindowCommand> commands[] = {
        {harness.menuItem("Load file"), WindowCommand::LoadFile},
        {window.recentMenu().menuAction(), WindowCommand::RecentFiles},
        {&window.saveReportAction(), WindowCommand::SaveReport},
        {&window.convertAction(), WindowCommand::ConvertForImport},
        {&window.exportAction(), WindowCommand::ExportFindings},
        {harness.menuItem("Exit"), WindowCommand::Exit}};
    for (const auto& [action, command] : commands) {
        QVERIFY(action != nullptr);
        QVERIFY2(action->isEnabled() == model.enabled(command), qPrintable(action->text()));
    }
    QCOMPARE(window.cancelButton().isEnabled(), model.enabled(WindowCommand::Cancel));
    const QList<QAction*> recent = window.recentMenu().actions();
    // An empty recent list still shows one item, the disabled no-recent-files wording, instead of
    // an empty menu.
    if (model.recentFiles().empty()) {
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent.front()->text(), fromShell(wording::noRecentFiles));
        QVERIFY(!recent.front()->isEnabled());
    } else {
        QCOMPARE(recent.size(), int(model.recentFiles().size()));
        for (int item = 0; item < recent.size(); ++item) {
            // Each recent item carries its full path text as its tooltip, in the model's order.
            QCOMPARE(recent[item]->toolTip(),
                     kavro::gui::fromPathText(model.recentFiles()[std::size_t(item)]));
        }
    }
    const kavro::shell::FindingsTable& findings = model.findings();
    const FindingsPage& page = window.findingsPage();
    QCOMPARE(page.table().model()->rowCount(), int(findings.rowCount()));
    QCOMPARE(page.countLabel().fullText(), fromShell(findings.countLine()));
    QCOMPARE(page.severityFilter().count(), int(findings.severityChoices().size()));
    QCOMPARE(page.kindFilter().count(), int(findings.kindChoices().size()));
    // The header's sort indicator is -1 when the model has no sort column, and otherwise shows the
    // model's column and direction.
    const std::optional<kavro::shell::FindingColumn> sorted = findings.sortColumn();
    QCOMPARE(page.table().horizontalHeader()->sortIndicatorSection(), sorted ? int(*sorted) : -1);
    if (sorted) {
        QCOMPARE(page.table().horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder,
                 findings.sortDescending());
    }
}

// The cell's display text, as a person reads it in the table.
QString cell(const QTableView& table, int row, kavro::shell::FindingColumn column) {
    return table.model()->index(row, int(column)).data().toString();
}

// A path of about `length` characters: folders of 60 characters each, then the file.
std::string longPath(Harness& harness, std::size_t length) {
    std::filesystem::path folder = harness.scratch.path();
    while (folder.string().size() + 70 < length) folder /= std::string(60, 'd');
    std::filesystem::create_directories(folder);
    // With length 300 the loop stops at a folder of at least 230 characters; the name gets 300
    // minus that minus 5 letters, and the separator plus ".csv" make up the 5, giving exactly 300.
    const std::string name = std::string(length - folder.string().size() - 5, 'n') + ".csv";
    return (folder / name).string();
}

QPalette darkPalette() {
    // The base colour derives the other roles, while the tooltip colours are set apart from it, so
    // the band's colours can only have come from the tooltip roles.
    QPalette palette(QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x40));
    palette.setColor(QPalette::ToolTipText, QColor(0xF0, 0xF0, 0xE0));
    return palette;
}

}  // namespace

class WindowViewTest : public QObject {
    Q_OBJECT

  public:
    // Runs before the QApplication exists, so Qt and QSettings take this process's own folders.
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:
    // Clears the stored settings before each test, so recent files and window places left by the
    // previous test never reach the next one.
    void init() {
        QSettings(CKavroSyntaxCheckerGUIDlg::settingsOrganisation,
                  CKavroSyntaxCheckerGUIDlg::settingsApplication)
            .clear();
    }

    // Before a file, while a check runs, with its result, after a cancel, and after a second
    // check from the recent files in the order chosen before.
    void windowDrawsWhatTheModelSays() {
        // Held checks: the gate is not released, so a started check stops at its first progress
        // report until the test releases it.
        Harness harness({"kavro-syntax-checker-gui"}, Harness::Checks::held);
        harness.window.OnInitDialog();  // the chooser is cancelled
        verifyDrawnAsModelSays(harness);

        const std::string path = harness.file("stock.csv", mixedFile());
        // startHeld returns only once the check waits at the gate, so the Working state is drawn
        // with the check certainly running.
        harness.startHeld([&] { harness.check(path); });
        QCOMPARE(harness.model().state(), WindowState::Working);
        verifyDrawnAsModelSays(harness);
        // The progress bar shows some time after the state changes, so the window is drawn once
        // more when it appears.
        waitUntil([&] { return harness.model().progressShown(); });
        verifyDrawnAsModelSays(harness);
        harness.gate.release();
        harness.waitForCheckEnd();
        QCOMPARE(harness.model().state(), WindowState::ShowingResult);
        // The mixed file yields side files and hints, so those parts of the window are drawn and
        // checked too.
        QVERIFY(!harness.model().texts().sideFiles.empty());
        QVERIFY(!harness.model().texts().hints.empty());
        verifyDrawnAsModelSays(harness);

        // 4 << 20 is 4,194,304 bytes, about 838,000 two-field records; the click below comes while
        // the check is still held at the gate.
        kavro::testing::writeFile(path, kavro::testing::twoFieldRecords(4 << 20));
        harness.startHeld([&] { harness.check(path); });
        harness.window.cancelButton().click();
        // Releasing only after the click makes the cancel arrive while the check is still running.
        harness.gate.release();
        harness.waitForCheckEnd();
        verifyDrawnAsModelSays(harness);

        // The order chosen stays for the next check, and its header says so.
        harness.window.findingsPage().table().sortByColumn(1, Qt::DescendingOrder);
        // The first recent item starts the second check; the sort chosen just before must still
        // show in the header afterwards.
        harness.window.recentMenu().actions().at(0)->trigger();
        harness.waitForCheckEnd();
        verifyDrawnAsModelSays(harness);
    }

    // Enter shows the record of the finding with the focus and leaves the window open, from
    // the keyboard as from the context menu's Show record.
    void enterInTheFindingsTableShowsTheRecord_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("return") << "return";
        QTest::newRow("keypad enter") << "keypad enter";
        QTest::newRow("show record") << "show record";
    }

    void enterInTheFindingsTableShowsTheRecord() {
        QFETCH(QString, how);
        Harness harness;
        harness.window.show();
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        FindingsPage& page = harness.window.findingsPage();
        harness.window.tabs().setCurrentWidget(&page);
        QTableView& table = page.table();
        table.setFocus();
        const kavro::shell::FindingsTable& findings = harness.model().findings();
        // The loop assumes at least one finding is about a record; the cursor is then moved there
        // with Down keys, as a user would.
        int row = 0;  // the first finding about a record, not about the whole file
        while (findings.recordPane(std::size_t(row)).wholeFile) ++row;
        table.setCurrentIndex(table.model()->index(0, 0));
        for (int step = 0; step < row; ++step) QTest::keyClick(&table, Qt::Key_Down);
        QCOMPARE(table.currentIndex().row(), row);
        // Clearing first proves that the record text shown afterwards comes from this Enter or
        // action.
        page.recordText().clear();

        if (how == "return") QTest::keyClick(&table, Qt::Key_Return);
        if (how == "keypad enter") QTest::keyClick(&table, Qt::Key_Enter, Qt::KeypadModifier);
        if (how == "show record") page.showRecordAction().trigger();

        // The Enter press is taken by the table, and the window must still be shown after it.
        QVERIFY(harness.window.isVisible());
        const kavro::shell::RecordPane pane = findings.recordPane(std::size_t(row));
        QCOMPARE(page.recordText().toPlainText(), lines(pane.rawText));
        QCOMPARE(page.recordFields().rowCount(), int(pane.fields.size()));
        QVERIFY(!pane.fields.empty());
        for (int line = 0; line < page.recordFields().rowCount(); ++line) {
            const kavro::shell::RecordFieldLine& field = pane.fields[std::size_t(line)];
            // Column 2 holds the field's value; column 1 is bold exactly for the marked fields.
            QCOMPARE(page.recordFields().item(line, 2)->text(), fromShell(field.value));
            QCOMPARE(page.recordFields().item(line, 1)->font().bold(), field.marked);
        }
        // A non-zero second pane of the splitter means the record pane is open and not collapsed.
        QVERIFY(page.splitter().sizes().at(1) > 0);
    }

    // Where the check read a record no further, the field's value is the rest of the line, set
    // apart from the values of whole fields.
    void aFieldReadNoFurtherIsSetApart() {
        Harness harness;
        // Field 19 is a quoted value followed by a stray x, so the check reads that record no
        // further than this field.
        harness.check(harness.file("stock.csv", makeRecord({{19, "\"abc\"x"}}) + "\r\n"));
        harness.waitForCheckEnd();
        FindingsPage& page = harness.window.findingsPage();
        const kavro::shell::FindingsTable& findings = harness.model().findings();
        int row = 0;
        // Unlike the test above, this loop is bounded by the row count.
        while (row < int(findings.rowCount()) && findings.recordPane(std::size_t(row)).wholeFile) {
            ++row;
        }
        // Setting the current row alone fills the record pane; no Enter is needed here.
        page.table().setCurrentIndex(page.table().model()->index(row, 0));
        const kavro::shell::RecordPane pane = findings.recordPane(std::size_t(row));
        int setApart = 0;
        QCOMPARE(page.recordFields().rowCount(), int(pane.fields.size()));
        for (int line = 0; line < page.recordFields().rowCount(); ++line) {
            const bool restOfLine = pane.fields[std::size_t(line)].restOfLine;
            QCOMPARE(page.recordFields().item(line, 2)->font().italic(), restOfLine);
            setApart += restOfLine ? 1 : 0;
        }
        // Only the one field read no further is italic; every whole field stays upright.
        QCOMPARE(setApart, 1);
    }

    // A 300-character path: the labels shorten it in the middle, the tooltips hold it whole,
    // and the window, its Open and Show folder buttons within it, stays inside the screen.
    void longPathDoesNotWidenTheWindow() {
        Harness harness;
        const std::string path = longPath(harness, 300);
        QCOMPARE(path.size(), std::size_t{300});
        kavro::testing::writeFile(path, mixedFile());
        harness.window.show();
        harness.check(path);
        harness.waitForCheckEnd();
        // Lets the layout settle after the result is drawn, before the geometry is measured.
        QCoreApplication::processEvents();

        const QRect screen = harness.window.screen()->availableGeometry();
        // The frame, title bar included, must fit the screen's available width, and so must the
        // minimum sizes.
        QVERIFY2(harness.window.frameGeometry().width() <= screen.width(),
                 qPrintable(QString::number(harness.window.frameGeometry().width())));
        QVERIFY(harness.window.minimumSizeHint().width() <= screen.width());
        QVERIFY(harness.window.minimumWidth() <= screen.width());
        for (const kavro::SideFile file : kavro::allSideFiles) {
            const std::string_view id = kavro::sideFileLabel(file);
            const QString name = QString::fromLatin1(id.data(), qsizetype(id.size()));
            for (const QString& button : {"open" + name, "showFolder" + name}) {
                const auto* shown = harness.window.findChild<QPushButton*>(button);
                QVERIFY2(shown != nullptr, qPrintable(button));
                // Each button's rectangle in window coordinates must lie wholly inside the window,
                // so none is pushed off its right edge.
                const QRect place(shown->mapTo(&harness.window, QPoint(0, 0)), shown->size());
                QVERIFY2(harness.window.rect().contains(place), qPrintable(button));
            }
            const kavro::gui::ElidedLabel* label = sideFileLabel(harness, file);
            // The tooltip holds the side file's whole path, the checked path followed by a dot,
            // the side file's id and ".txt".
            QCOMPARE(label->toolTip(),
                     QString::fromStdString(path + "." + std::string(id) + ".txt"));
            // An ellipsis in the shown text proves the label was shortened.
            QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
        }
        QCOMPARE(harness.window.summaryLabel().toolTip(), QString::fromStdString(path));
    }

    // Ctrl+C copies the selected rows as the table's copy text has them; Copy record the
    // record's bytes.
    void findingsAreCopied() {
        Harness harness;
        harness.window.show();
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        FindingsPage& page = harness.window.findingsPage();
        harness.window.tabs().setCurrentWidget(&page);
        QTableView& table = page.table();
        const kavro::shell::FindingsTable& findings = harness.model().findings();
        QVERIFY(findings.rowCount() > 5);
        // Rows 4 and 1 are selected in that order with row 4 current; the copy text is expected
        // for rows 1 and 4, so it follows the table's order and not the order of selection.
        table.selectionModel()->select(table.model()->index(4, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table.selectionModel()->select(table.model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table.selectionModel()->setCurrentIndex(table.model()->index(4, 0),
                                                QItemSelectionModel::NoUpdate);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), fromShell(findings.copyText({1, 4})));
        // Two rows give at least two line breaks in the copied text.
        QVERIFY(QGuiApplication::clipboard()->text().count('\n') >= 2);

        // Copy record works on the current row, 4, and not on the whole selection.
        page.copyRecordAction().trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), fromShell(findings.recordCopyText(4)));
        QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    }

    // The severity filter's choices are spelled as the Severity cells of the rows they keep;
    // the Message column takes the rest of the width, with the whole message in its tooltip.
    void filterAndTableSpellSeverityAlike() {
        Harness harness;
        harness.window.show();
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        FindingsPage& page = harness.window.findingsPage();
        harness.window.tabs().setCurrentWidget(&page);
        const QTableView& table = page.table();
        using kavro::shell::FindingColumn;
        // The Message column is last and stretches, so it takes whatever width the other columns
        // leave.
        QVERIFY(table.horizontalHeader()->stretchLastSection());
        QCOMPARE(table.model()->columnCount() - 1, int(FindingColumn::Message));
        const QModelIndex message = table.model()->index(0, int(FindingColumn::Message));
        QCOMPARE(message.data(Qt::ToolTipRole).toString(),
                 fromShell(harness.model().findings().tooltip(0, FindingColumn::Message)));
        QVERIFY(!message.data(Qt::ToolTipRole).toString().isEmpty());

        int kept = 0;
        // Index 0 is the unfiltered choice and is skipped; each other choice must keep only rows
        // spelled as that choice.
        for (int choice = 1; choice < page.severityFilter().count(); ++choice) {
            page.severityFilter().setCurrentIndex(choice);
            const QString spelled = page.severityFilter().currentText();
            for (int row = 0; row < table.model()->rowCount(); ++row, ++kept) {
                QCOMPARE(cell(table, row, FindingColumn::Severity), spelled);
            }
        }
        QVERIFY(kept > 0);
        page.severityFilter().setCurrentIndex(0);
        // The rows kept across all choices add up to every row, so each finding falls under
        // exactly one severity choice.
        QCOMPARE(kept, table.model()->rowCount());
    }

    // File > Export findings asks whether to keep to the filter only when one is set, and
    // writes what the table writes for that answer.
    void exportFollowsTheFilter_data() {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("onlyShown");
        QTest::newRow("no filter") << false << false;
        QTest::newRow("filtered, all of them") << true << false;
        QTest::newRow("filtered, only the shown") << true << true;
    }

    void exportFollowsTheFilter() {
        QFETCH(bool, filtered);
        QFETCH(bool, onlyShown);
        Harness harness;
        harness.window.show();
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        FindingsPage& page = harness.window.findingsPage();
        // Index 1 is a severity choice, so the table now shows only part of the findings.
        if (filtered) page.severityFilter().setCurrentIndex(1);
        harness.onlyShownAnswer = onlyShown;
        harness.exportAnswer = harness.scratch.file("findings.csv");
        QVERIFY(harness.window.exportAction().isEnabled());
        harness.window.exportAction().trigger();

        // The only-shown question comes only when a filter is set; the save chooser is asked once
        // either way.
        QCOMPARE(harness.onlyShownAsked, filtered ? 1 : 0);
        QCOMPARE(harness.proposedExportNames.size(), std::size_t{1});
        const std::string expected = harness.scratch.file("expected.csv");
        std::string reason;
        // The model writes the expected file with the same answer, so the window's export must
        // match it byte for byte.
        QVERIFY(harness.model().findings().exportCsv(expected, onlyShown, reason));
        const std::optional<std::string> written = kavro::testing::readFile(*harness.exportAnswer);
        QVERIFY(written.has_value());
        QCOMPARE(*written, kavro::testing::readFile(expected).value());
        // The exported file begins with a UTF-8 byte order mark.
        QVERIFY(written->rfind("\xEF\xBB\xBF", 0) == 0);
        QVERIFY(harness.failures.empty());
    }

    void cancellingTheExportWritesNothing() {
        Harness harness;
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        harness.window.findingsPage().severityFilter().setCurrentIndex(1);
        harness.exportAnswer = harness.scratch.file("findings.csv");
        // An empty answer cancels the only-shown question.
        harness.onlyShownAnswer.reset();  // the question is cancelled
        harness.window.exportAction().trigger();
        // The save chooser was never asked, so the question comes before the file name, and
        // cancelling it ends the export.
        QVERIFY(harness.proposedExportNames.empty());
        QVERIFY(!std::filesystem::exists(*harness.exportAnswer));
    }

    // Open and Show folder say why they failed, in a message box with the file's name.
    void failedOpenSaysWhy_data() {
        QTest::addColumn<bool>("fileGone");
        QTest::addColumn<bool>("folder");
        QTest::newRow("no program for the file") << false << false;
        QTest::newRow("the file is gone") << true << false;
        QTest::newRow("no program for the folder") << false << true;
    }

    void failedOpenSaysWhy() {
        QFETCH(bool, fileGone);
        QFETCH(bool, folder);
        Harness harness;
        const std::string path = harness.file("stock.csv", mixedFile());
        harness.check(path);
        harness.waitForCheckEnd();
        const std::string errorFile = path + ".ERROR.txt";
        // With the side file removed, the Open fails before the desktop is asked.
        if (fileGone) std::filesystem::remove(errorFile);
        // The desktop answers that it cannot open the file or folder.
        harness.desktopOpens = false;
        harness.openedUrls.clear();
        harness.model().openSideFileChosen(kavro::SideFile::Error, folder);

        // Show folder targets the folder that holds the checked file, here the scratch folder;
        // Open targets the error side file itself.
        const std::filesystem::path target =
            folder ? harness.scratch.path() : std::filesystem::path(errorFile);
        // A missing file reports the no-such-file message; a refusal by the desktop gives no
        // reason of its own, so the general wording is used.
        const std::string reason =
            fileGone ? std::make_error_code(std::errc::no_such_file_or_directory).message()
                     : std::string(wording::noReasonGiven);
        QCOMPARE(
            harness.failures,
            std::vector<QString>{fromShell(wording::sideFileNotOpened(target, folder, reason))});
        QVERIFY(harness.failures.front().contains(fromPath(target)));
        // A file that is gone is never handed to the desktop; otherwise exactly one URL was handed
        // over.
        QCOMPARE(harness.openedUrls.size(), std::size_t(fileGone ? 0 : 1));
    }

    // The hint band takes the palette's tooltip colours, also when the palette changes while
    // the window is open.
    void hintBandFollowsThePalette() {
        // Kept so the palette can be restored and the band's reaction to the change checked.
        const QPalette original = QApplication::palette();
        QApplication::setPalette(darkPalette());
        Harness harness;
        harness.window.show();
        harness.check(harness.file("stock.csv", mixedFile()));
        harness.waitForCheckEnd();
        const QWidget& band = harness.window.hintsBox();
        QVERIFY(band.isVisible());
        // Without autoFillBackground the band's Window colour would not be painted.
        QVERIFY(band.autoFillBackground());
        QCOMPARE(band.palette().color(QPalette::Window),
                 darkPalette().color(QPalette::ToolTipBase));
        QCOMPARE(harness.window.hintsLabel().palette().color(QPalette::WindowText),
                 darkPalette().color(QPalette::ToolTipText));

        QApplication::setPalette(original);
        // Delivers the palette change to the open window before its colours are read again.
        QCoreApplication::processEvents();
        QCOMPARE(band.palette().color(QPalette::Window), original.color(QPalette::ToolTipBase));
        QCOMPARE(harness.window.hintsLabel().palette().color(QPalette::WindowText),
                 original.color(QPalette::ToolTipText));
    }

    // The size, the place and the findings table's share, as the window was closed.
    void placesAreRemembered() {
        const QSize size(620, 470);
        QList<int> shares;
        {
            Harness harness;
            harness.window.show();
            harness.window.resize(size);
            harness.window.move(20, 30);
            QSplitter& splitter = harness.window.findingsPage().splitter();
            splitter.setSizes({300, 100});
            // Read back instead of reusing 300 and 100, since the splitter may adjust the sizes it
            // is given.
            shares = splitter.sizes();
            // Exit closes the window, which stores its size, place and splitter shares in the
            // settings.
            harness.menuItem("Exit")->trigger();
            QVERIFY(!harness.window.isVisible());
        }
        // The first window is gone at the end of the block; init cleared the settings only before
        // the test, so this window reads what the first one stored.
        Harness later;
        later.window.show();
        // Only the size and the splitter shares are compared here.
        QCOMPARE(later.window.size(), size);
        QCOMPARE(later.window.findingsPage().splitter().sizes(), shares);
    }
};

// QTEST_MAIN creates the QApplication that the widgets under test need.
QTEST_MAIN(WindowViewTest)
#include "window_view_test.moc"
