// The main window driven as the user drives it: start-up with and without a file, Load file,
// drops, and what the window shows during and after a check. The file-open dialog is replaced
// by a chooser that answers from a list; the check is the engine's, observed from a wrapper.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <new>

#include "kavro_gui_dlg.h"
#include "test_support.h"

using kavro::testing::makeRecord;
using kavro::testing::ScratchDir;
using kavro::testing::writeFile;

namespace {

const QString caption = QStringLiteral("Kavro Syntax Checker GUI");
const QString busyCaption = QStringLiteral("Kavro Syntax Checker GUI (Busy)");
const QString successSentence =
    QStringLiteral("The input file has succesfully passed the syntax checks.");
// The trailer as the report box gives it back: each CR LF is one line break there.
const QString trailer = QStringLiteral("\nFor more information check:\nhttps://" KAVRO_GUIDE_HOST
                                       "/docs/KavroDataImportGuide.pdf\n");

// What the window looked like while the engine was running.
struct DuringCheck {
    std::string path;
    bool windowVisible = false;
    QString caption;
    bool reportVisible = false;
    bool reportHidden = false;
    bool labelVisible = false;
    bool waitCursor = false;
};

// One window with its stand-in chooser and the record of what happened.
class Harness {
  public:
    explicit Harness(std::vector<std::string> arguments = {"kavro-syntax-checker-gui"})
        : window(
              std::move(arguments), [this](QWidget& parent) { return choose(parent); },
              [this](const std::string& path) { return check(path); }) {}

    // Writes a file into the scratch folder and returns its path.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = scratch.file(name);
        writeFile(path, bytes);
        return path;
    }

    QString shownText() const { return window.reportEdit().toPlainText(); }
    bool reportShown() const { return !window.reportEdit().isHidden(); }
    bool labelShown() const { return !window.workingLabel().isHidden(); }

    QAction* menuItem(const QString& text) const {
        for (QAction* item : fileMenu()->actions()) {
            if (item->text() == text) return item;
        }
        return nullptr;
    }

    QMenu* fileMenu() const {
        const QList<QAction*> menus = window.findChild<QMenuBar*>()->actions();
        return menus.isEmpty() ? nullptr : menus.first()->menu();
    }

    ScratchDir scratch;
    std::deque<std::optional<std::string>> answers;  // the chooser's next answers; empty: cancel
    int chooserCalls = 0;
    bool windowVisibleWhenAsked = false;
    bool controlsHiddenWhenAsked = false;
    std::vector<DuringCheck> checks;
    bool runOutOfMemory = false;
    CKavroSyntaxCheckerGUIDlg window;

  private:
    std::optional<QString> choose(QWidget& parent) {
        ++chooserCalls;
        windowVisibleWhenAsked = parent.isVisible();
        controlsHiddenWhenAsked = !reportShown() && !labelShown();
        if (answers.empty()) return std::nullopt;
        const std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer) return std::nullopt;
        return QString::fromStdString(*answer);
    }

    std::string check(const std::string& path) {
        const QCursor* cursor = QApplication::overrideCursor();
        checks.push_back({path, window.isVisible(), window.windowTitle(),
                          window.reportEdit().isVisible(), window.reportEdit().isHidden(),
                          window.workingLabel().isVisible(),
                          cursor != nullptr && cursor->shape() == Qt::WaitCursor});
        if (runOutOfMemory) throw std::bad_alloc();
        return kavro::reportOf(path);
    }
};

// The state after start-up when no report has been shown yet.
void verifyEmptyState(const Harness& harness) {
    QCOMPARE(harness.window.windowTitle(), caption);
    QVERIFY(!harness.reportShown());
    QVERIFY(!harness.labelShown());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void verifyShowingReport(const Harness& harness) {
    QCOMPARE(harness.window.windowTitle(), caption);
    QVERIFY(harness.reportShown());
    QVERIFY(!harness.labelShown());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(harness.window.focusWidget(), &harness.window.reportEdit());
    QVERIFY(!harness.window.reportEdit().textCursor().hasSelection());
}

const std::string twoFields = "a,b\r\n";

std::unique_ptr<QMimeData> fileDrag(const std::string& path) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return mime;
}

