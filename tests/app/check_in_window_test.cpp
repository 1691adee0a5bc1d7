// Checks of generated files in the real window with the real engine: hints and summary, a
// report too large to show whole, cancel midway, a window that stays responsive, and the
// findings table.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "findings_page.h"
#include "hostile_support.h"
#include "presentation.h"
#include "record_text.h"
#include "window_support.h"
#include "wording.h"

using kavro::testing::FindingRecorder;
using kavro::testing::folderSnapshot;
using kavro::testing::Harness;
using kavro::testing::makeRecord;
using kavro::testing::scaledForBuild;
using kavro::testing::waitUntil;

namespace {

// Whether the file holds exactly the report that ReportWriter writes for `input`, then the
// trailer; compared piece by piece, so that a report of hundreds of MB is never held whole.
bool savedIsWrittenReport(const std::string& saved, const std::string& input) {
    // Reads the saved file alongside a fresh run of the engine on `input`, so no more than one
    // piece of the report is in memory at a time.
    std::ifstream in(saved, std::ios::binary);
    bool same = true;
    std::string buffer;
    // Each piece that the writer emits is read back from the file at the same length. A short read
    // fails the gcount test and unequal bytes fail the compare. Once `same` is false it stays
    // false, though later pieces are still read.
    const auto expect = [&](std::string_view piece) {
        buffer.resize(piece.size());
        in.read(buffer.data(), static_cast<std::streamsize>(piece.size()));
        same = same && in.gcount() == static_cast<std::streamsize>(piece.size()) && buffer == piece;
    };
    // Rerunning the check on the same input gives the report that the window saved. finish() lets
    // the writer emit any piece it still holds before the trailer is compared.
    kavro::ReportWriter writer(expect);
    kavro::checkFile(input, writer);
    writer.finish();
    // The window's saved report ends with the trailer after the report itself, so the trailer is
    // expected last.
    expect(kavro::reportTrailer());
    // The peek at end of file makes a saved file that runs longer than the expected report count
    // as a mismatch.
    return same && in.peek() == std::char_traits<char>::eof();
}

QString cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// Records with errors, warnings and a hint, and one with an AdNotes far longer than 64 KiB.
std::string mixedFeed() {
    // Starts with a UTF-8 byte order mark and one record made with no overrides. Each of the 200
    // rounds then adds four records, so every finding that one of those records raises appears 200
    // times. This is why the kind filter later shows "(200)".
    std::string feed = "\xEF\xBB\xBF" + makeRecord() + "\r\n";
    for (int i = 0; i < 200; ++i) {
        feed += makeRecord({{18, "true"}}) + "\r\n";
        feed += makeRecord({{3, "0"}, {2, ""}}) + "\r\n";
        feed += "a,b\r\n";
        feed += makeRecord({{16, ""}}) + "\r\n";
    }
    // A single final record whose field 19 has a quoted run of 100000 characters with text after
    // the closing quote. It gives the one text-after-quote finding, and a record long enough to be
    // cut in the record pane.
    feed += makeRecord({{19, "\"" + std::string(100000, 'n') + "\"x"}}) + "\r\n";
    return feed;
}

}  // namespace

class CheckInWindowTest : public QObject {
    Q_OBJECT

  public:
    // QTest calls initMain before it builds the application object, so the desktop folders are set
    // before any window or settings exist.
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:

    void separatorFeedShowsItsHintFirstAndItsSummary() {
        Harness harness;
        harness.window.show();
        const std::string path =
            harness.file("feed.csv", kavro::testing::semicolonFeed(scaledForBuild(2 << 20)));
        kavro::Summary summary;
        // The summary is computed by a direct engine run so that the label's text can be compared
        // with what wording::summary makes of it.
        kavro::reportOf(path, &summary);
        harness.check(path);
        harness.waitForCheckEnd();

        const QWidget& hints = harness.window.hintsBox();
        QVERIFY(hints.isVisible());
        QVERIFY2(harness.window.hintsLabel().text().startsWith(
                     "Hint: The fields are separated by semicolons"),
                 qPrintable(harness.window.hintsLabel().text()));
        // The hints band must sit wholly above the tabs: its bottom edge is above the tabs' top
        // edge.
        QVERIFY(hints.geometry().bottom() < harness.window.tabs().geometry().top());
        QCOMPARE(harness.window.summaryLabel().fullText(),
                 QString::fromStdString(kavro::shell::wording::summary(path, summary)));
        // With semicolon separators every record is rejected, and there must be more than 100 of
        // them.
        QVERIFY(summary.rejected == summary.records && summary.records > 100);
        QVERIFY(harness.window.hintsConvertButton().isVisible());
    }

