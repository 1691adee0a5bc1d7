// The main window driven as the user drives it: start-up with and without a file, Load file,
// drops, and what the window shows during and after a check. The file-open dialog is replaced
// by a chooser that answers from a list; the check is the engine's behind a gate that holds it
// at its progress reports when a test needs to see it midway.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <filesystem>

#include "report_text.h"
#include "window_support.h"
#include "window_widgets.h"

using kavro::testing::Harness;
using kavro::testing::makeRecord;
using kavro::testing::waitUntil;
using kavro::testing::writeFile;

namespace {

// The window's plain caption; every state check compares the title with this or with the busy
// caption, so a change to the window's title must be made here too.
const QString caption = QStringLiteral("Kavro Syntax Checker GUI");
// Caption while a check runs; verifyWorkingState expects it together with the wait cursor.
const QString busyCaption = QStringLiteral("Kavro Syntax Checker GUI (Busy)");
// QCOMPARE matches the whole report box against this, so it must equal the window's sentence
// character for character, with nothing before or after it.
const QString successSentence =
    QStringLiteral("The input file has succesfully passed the syntax checks.");
// The trailer as the report box gives it back: each CR LF is one line break there.
const QString trailer = QStringLiteral("\nFor more information check:\nhttps://" KAVRO_GUIDE_HOST
                                       "/docs/KavroDataImportGuide.pdf\n");

// The state after start-up when no report has been shown yet.
void verifyEmptyState(const Harness& harness) {
    // The plain caption and no override cursor show that no check is running and none left its
    // busy state behind.
    QCOMPARE(harness.window.windowTitle(), caption);
    // Both harness visibility helpers must be false: nothing has been displayed yet.
    QVERIFY(!harness.reportShown());
    QVERIFY(!harness.labelShown());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// Only "Working ..." is shown, under the busy caption and the wait cursor.
void verifyWorkingState(const Harness& harness) {
    // The window must already be visible, so a check started from the command line runs over a
    // shown window rather than before it.
    QVERIFY(harness.window.isVisible());
    QCOMPARE(harness.window.windowTitle(), busyCaption);
    QVERIFY(harness.window.workingLabel().isVisible());
    QVERIFY(!harness.window.reportEdit().isVisible());
    // The report box must be emptied as well as hidden, so an earlier report never shows through;
    // the second round of windowWhileChecking depends on this.
    QVERIFY(harness.window.reportEdit().toPlainText().isEmpty());
    QVERIFY(!harness.window.summaryLabel().isVisible());
    QVERIFY(!harness.window.hintsBox().isVisible());
    QVERIFY(!harness.window.sideFilesPanel().isVisible());
    // overrideCursor gives the top of the application's override stack, or null when none is set;
    // here the wait cursor must be the one in effect.
    const QCursor* cursor = QApplication::overrideCursor();
    QVERIFY(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
}

// The state after a finished check: plain caption, report visible, cursor restored, the report tab
// current and holding the focus, and no text selected in it.
void verifyShowingReport(const Harness& harness) {
    QCOMPARE(harness.window.windowTitle(), caption);
    QVERIFY(harness.reportShown());
    QVERIFY(!harness.labelShown());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(harness.window.tabs().currentWidget(), &harness.window.reportEdit());
    QCOMPARE(harness.window.focusWidget(), &harness.window.reportEdit());
    QVERIFY(!harness.window.reportEdit().textCursor().hasSelection());
}

// One record of only two fields ending in CR LF; the engine rejects it with "Not enough Fields in
// this record. Got 2", and the tests use it as their standard failing input.
const std::string twoFields = "a,b\r\n";

// Drag data carrying one local file URL, as a file manager sends it; the caller owns it and must
// keep it alive through the whole drag, because the events only point at it.
std::unique_ptr<QMimeData> fileDrag(const std::string& path) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return mime;
}

// Sends a drag that enters `target` and is dropped there; returns whether the drop was taken.
bool dragAndDrop(QWidget& target, const QMimeData& mime) {
    // The events are delivered synchronously with sendEvent and are not simulated with the mouse,
    // so no real drag loop or window system takes part.
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // A refused enter ends the drag before any drop is sent, as in Qt, where a widget gets a drop
    // only after accepting the enter.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    // Copy and move are both offered and the window must choose copy; a drop accepted as a move
    // counts as refused here.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Separators have empty text, so they come back as "" entries; menusHoldTheirCommands_data lists
// them in those places.
QStringList menuTexts(const QMenu& menu) {
    QStringList items;
    for (const QAction* item : menu.actions()) items << item->text();
    return items;
}

}  // namespace

// Qt Test runs each private slot as a test and calls init before each one; a slot ending in _data
// feeds rows to the test of the same name, which reads them with QFETCH.
class MainWindowTest : public QObject {
    Q_OBJECT

  public:
    // Qt Test calls initMain before QTEST_MAIN constructs the QApplication, so this setup is in
    // place before any window exists.
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:
    // The stored settings are wiped before every test so that recent files from one test never
    // reach the next; recentFilesAreKeptAndChecked relies on starting from an empty list.
    void init() {
        QSettings(CKavroSyntaxCheckerGUIDlg::settingsOrganisation,
                  CKavroSyntaxCheckerGUIDlg::settingsApplication)
            .clear();
    }

    // Shown at once in the Working state (not, as before, only with the finished report);
    // a relative name is handed to the engine as it was given.
    void startedWithFileShowsTheWindowWorkingAtOnce() {
        // Held checks stop at the engine's progress reports until gate.release(), which lets the
        // test inspect the window midway.
        Harness harness({"kavro-syntax-checker-gui", "stock.csv"}, Harness::Checks::held);
        harness.file("stock.csv", twoFields);
        // The working directory is switched to the scratch folder so that the relative "stock.csv"
        // resolves, and it is restored once the check has ended.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(harness.scratch.path().string())));
        // The first verification runs inside the action, straight after OnInitDialog returns, so
        // the working state must already be up then; the second runs after startHeld returns,
        // while the gate still holds the engine.
        harness.startHeld([&] {
            harness.window.OnInitDialog();
            // With a file on the command line, the chooser is never called.
            QCOMPARE(harness.chooserCalls, 0);
            verifyWorkingState(harness);
        });
        verifyWorkingState(harness);
        harness.gate.release();
        harness.waitForCheckEnd();
        QDir::setCurrent(previous);

        // The path reaches the engine exactly as given, still relative, and not made absolute.
        QCOMPARE(harness.checkedPaths, std::vector<std::string>{"stock.csv"});
        QVERIFY(harness.shownText().contains("Not enough Fields in this record. Got 2"));
        verifyShowingReport(harness);
        QVERIFY(!harness.window.windowIcon().isNull());
    }

    void startedWithoutFileAsksAtOnceOverTheWindow() {
        Harness harness;
        // No answers are queued, so the chooser that OnInitDialog opens is cancelled.
        harness.window.OnInitDialog();

        QCOMPARE(harness.chooserCalls, 1);
        // The harness records both flags at the moment the chooser is called: the window was
        // already up, with its controls hidden, when it asked.
        QVERIFY(harness.windowVisibleWhenAsked);
        QVERIFY(harness.controlsHiddenWhenAsked);
        QVERIFY(!harness.checkRunning());
        QVERIFY(harness.window.isVisible());
        verifyEmptyState(harness);
    }

    void startedWithoutFileChecksTheChosenOne() {
        Harness harness;
        const std::string path = harness.file("stock.csv", twoFields);
        // The one queued answer is what the chooser returns from OnInitDialog.
        harness.answers = {path};
        harness.window.OnInitDialog();
        harness.waitForCheckEnd();

        QCOMPARE(harness.checkedPaths, std::vector<std::string>{path});
        verifyShowingReport(harness);
    }

    void optionTurnsFileRequestIntoAnother_data() {
        // Each option stops the next argument from being taken as a file to check, so the window
        // asks with the chooser instead.
        QTest::addColumn<QString>("option");
        for (const char* option : {"-p", "-P", "-pt", "-dde", "-regserver", "-unregserver"})
            QTest::newRow(option) << option;
    }

    void optionTurnsFileRequestIntoAnother() {
        QFETCH(QString, option);
        Harness harness({"kavro-syntax-checker-gui", option.toStdString(), "stock.csv"});
        const std::string path = harness.file("stock.csv", twoFields);
        harness.window.OnInitDialog();

        QCOMPARE(harness.chooserCalls, 1);
        QVERIFY(harness.windowVisibleWhenAsked);
        QVERIFY(!harness.checkRunning());
        // No error side file appears next to stock.csv, which shows that the engine never ran on
        // it.
        QVERIFY(!std::filesystem::exists(path + ".ERROR.txt"));
        verifyEmptyState(harness);
    }

    // Only "Working ..." is visible while the engine runs, even over an earlier report.
    void windowWhileChecking() {
        Harness harness({"kavro-syntax-checker-gui"}, Harness::Checks::held);
        harness.window.show();
        const std::string path = harness.file("stock.csv", twoFields);
        // One answer is used by each Load file, so both rounds check the same file and the second
        // starts over the first one's report.
        harness.answers = {path, path};
        for (int check = 1; check <= 2; ++check) {
            harness.startHeld([&] { harness.menuItem("Load file")->trigger(); });
            verifyWorkingState(harness);
            harness.gate.release();
            harness.waitForCheckEnd();
            verifyShowingReport(harness);
        }
    }

    void emptyReportShowsTheSuccessSentenceAlone_data() {
        // Each input holds no data fields, so the engine finds nothing to report.
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("only an empty line") << QByteArray("\r\n");
        QTest::newRow("only separators") << QByteArray(",,,\r\n");
    }

    void emptyReportShowsTheSuccessSentenceAlone() {
        QFETCH(QByteArray, input);
        Harness harness;
        harness.answers = {harness.file("stock.csv", input.toStdString())};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();
        // The comparison is exact: an empty report gets only the success sentence, with no guide
        // trailer after it.
        QCOMPARE(harness.shownText(), successSentence);
        verifyShowingReport(harness);
    }

    void reportEndsWithTheGuideTrailer() {
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();

        const QString shown = harness.shownText();
        // The first line names the record and line of the first finding; here both are 1.
        QVERIFY2(shown.startsWith("There is an error in record 1 on line 1\n"), qPrintable(shown));
        QVERIFY2(shown.endsWith(trailer), qPrintable(shown));
        // Counting the trailer proves it is appended once, and endsWith proves it comes last.
        QCOMPARE(shown.count(trailer), 1);
        // This one-finding report carries no text about further lines.
        QVERIFY(!shown.contains("more lines"));
    }

    void secondLoadReplacesTheReport() {
        Harness harness;
        // The first answer fails and the second, an empty file, passes, so the second report must
        // replace the first one entirely.
        harness.answers = {harness.file("bad.csv", twoFields), harness.file("good.csv", "")};
        harness.menuItem("Load file")->trigger();
        harness.waitForCheckEnd();
        QVERIFY(harness.shownText().contains("Not enough Fields"));
        harness.menuItem("Load file")->trigger();
        harness.waitForCheckEnd();
        QCOMPARE(harness.shownText(), successSentence);
    }

    void cancellingTheChooserKeepsTheReport() {
        Harness harness;
        // std::nullopt stands for the chooser being cancelled on the second call.
        harness.answers = {harness.file("stock.csv", twoFields), std::nullopt};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();
        const QString report = harness.shownText();
        harness.model().loadFileChosen();

        // The chooser was asked twice, yet only one check ran and the first report stays as it
        // was.
        QCOMPARE(harness.chooserCalls, 2);
        QVERIFY(!harness.checkRunning());
        QCOMPARE(harness.checkedPaths.size(), std::size_t{1});
        QCOMPARE(harness.shownText(), report);
        verifyShowingReport(harness);
    }

    // The engine echoes the field's bytes; the box shows them as the file meant them.
    void bytesAboveAsciiShownWithoutLoss_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        // The same two characters as Windows-1252 bytes and as UTF-8 bytes must look alike, and
        // bytes that code page leaves undefined must come through as code points of the same
        // value, neither dropped nor replaced.
        QTest::newRow("windows-1252")
            << QByteArray("Caf\xE9\x80") << QStringLiteral("Caf\u00E9\u20AC");
        QTest::newRow("utf-8") << QByteArray("Caf\xC3\xA9\xE2\x82\xAC")
                               << QStringLiteral("Caf\u00E9\u20AC");
        QTest::newRow("undefined in windows-1252")
            << QByteArray("Caf\x81\x9D") << QStringLiteral("Caf\u0081\u009D");
    }

    void bytesAboveAsciiShownWithoutLoss() {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        Harness harness;
        // A single record whose field 1 holds the raw bytes, ending in CR LF.
        harness.answers = {
            harness.file("stock.csv", makeRecord({{1, value.toStdString()}}) + "\r\n")};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();

        const QString text = harness.shownText();
        // The finding echoes the field after "Containing: "; the expected text ends the line
        // there, so nothing may trail the value.
        QVERIFY2(text.contains("Containing: " + shown + "\n"), qPrintable(text));
        // U+FFFD anywhere would mean some byte failed to convert.
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }

    void droppedFileIsCheckedLikeALoadedOne_data() {
        QTest::addColumn<bool>("ontoReport");
        QTest::newRow("onto the empty window") << false;
        QTest::newRow("onto the report box") << true;
    }

    void droppedFileIsCheckedLikeALoadedOne() {
        QFETCH(bool, ontoReport);
        Harness harness;
        harness.window.show();
        const std::string first = harness.file("first.csv", twoFields);
        const std::string second = harness.file("second.csv", "");
        // In the report row, a first check puts a report up, and the drop then goes to the report
        // box's viewport, the widget of a scroll area that receives drag events.
        QWidget* target = &harness.window;
        if (ontoReport) {
            harness.answers = {first};
            harness.model().loadFileChosen();
            harness.waitForCheckEnd();
            target = harness.window.reportEdit().viewport();
        }

        // The temporary drag data lives until the end of this full expression, so it outlasts both
        // events sent by dragAndDrop.
        QVERIFY(dragAndDrop(*target, *fileDrag(second)));
        // The check of an empty file may be over before its start could be seen.
        QTRY_COMPARE_WITH_TIMEOUT(harness.shownText(), successSentence, 120000);
        harness.waitForCheckEnd();
        // In the report row, checkedPaths holds first and then second, so only its last entry is
        // compared.
        QCOMPARE(harness.checkedPaths.back(), second);
        verifyShowingReport(harness);
    }

    void dropWithoutLocalFileIsRefused() {
        Harness harness;
        harness.window.show();
        // Plain text, and then a URL that is not a local file, must both be refused at the enter.
        QMimeData text;
        text.setText("stock.csv");
        QVERIFY(!dragAndDrop(harness.window, text));
        QMimeData web;
        web.setUrls({QUrl("https://example.com/stock.csv")});
        QVERIFY(!dragAndDrop(harness.window, web));
        // Any queued start would run here, before the assertions that nothing started.
        QCoreApplication::processEvents();
        QVERIFY(!harness.checkRunning());
        QVERIFY(harness.checkedPaths.empty());
        verifyEmptyState(harness);
    }

    // Another file cannot be started while one is checked: not by Load file, a recent file or
    // a drop.
    void otherChecksRefusedWhileOneRuns() {
        Harness harness;
        harness.window.show();
        const std::string first = harness.file("first.csv", twoFields);
        const std::string second = harness.file("second.csv", "");
        harness.answers = {first, second};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();
        // The second answer starts a check that the gate holds, leaving the window busy for the
        // assertions below.
        harness.startHeld([&] { harness.model().loadFileChosen(); });

        // Load file, the recent files submenu and Save report are all disabled during the check.
        QVERIFY(!harness.menuItem("Load file")->isEnabled());
        QVERIFY(!harness.window.recentMenu().menuAction()->isEnabled());
        QVERIFY(!harness.window.saveReportAction().isEnabled());
        // An answer is queued so that a chooser call would have a file to return; chooserCalls
        // staying at 2 shows that Load file opened no dialog.
        harness.answers = {first};
        harness.model().loadFileChosen();
        QCOMPARE(harness.chooserCalls, 2);
        // Starting first directly through the harness must also be refused, since checkedPaths
        // ends with only two entries.
        harness.check(first);
        QVERIFY(!dragAndDrop(harness.window, *fileDrag(first)));

        harness.gate.release();
        harness.waitForCheckEnd();
        // Only the first finished check and the held one appear; the refused attempts added
        // nothing.
        QCOMPARE(harness.checkedPaths, (std::vector<std::string>{first, second}));
        QCOMPARE(harness.shownText(), successSentence);
        QVERIFY(harness.menuItem("Load file")->isEnabled());
        QVERIFY(harness.window.recentMenu().menuAction()->isEnabled());
    }

    void runningOutOfMemoryIsShownNotFatal() {
        Harness harness;
        // With the harness's runOutOfMemory set, the report carries the memory message in place of
        // findings and the window stays usable.
        harness.runOutOfMemory = true;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();

        QVERIFY(harness.shownText().contains("ran out of memory"));
        // That message gets no guide trailer, no summary and no report to save.
        QVERIFY(!harness.shownText().contains("For more information"));
        QVERIFY(!harness.window.summaryLabel().isVisible());
        QVERIFY(!harness.window.saveReportAction().isEnabled());
        verifyShowingReport(harness);
    }

    // Each menu's commands in order; Alt and the menu's letter, then one letter a command: no
    // two items of a menu share a letter.
    void menusHoldTheirCommands_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        // The column menu indexes the menu bar's menus in their order: 0 File, 1 Edit, 2 Help.
        QTest::newRow("File") << 0 << "&File"
                              << QStringList({"&Load file", "&Recent files", "&Save report as...",
                                              "&Convert for import...", "&Export findings...", "",
                                              "Save c&orrected file as...",
                                              "Export rejects as &workbook...", "", "E&xit"});
        QTest::newRow("Edit") << 1 << "&Edit"
                              << QStringList({"&Undo", "&Redo", "", "&Edit record",
                                              "&Next rejected record",
                                              "&Previous rejected record"});
        QTest::newRow("Help") << 2 << "&Help" << QStringList({"&User's guide", "&About"});
    }