// Sends a drag that enters `target` and is dropped there; returns whether the drop was taken.
bool dragAndDrop(QWidget& target, const QMimeData& mime) {
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // A relative name is handed to the engine as it was given, and the window is first shown
    // with the finished report in it.
    void startedWithFileChecksItBeforeTheWindowShows() {
        Harness harness({"kavro-syntax-checker-gui", "stock.csv"});
        harness.file("stock.csv", twoFields);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(harness.scratch.path().string())));
        harness.window.OnInitDialog();
        QDir::setCurrent(previous);

        QCOMPARE(harness.chooserCalls, 0);
        QCOMPARE(harness.checks.size(), std::size_t{1});
        QCOMPARE(harness.checks[0].path, std::string("stock.csv"));
        QVERIFY(!harness.checks[0].windowVisible);
        QVERIFY(!harness.window.isVisible());
        QVERIFY(harness.shownText().contains("Not enough Fields in this record. Got 2"));
        verifyShowingReport(harness);
        QVERIFY(!harness.window.windowIcon().isNull());

        harness.window.show();
        QVERIFY(harness.window.reportEdit().isVisible());
    }

    void startedWithoutFileAsksAtOnceOverTheWindow() {
        Harness harness;
        harness.window.OnInitDialog();

        QCOMPARE(harness.chooserCalls, 1);
        QVERIFY(harness.windowVisibleWhenAsked);
        QVERIFY(harness.controlsHiddenWhenAsked);
        QVERIFY(harness.checks.empty());
        QVERIFY(harness.window.isVisible());
        verifyEmptyState(harness);
    }

    void startedWithoutFileChecksTheChosenOne() {
        Harness harness;
        const std::string path = harness.file("stock.csv", twoFields);
        harness.answers = {path};
        harness.window.OnInitDialog();

        QCOMPARE(harness.checks.size(), std::size_t{1});
        QCOMPARE(harness.checks[0].path, path);
        QVERIFY(harness.checks[0].windowVisible);
        verifyShowingReport(harness);
    }

    void optionTurnsFileRequestIntoAnother_data() {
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
        QVERIFY(harness.checks.empty());
        QVERIFY(!std::filesystem::exists(path + ".ERROR.txt"));
        verifyEmptyState(harness);
    }

    // Only "Working ..." is visible while the engine runs, even over an earlier report.
    void windowWhileChecking() {
        Harness harness;
        harness.window.show();
        const std::string path = harness.file("stock.csv", twoFields);
        harness.answers = {path, path};
        harness.menuItem("Load file")->trigger();
        harness.menuItem("Load file")->trigger();

        QCOMPARE(harness.checks.size(), std::size_t{2});
        for (const DuringCheck& during : harness.checks) {
            QCOMPARE(during.caption, busyCaption);
            QVERIFY(during.labelVisible);
            QVERIFY(!during.reportVisible);
            QVERIFY(during.waitCursor);
        }
        QVERIFY(harness.checks[1].reportHidden);
        verifyShowingReport(harness);
    }

    void emptyReportShowsTheSuccessSentenceAlone_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("only an empty line") << QByteArray("\r\n");
        QTest::newRow("only separators") << QByteArray(",,,\r\n");
    }

    void emptyReportShowsTheSuccessSentenceAlone() {
        QFETCH(QByteArray, input);
        Harness harness;
        harness.answers = {harness.file("stock.csv", input.toStdString())};
        harness.window.OnLoadFile();
        QCOMPARE(harness.shownText(), successSentence);
        verifyShowingReport(harness);
    }

    void reportEndsWithTheGuideTrailer() {
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.window.OnLoadFile();

        const QString shown = harness.shownText();
        QVERIFY2(shown.startsWith("There is an error in record 1 on line 1\n"), qPrintable(shown));
        QVERIFY2(shown.endsWith(trailer), qPrintable(shown));
        QCOMPARE(shown.count(trailer), 1);
    }

    void secondLoadReplacesTheReport() {
        Harness harness;
        harness.answers = {harness.file("bad.csv", twoFields), harness.file("good.csv", "")};
        harness.menuItem("Load file")->trigger();
        QVERIFY(harness.shownText().contains("Not enough Fields"));
        harness.menuItem("Load file")->trigger();
        QCOMPARE(harness.shownText(), successSentence);
    }

    void cancellingKeepsTheReport() {
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields), std::nullopt};
        harness.window.OnLoadFile();
        const QString report = harness.shownText();
        harness.window.OnLoadFile();

        QCOMPARE(harness.chooserCalls, 2);
        QCOMPARE(harness.checks.size(), std::size_t{1});
        QCOMPARE(harness.shownText(), report);
        verifyShowingReport(harness);
    }

    // The engine echoes the field's bytes; the box shows them as the file meant them.
    void bytesAboveAsciiShownWithoutLoss_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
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
        harness.answers = {
            harness.file("stock.csv", makeRecord({{1, value.toStdString()}}) + "\r\n")};
        harness.window.OnLoadFile();

        const QString text = harness.shownText();
        QVERIFY2(text.contains("Containing: " + shown + "\n"), qPrintable(text));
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
        QWidget* target = &harness.window;
        if (ontoReport) {
            harness.answers = {first};
            harness.window.OnLoadFile();
            target = harness.window.reportEdit().viewport();
        }

        QVERIFY(dragAndDrop(*target, *fileDrag(second)));
        QTRY_COMPARE(harness.shownText(), successSentence);
        QCOMPARE(harness.checks.back().path, second);
        QCOMPARE(harness.checks.back().caption, busyCaption);
        verifyShowingReport(harness);
    }

    void dropWithoutLocalFileIsRefused() {
        Harness harness;
        harness.window.show();
        QMimeData text;
        text.setText("stock.csv");
        QVERIFY(!dragAndDrop(harness.window, text));
        QMimeData web;
        web.setUrls({QUrl("https://example.com/stock.csv")});
        QVERIFY(!dragAndDrop(harness.window, web));
        QCoreApplication::processEvents();
        QVERIFY(harness.checks.empty());
        verifyEmptyState(harness);
    }

    void runningOutOfMemoryIsShownNotFatal() {
        Harness harness;
        harness.runOutOfMemory = true;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.window.OnLoadFile();

        QVERIFY(harness.shownText().contains("ran out of memory"));
        QVERIFY(!harness.shownText().contains("For more information"));
        verifyShowingReport(harness);
    }

    void menuHoldsLoadFileAndExit() {
        Harness harness;
        QMenu* menu = harness.fileMenu();
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->title(), "File");
        QStringList items;
        for (const QAction* item : menu->actions()) items << item->text();
        QCOMPARE(items, QStringList({"Load file", "Exit"}));
        QCOMPARE(harness.window.workingLabel().text(), "Working ...");
    }

    void windowEnds_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"exit", "enter", "keypad enter", "escape", "close box"})
            QTest::newRow(how) << how;
    }

    // Exit, Enter, Escape and the close box end the window, wherever the focus is.
    void windowEnds() {
        QFETCH(QString, how);
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.window.OnInitDialog();
        QWidget& focused = harness.window.reportEdit();
        QVERIFY(harness.window.isVisible());

        if (how == "exit") harness.menuItem("Exit")->trigger();
        if (how == "enter") QTest::keyClick(&focused, Qt::Key_Return);
        if (how == "keypad enter") QTest::keyClick(&focused, Qt::Key_Enter, Qt::KeypadModifier);
        if (how == "escape") QTest::keyClick(&focused, Qt::Key_Escape);
        if (how == "close box") harness.window.close();
        QVERIFY(!harness.window.isVisible());
    }

    void controlsKeepTheirPlaceWhenResized() {
        Harness harness;
        harness.answers = {harness.file("stock.csv", twoFields)};
        harness.window.OnInitDialog();
        const QWidget& report = harness.window.reportEdit();
        const QRect reportPlace = report.geometry();
        const QRect labelPlace = harness.window.workingLabel().geometry();

        // The report box fills the client area but for an even margin.
        const QWidget& client = *report.parentWidget();
        QVERIFY(reportPlace.left() > 0 && reportPlace.top() > 0);
        QVERIFY(std::abs(client.width() - reportPlace.right() - 1 - reportPlace.left()) <= 1);
        QVERIFY(std::abs(client.height() - reportPlace.bottom() - 1 - reportPlace.top()) <= 1);
        QVERIFY(reportPlace.contains(labelPlace));

        for (const QSize size : {QSize(200, 150), QSize(1200, 900)}) {
            harness.window.resize(size);
            QCoreApplication::processEvents();
            QCOMPARE(report.geometry(), reportPlace);
            QCOMPARE(harness.window.workingLabel().geometry(), labelPlace);
        }
    }

    void minimisedWindowPaintsItsIconCentred() {
        Harness harness;
        harness.window.OnInitDialog();  // cancelled: the empty window
        const QRect client = harness.window.reportEdit().parentWidget()->geometry();
        const QColor background = harness.window.grab().toImage().pixelColor(client.center());

        harness.window.showMinimized();
        const QImage minimised = harness.window.grab().toImage();
        QRect painted;
        for (int y = client.top(); y <= client.bottom(); ++y) {
            for (int x = client.left(); x <= client.right(); ++x) {
                if (minimised.pixelColor(x, y) != background) painted |= QRect(x, y, 1, 1);
            }
        }
        const int iconSize = harness.window.style()->pixelMetric(QStyle::PM_LargeIconSize);
        QCOMPARE(painted.size(), QSize(iconSize, iconSize));
        QVERIFY(std::abs(painted.center().x() - client.center().x()) <= 1);
        QVERIFY(std::abs(painted.center().y() - client.center().y()) <= 1);
        const QImage icon = harness.window.windowIcon().pixmap(16).toImage();
        QCOMPARE(minimised.pixelColor(painted.topLeft()), icon.pixelColor(0, 0));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