    // The converter cannot read UTF-16 text: its hint says how to save the file instead, and
    // conversion is not offered beside it. A damaged workbook goes to the converter, which
    // refuses it in place of a report, without hints.
    void unreadableFilesGetNoConvertButton_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("report");
        // The lengths are given explicitly because the bytes hold zeros, which would end a plain C
        // string early.
        QTest::newRow("damaged xlsx") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << QString()
                                      << QString("The file could not be converted: ");
        QTest::newRow("UTF-16") << QByteArray(
                                       "\xFF\xFE"
                                       "1\0,\0",
                                       6)
                                << QString("Hint: The file is UTF-16 text") << QString();
    }

    void unreadableFilesGetNoConvertButton() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hint);
        QFETCH(QString, report);
        Harness harness;
        harness.window.show();
        // Both rows use the same .xlsx name and differ only in their bytes.
        const std::string path = harness.file("stock.xlsx", bytes.toStdString());
        harness.check(path);
        harness.waitForCheckEnd();
        QCOMPARE(harness.window.hintsBox().isVisible(), !hint.isEmpty());
        QVERIFY2(harness.window.hintsLabel().text().startsWith(hint),
                 qPrintable(harness.window.hintsLabel().text()));
        QVERIFY2(harness.shownText().startsWith(report), qPrintable(harness.shownText()));
        QVERIFY(!harness.window.hintsConvertButton().isVisible());
        // An empty list of proposed names means no conversion was offered by any route, not just
        // that the button was hidden.
        QVERIFY(harness.proposedConvertNames.empty());
    }

    // About 390 MB of report for 16 MB of two-field records (a tenth in slower builds).
    void hugeReportShowsItsFirstPartAndSavesWhole() {
        Harness harness;
        const std::string path =
            harness.file("huge.csv", kavro::testing::twoFieldRecords(scaledForBuild(16 << 20)));
        harness.check(path);
        harness.waitForCheckEnd();

        const QString shown = harness.shownText();
        QVERIFY(shown.startsWith("There is an error in record 1 on line 1\n"));
        // The pane holds only the head of the report: well under twice headLimit, against a report
        // of hundreds of MB.
        QVERIFY(shown.size() < 2 * int(kavro::shell::ReportFile::headLimit));
        const kavro::shell::ReportFile& report = *harness.model().result().report;
        QVERIFY(report.size() > scaledForBuild(300'000'000));
        const QString more =
            QString::fromStdString(kavro::shell::moreLine(report.moreBytes(), report.moreLines()));
        // The "more" line must stand between the head and the closing "For more information" text.
        // On failure the last 400 characters are printed.
        QVERIFY2(shown.contains("\n" + more + "\n\nFor more information check:\n"),
                 qPrintable(shown.right(400)));

        QVERIFY(harness.window.saveReportAction().isEnabled());
        // Presetting saveAnswer scripts the save dialog, so triggering the action writes straight
        // to this path.
        harness.saveAnswer = harness.scratch.file("saved report.txt");
        harness.window.saveReportAction().trigger();
        QVERIFY(savedIsWrittenReport(*harness.saveAnswer, path));
    }

    void cancelMidwayLeavesTheEarlierSideFiles_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("cancel button") << "cancel button";
    }

    void cancelMidwayLeavesTheEarlierSideFiles() {
        QFETCH(QString, how);
        Harness harness;
        harness.window.show();
        const std::string path = harness.file(
            "stock.csv", makeRecord() + "\r\n" + makeRecord({{18, "true"}}) + "\r\na,b\r\n");
        harness.check(path);
        harness.waitForCheckEnd();
        const auto before = folderSnapshot(harness.scratch.path());
        // After the first check the folder holds the input and three other files.
        QCOMPARE(before.size(), std::size_t{4});

        // The input is rewritten to 4 MiB so that the held second check is still running when it
        // is cancelled.
        kavro::testing::writeFile(path, kavro::testing::twoFieldRecords(4 << 20));
        harness.startHeld([&] { harness.check(path); });
        if (how == "escape") {
            QTest::keyClick(&harness.window, Qt::Key_Escape);
        } else {
            waitUntil([&] { return harness.window.cancelButton().isVisible(); });
            harness.window.cancelButton().click();
        }
        harness.waitForCheckEnd();

        QVERIFY(harness.window.isVisible());
        QCOMPARE(harness.shownText(), QString::fromLatin1(kavro::shell::cancelledSentence.data()));
        QVERIFY(!harness.window.summaryLabel().isVisible());
        QVERIFY(!harness.window.saveReportAction().isEnabled());
        auto after = folderSnapshot(harness.scratch.path());
        auto expected = before;
        // The input is removed from both snapshots because the test rewrote it; every remaining
        // file must be as it was before the cancelled check.
        after.erase("stock.csv");
        expected.erase("stock.csv");
        QVERIFY(after == expected);
    }

    void closingDuringACheckCancelsItAndCloses() {
        Harness harness;
        harness.window.show();
        const std::string path =
            harness.file("stock.csv", kavro::testing::twoFieldRecords(4 << 20));
        harness.startHeld([&] { harness.check(path); });
        harness.window.close();
        QVERIFY(!harness.window.isVisible());
        // Closing must cancel the check before it returns. It must also leave no ERROR side file
        // and restore any override cursor.
        QVERIFY(!harness.checkRunning());
        QCOMPARE(harness.model().result().ending, kavro::shell::Ending::Cancelled);
        QVERIFY(!std::filesystem::exists(path + ".ERROR.txt"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A second window on a file that the first one checks shows the refusal as the report, with
    // its summary, and no success sentence; the first one then ends as usual.
    void fileThatAnotherWindowChecksShowsAsBusy() {
        Harness first;
        // Clean but for one record: enough blocks for the check to hold, and a short report.
        const std::string record = makeRecord() + "\r\n";
        // The leading "a,b" record is the only faulty one. Clean records then fill the feed to 2
        // MiB, so the report stays short while the check still takes long enough to be held.
        std::string feed = "a,b\r\n";
        while (feed.size() < (2u << 20)) feed += record;
        const std::string path = first.file("stock.csv", feed);
        // The first harness holds its check at its gate, so the file is still being checked when
        // the second window starts.
        first.startHeld([&] { first.check(path); });

        Harness second;
        second.window.show();
        second.check(path);
        second.waitForCheckEnd();
        const QString busyLine = "ERROR: The input file " + QString::fromStdString(path) +
                                 " is being checked by another program; no side file was "
                                 "changed.\n";
        QVERIFY2(second.shownText().startsWith(busyLine), qPrintable(second.shownText()));
        QVERIFY(!second.shownText().contains(QString::fromLatin1(kavro::successSentence.data())));
        QVERIFY(second.window.summaryLabel().isVisible());
        // The second window's summary must give exit status 3.
        QCOMPARE(kavro::exitStatusOf(second.model().result().summary), 3);

        // Releasing the gate lets the first check finish. It must meet no I/O errors and write its
        // ERROR side file, so the second window's refusal did not disturb it.
        first.gate.release();
        first.waitForCheckEnd();
        QVERIFY(first.model().result().summary.ioErrors.empty());
        QVERIFY(std::filesystem::exists(path + ".ERROR.txt"));
    }

    // While the check is held midway, a timer of the window's thread fires, and the progress
    // bar (shown after half a second) moves when the check goes on.
    void eventLoopTurnsAndProgressMoves() {
        Harness harness;
        harness.window.show();
        const std::string path =
            harness.file("stock.csv", kavro::testing::twoFieldRecords(8 << 20));
        harness.startHeld([&] { harness.check(path); });

        bool fired = false;
        // A 1 ms timer on the window's thread can only fire while the check is held if the event
        // loop keeps turning.
        QTimer::singleShot(1, &harness.window, [&] { fired = true; });
        waitUntil([&] { return fired; });
        QVERIFY(harness.checkRunning());

        const QProgressBar& bar = harness.window.progressBar();
        waitUntil([&] { return bar.isVisible() && bar.value() > 0; });
        QVERIFY(harness.window.cancelButton().isVisible());
        // The bar's value is captured while the check is held. It must be short of the maximum, so
        // that any later rise shows the check moving on.
        const int held = bar.value();
        QVERIFY(held < bar.maximum());
        // The gate lets the check take four more steps while it stays held; the bar must rise past
        // its held value.
        harness.gate.allow(4);
        waitUntil([&] { return bar.value() > held; });
        QVERIFY(harness.checkRunning());
        harness.gate.release();
        harness.waitForCheckEnd();
        QVERIFY(!bar.isVisible());
    }

    // One row per finding, as the engine reports them; sorted and filtered by severity and
    // kind; a selected finding shows its record, cut at 64 KiB with a note.
    void findingsTableHoldsOneRowPerFinding() {
        Harness harness;
        harness.window.show();
        const std::string path = harness.file("stock.csv", mixedFeed());
        FindingRecorder recorder;
        kavro::checkFile(path, recorder);
        harness.check(path);
        harness.waitForCheckEnd();

        FindingsPage& page = harness.window.findingsPage();
        harness.window.tabs().setCurrentWidget(&page);
        const QAbstractItemModel& model = *page.table().model();
        // The table must hold exactly as many rows as the findings from a direct checkFile run of
        // the same file.
        QCOMPARE(model.rowCount(), int(recorder.findings.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const kavro::Finding& finding = recorder.findings[std::size_t(row)].finding;
            // A finding with no record or line number shows an empty cell.
            const auto number = [](const std::optional<std::uint64_t>& n) {
                return n ? QString::number(*n) : QString();
            };
            using kavro::shell::FindingColumn;
            // The table shows severities capitalised, so the cell is lowercased before it is
            // compared with the engine's name.
            QCOMPARE(cell(model, row, int(FindingColumn::Severity)).toLower(),
                     QString::fromLatin1(kavro::severityName(finding.severity).data()));
            QCOMPARE(cell(model, row, int(FindingColumn::Record)), number(finding.record));
            QCOMPARE(cell(model, row, int(FindingColumn::Line)), number(finding.line));
            // Nothing has been edited yet, so every Edit cell is empty.
            QCOMPARE(cell(model, row, int(FindingColumn::Edit)), QString());
            QCOMPARE(cell(model, row, int(FindingColumn::Field)),
                     QString::fromStdString(std::string(finding.fieldName)));
            // Messages are compared after the same single-line flattening that the table applies.
            QCOMPARE(
                cell(model, row, int(FindingColumn::Message)),
                QString::fromStdString(kavro::shell::singleLineText(std::string(finding.message))));
        }

        page.table().sortByColumn(0, Qt::DescendingOrder);  // hints first
        QCOMPARE(cell(model, 0, 0), "Hint");
        const int warnings = int(std::count_if(
            recorder.findings.begin(), recorder.findings.end(),
            [](const auto& kept) { return kept.finding.severity == kavro::Severity::Warning; }));
        page.severityFilter().setCurrentText("Warning");  // as the table spells it
        QCOMPARE(model.rowCount(), warnings);
        // Index 0 lifts the severity filter, so the kind filter alone decides the next count.
        page.severityFilter().setCurrentIndex(0);
        page.kindFilter().setCurrentIndex(page.kindFilter().findText("dealer-id-missing (200)"));
        QCOMPARE(model.rowCount(), 200);

        page.kindFilter().setCurrentIndex(page.kindFilter().findText("text-after-quote (1)"));
        QCOMPARE(model.rowCount(), 1);
        // The only row left is the long record from mixedFeed. Selecting it shows its text in the
        // record pane.
        page.table().selectRow(0);
        const QString record = page.recordText().toPlainText();
        QVERIFY(record.startsWith(QString::fromStdString(makeRecord().substr(0, 40))));
        QVERIFY(record.contains(QString::fromStdString(
            kavro::shell::wording::recordCut(kavro::shell::recordTextLimit))));
        // The text must start with the record's opening, carry the cut note for recordTextLimit,
        // and stay under 66000 characters, though the record is over 100000.
        QVERIFY(record.size() < 66000);
    }
};

QTEST_MAIN(CheckInWindowTest)
#include "check_in_window_test.moc"