    void menusHoldTheirCommands() {
        QFETCH(int, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        Harness harness;
        const QList<QAction*> menus = harness.window.findChild<QMenuBar*>()->actions();
        QVERIFY(menu < menus.size());
        QCOMPARE(menus[menu]->menu()->title(), title);
        QCOMPARE(menuTexts(*menus[menu]->menu()), items);
        QSet<QChar> letters;
        for (const QString& item : items) {
            if (item.isEmpty()) continue;
            // The letter after '&' is the mnemonic, so "Save c&orrected file as..." gives 'o'; in
            // an item without '&', indexOf returns -1 and the first letter is used.
            const QChar letter = item.at(item.indexOf('&') + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(item));
            letters.insert(letter);
        }
        // Nothing checked yet: none but Load file, Exit and Help can be done.
        const QStringList always = {"&Load file", "E&xit", "&User's guide", "&About"};
        for (const QAction* item : menus[menu]->menu()->actions()) {
            // Separators and submenu entries, such as Recent files, are skipped, since the
            // submenu's state is checked elsewhere.
            if (item->text().isEmpty() || item->menu() != nullptr) continue;
            QVERIFY2(item->isEnabled() == always.contains(item->text()), qPrintable(item->text()));
        }
    }

    void commandsHaveTheirShortcuts() {
        Harness harness;
        const kavro::gui::WindowPanels& panels = harness.window.panels();
        // Each list is compared as a whole, so order and count matter: Redo must have exactly
        // Ctrl+Y and then Ctrl+Shift+Z.
        const std::pair<const QAction*, QList<QKeySequence>> shortcuts[] = {
            {harness.menuItem("Load file"), {QKeySequence(QKeySequence::Open)}},
            {&harness.window.convertAction(), {QKeySequence(Qt::CTRL | Qt::Key_I)}},
            {panels.undoAction, {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
            {panels.redoAction,
             {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
            {panels.nextRejectedAction, {QKeySequence(Qt::Key_F8)}},
            {panels.previousRejectedAction, {QKeySequence(Qt::SHIFT | Qt::Key_F8)}},
            {panels.userGuideAction, QKeySequence::keyBindings(QKeySequence::HelpContents)}};
        for (const auto& [action, keys] : shortcuts) {
            // A null action means the command was not found at all.
            QVERIFY(action != nullptr);
            QCOMPARE(action->shortcuts(), keys);
        }
    }

    void windowEndsOrStays_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ends");
        QTest::newRow("exit") << "exit" << true;
        QTest::newRow("escape") << "escape" << true;
        QTest::newRow("close box") << "close box" << true;
        // Enter belongs to the control with the focus; it ended the window before.
        QTest::newRow("enter in the report") << "enter" << false;
        QTest::newRow("keypad enter in the report") << "keypad enter" << false;
        QTest::newRow("enter in a filter") << "enter in a filter" << false;
        QTest::newRow("enter on the window") << "enter on the window" << false;
    }

    void windowEndsOrStays() {
        QFETCH(QString, how);
        QFETCH(bool, ends);
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields)};
        // A file is checked first so the report box exists and holds the focus when the key is
        // sent.
        harness.window.OnInitDialog();
        harness.waitForCheckEnd();
        QWidget& focused = harness.window.reportEdit();
        QVERIFY(harness.window.isVisible());

        // Exactly one branch acts, chosen by the row's "how" column.
        if (how == "exit") harness.menuItem("Exit")->trigger();
        if (how == "enter") QTest::keyClick(&focused, Qt::Key_Return);
        if (how == "keypad enter") QTest::keyClick(&focused, Qt::Key_Enter, Qt::KeypadModifier);
        if (how == "enter in a filter") {
            harness.window.tabs().setCurrentWidget(&harness.window.findingsPage());
            // The key goes to the findings page's severity filter after that tab is made current.
            QTest::keyClick(&harness.window.findingsPage().severityFilter(), Qt::Key_Return);
        }
        if (how == "enter on the window") QTest::keyClick(&harness.window, Qt::Key_Return);
        if (how == "escape") QTest::keyClick(&focused, Qt::Key_Escape);
        if (how == "close box") harness.window.close();
        // The window must be hidden after the ending ways and still visible after every kind of
        // Enter.
        QCOMPARE(harness.window.isVisible(), !ends);
    }

    // The controls follow the window's size (they kept the template's places before), in the
    // order summary, side files, hints, tabs.
    void layoutFollowsResizing() {
        Harness harness;
        harness.answers = {
            harness.file("stock.csv", "\xEF\xBB\xBF" + makeRecord() + "\r\n" + twoFields)};
        harness.window.OnInitDialog();
        harness.waitForCheckEnd();
        const QWidget& tabs = harness.window.tabs();
        const QWidget& client = *tabs.parentWidget();
        QVERIFY(harness.window.summaryLabel().isVisible());
        QVERIFY(harness.window.sideFilesPanel().isVisible());
        QVERIFY(harness.window.hintsBox().isVisible());
        const int summary = harness.window.summaryLabel().geometry().bottom();
        const int sideFiles = harness.window.sideFilesPanel().geometry().top();
        const int hints = harness.window.hintsBox().geometry().top();
        // Compares the controls' pixel edges from top to bottom in the stated order.
        QVERIFY(summary < sideFiles && sideFiles < hints && hints < tabs.geometry().top());

        // One size smaller and one larger than usual, each laid out by processEvents before it is
        // measured.
        for (const QSize size : {QSize(500, 420), QSize(1200, 900)}) {
            harness.window.resize(size);
            QCoreApplication::processEvents();
            const QRect place = tabs.geometry();
            // The tabs fill the client area to an even margin on the left, right and bottom.
            QVERIFY(place.left() > 0);
            // QRect::right() is left + width - 1, so width - right - 1 is the right margin; with
            // width 500, left 9 and right 490 it gives 9, equal to the left margin.
            QVERIFY(std::abs(client.width() - place.right() - 1 - place.left()) <= 1);
            // The bottom margin, height - bottom - 1, must also match the left margin to within a
            // pixel.
            QVERIFY(std::abs(client.height() - place.bottom() - 1 - place.left()) <= 1);
        }
    }

    void minimisedWindowPaintsItsIconCentred() {
        Harness harness;
        harness.window.OnInitDialog();  // cancelled: the empty window
        const QRect client = harness.window.tabs().parentWidget()->geometry();
        // The background colour is sampled at the centre of the client area while the window is
        // still normal.
        const QColor background = harness.window.grab().toImage().pixelColor(client.center());

        harness.window.showMinimized();
        const QImage minimised = harness.window.grab().toImage();
        QRect painted;
        // Every pixel that differs from the background is joined into one bounding rectangle,
        // which must be exactly the icon.
        for (int y = client.top(); y <= client.bottom(); ++y) {
            for (int x = client.left(); x <= client.right(); ++x) {
                if (minimised.pixelColor(x, y) != background) painted |= QRect(x, y, 1, 1);
            }
        }
        // The icon is painted at the style's large icon size and centred to within a pixel in the
        // client area.
        const int iconSize = harness.window.style()->pixelMetric(QStyle::PM_LargeIconSize);
        QCOMPARE(painted.size(), QSize(iconSize, iconSize));
        QVERIFY(std::abs(painted.center().x() - client.center().x()) <= 1);
        QVERIFY(std::abs(painted.center().y() - client.center().y()) <= 1);
        const QImage icon = harness.window.windowIcon().pixmap(16).toImage();
        // The top-left painted pixel must match the top-left pixel of the window icon's 16-pixel
        // image.
        QCOMPARE(minimised.pixelColor(painted.topLeft()), icon.pixelColor(0, 0));
    }

    // Kept under the application's settings key, newest first, and checked again from the menu.
    void recentFilesAreKeptAndChecked() {
        // Declared outside the block so the paths can be set inside it and used by both harnesses.
        std::string first;
        std::string second;
        {
            Harness harness;
            first = harness.file("first.csv", twoFields);
            second = harness.file("second.csv", "");
            harness.answers = {first, second};
            harness.model().loadFileChosen();
            harness.waitForCheckEnd();
            harness.model().loadFileChosen();
            harness.waitForCheckEnd();
            // Entries are numbered "&1", "&2" with the newest first, so second comes before first.
            QCOMPARE(menuTexts(harness.window.recentMenu()),
                     QStringList({"&1 " + QString::fromStdString(second),
                                  "&2 " + QString::fromStdString(first)}));
            // The same list, newest first, is stored under the "recentFiles" key in the
            // application's settings.
            const QStringList stored = QSettings(CKavroSyntaxCheckerGUIDlg::settingsOrganisation,
                                                 CKavroSyntaxCheckerGUIDlg::settingsApplication)
                                           .value("recentFiles")
                                           .toStringList();
            QCOMPARE(stored,
                     QStringList({QString::fromStdString(second), QString::fromStdString(first)}));

            // The second window is built after the first has stored the list and reads it at
            // construction.
            Harness later;  // a new window reads the same list
            QCOMPARE(menuTexts(later.window.recentMenu()).size(), 2);
            // The entry at index 1 is the older file, first, which is rechecked.
            later.window.recentMenu().actions().at(1)->trigger();
            later.waitForCheckEnd();
            QCOMPARE(later.checkedPaths, std::vector<std::string>{first});
            QVERIFY(later.shownText().contains("Not enough Fields"));
            // Checking it again moves it to the top of the list.
            QCOMPARE(menuTexts(later.window.recentMenu()).first(),
                     "&1 " + QString::fromStdString(first));
        }
    }

    // Each side file written is listed and handed to the desktop, or its folder is.
    void sideFilesCanBeOpenedOrShownInTheirFolder() {
        Harness harness;
        // Three records, one of which fails as twoFields, so all three side files exist and the
        // summary below counts 3.
        const std::string path = harness.file(
            "stock.csv",
            makeRecord() + "\r\n" +
                makeRecord({{18, "true"}, {4, "\"WVWZZZ1JZ3W100002\""}, {5, "\"ST2\""}}) + "\r\n" +
                twoFields);
        harness.answers = {path};
        harness.model().loadFileChosen();
        harness.waitForCheckEnd();

        for (const char* label : {"OK", "ERROR", "WARNING"}) {
            const QString name = QString::fromLatin1(label);
            // The dynamic_cast is null if the label is missing or not an ElidedLabel, and QVERIFY2
            // then names which one failed.
            const auto* shown = dynamic_cast<const kavro::gui::ElidedLabel*>(
                harness.window.findChild<QLabel*>("sideFile" + name));
            QVERIFY2(shown != nullptr, label);
            const QString sideFile = QString::fromStdString(path + "." + label + ".txt");
            // The label may elide or prefix its visible text, so only the end of fullText is
            // checked, while the tooltip must be the exact path.
            QVERIFY(shown->fullText().endsWith(sideFile));
            QCOMPARE(shown->toolTip(), sideFile);
            // The list is cleared so that each round sees only its own two URLs.
            harness.openedUrls.clear();
            harness.window.findChild<QPushButton*>("open" + name)->click();
            harness.window.findChild<QPushButton*>("showFolder" + name)->click();
            // Open hands over the side file itself, and Show in folder hands over the scratch
            // folder that contains it, in that order.
            QCOMPARE(
                harness.openedUrls,
                (std::vector<QUrl>{
                    QUrl::fromLocalFile(sideFile),
                    QUrl::fromLocalFile(QString::fromStdString(harness.scratch.path().string()))}));
        }
        QCOMPARE(harness.window.summaryLabel().fullText(),
                 "stock.csv: 3 records: 2 accepted (1 with warnings), 1 rejected");
        QCOMPARE(harness.window.summaryLabel().toolTip(), QString::fromStdString(path));
    }

    // Help > User's guide hands the desktop the guide of whichever package put it beside the
    // program (the Windows one first); with neither there, the message names both places.
    void userGuideOpensTheInstalledOne() {
        Harness harness;
        const std::filesystem::path root = harness.install.path();
        const std::filesystem::path html = root / "doc" / "user-guide.html";
        const std::filesystem::path markdown =
            root / "share" / "doc" / "kavro-syntax-checker" / "user-guide.md";
        // Neither guide exists yet, so nothing opens and one failure message names both places.
        harness.window.userGuideAction().trigger();
        QCOMPARE(harness.openedUrls.size(), 0u);
        QCOMPARE(harness.failures.size(), 1u);
        for (const auto& place : {html, markdown}) {
            QVERIFY2(harness.failures[0].contains(kavro::gui::fromPath(place)),
                     qPrintable(harness.failures[0]));
        }
        // The markdown guide is written first, then the HTML one; once both exist the HTML guide
        // is the one opened, so openedUrls' last entry matches each time.
        for (const auto& guide : {markdown, html}) {
            std::filesystem::create_directories(guide.parent_path());
            writeFile(guide.string(), "# Guide\n");
            harness.window.userGuideAction().trigger();
            QCOMPARE(harness.openedUrls.back(), QUrl::fromLocalFile(kavro::gui::fromPath(guide)));
        }
        QCOMPARE(harness.openedUrls.size(), 2u);
        // With desktopOpens false the harness's desktop refuses, and the message must name the
        // HTML guide and say it could not be opened.
        harness.desktopOpens = false;
        harness.window.userGuideAction().trigger();
        QCOMPARE(harness.failures.size(), 2u);
        QVERIFY2(harness.failures[1].startsWith("The user's guide " + kavro::gui::fromPath(html) +
                                                " could not be opened: "),
                 qPrintable(harness.failures[1]));
    }

    void aboutShowsTheVersion() {
        Harness harness;
        // The about box is captured by the harness as a title and text pair.
        harness.window.aboutAction().trigger();
        QCOMPARE(harness.aboutBoxes.size(), 1u);
        QCOMPARE(harness.aboutBoxes[0].first, "About Kavro Syntax Checker");
        // Only the first line of the text is compared; the version comes from the build's
        // KAVRO_PROJECT_VERSION.
        QCOMPARE(harness.aboutBoxes[0].second.section('\n', 0, 0),
                 "Kavro Syntax Checker, version " KAVRO_PROJECT_VERSION);
    }
};

// QTEST_MAIN supplies main, creating the QApplication and running every test slot; the moc include
// is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
