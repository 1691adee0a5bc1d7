// File > Convert for import... in the real window with the real engine and converter: a feed that
// LibreOffice Calc saved is converted and the converted file checked at once; a conversion that
// is cancelled or cannot write its output says so and leaves the files alone.
#include <QFileInfo>
#include <QPushButton>
#include <filesystem>

#include "kavro/check.h"
#include "presentation.h"
#include "window_support.h"
#include "window_widgets.h"
#include "wording.h"

using kavro::testing::Harness;
using kavro::testing::readFile;
using kavro::testing::waitUntil;

namespace {

// A copy in the scratch folder, so that the checks write their side files there.
std::string copyOfFixture(Harness& harness, const std::string& name) {
    // The fixture folder comes from the build through KAVRO_CONVERT_FIXTURES. value() assumes the
    // read succeeded. The copy is written under the same name in the harness's scratch folder, and
    // its path is returned.
    const std::string fixture = std::string(KAVRO_CONVERT_FIXTURES) + "/" + name;
    return harness.file(name, readFile(fixture).value());
}

// NAME.import.csv beside NAME.csv, as the user would expect the dialog to propose it.
QString expectedProposal(const std::string& input) {
    // completeBaseName drops only the last suffix. For example "/s/calc-comma.csv" gives
    // "/s/calc-comma.import.csv", and "/s/openpyxl-stock.xlsx" gives
    // "/s/openpyxl-stock.import.csv". path() has no trailing slash, hence the "/".
    const QFileInfo info(QString::fromStdString(input));
    return info.path() + "/" + info.completeBaseName() + ".import.csv";
}

// Finds the side file's label by its object name, "sideFile" followed by the file's label, and
// reads fullText so that elision on screen cannot shorten the path. If the label is missing or is
// not an ElidedLabel, the result is empty, and the caller's endsWith check fails.
QString sideFileShown(const Harness& harness, kavro::SideFile file) {
    const QString name = QStringLiteral("sideFile") +
                         QString::fromLatin1(std::string(kavro::sideFileLabel(file)).c_str());
    const auto* label = dynamic_cast<const kavro::gui::ElidedLabel*>(
        harness.window.sideFilesPanel().findChild<QLabel*>(name));
    return label == nullptr ? QString() : label->fullText();
}

}  // namespace

class ConvertInWindowTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before it constructs the application, so the desktop folders are
    // settled before any widget or setting reads them.
    static void initMain() { kavro::testing::useDesktopFoldersOfThisProcess(); }

  private slots:

    void spreadsheetExportIsConvertedAndChecked_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("change");
        // "how" chooses the route: "menu" triggers Convert, anything else clicks the hints button.
        // "change" is text the hints must mention after conversion.
        QTest::newRow("comma, beside the hints")
            << QString("calc-comma.csv") << QString("hints button") << QString("quotes re-escaped");
        QTest::newRow("semicolon, from the menu")
            << QString("calc-semicolon.csv") << QString("menu") << QString("separator ';' → ','");
    }

    void spreadsheetExportIsConvertedAndChecked() {
        QFETCH(QString, fixture);
        QFETCH(QString, how);
        QFETCH(QString, change);
        Harness harness;
        harness.window.show();
        const std::string input = copyOfFixture(harness, fixture.toStdString());
        const std::string original = readFile(input).value();
        // Convert stays disabled until a check has given a result to convert.
        QVERIFY(!harness.window.convertAction().isEnabled());
        harness.check(input);
        harness.waitForCheckEnd();
        const kavro::Summary before = harness.model().result().summary;
        QVERIFY(harness.window.convertAction().isEnabled());
        // The hints' Convert button is shown exactly when the result says that a conversion would
        // help.
        QCOMPARE(harness.window.hintsConvertButton().isVisible(),
                 harness.model().result().conversionHelps);

        const std::string output = harness.scratch.file("for import.csv");
        // The output path the harness gives when the conversion asks where to save; the names it
        // was offered are kept in proposedConvertNames.
        harness.convertAnswer = output;
        if (how == "menu") {
            harness.window.convertAction().trigger();
        } else {
            QVERIFY(harness.window.hintsConvertButton().isVisible());
            harness.window.hintsConvertButton().click();
        }
        // Checked before waiting: the conversion is running and Convert is disabled, so a second
        // conversion cannot start over it.
        QVERIFY(harness.converting());
        QVERIFY(!harness.window.convertAction().isEnabled());
        harness.waitForWorkEnd();

        // One proposal was made, the shown result is now the converted file's, and the input is
        // unchanged.
        QCOMPARE(harness.proposedConvertNames, std::vector<QString>{expectedProposal(input)});
        QCOMPARE(harness.model().result().input, std::filesystem::path(output));
        QVERIFY(std::filesystem::exists(output));
        QCOMPARE(readFile(input).value(), original);
        // Both side files of the converted file's check exist beside it, and the panel shows their
        // full paths.
        for (const kavro::SideFile file : {kavro::SideFile::Ok, kavro::SideFile::Error}) {
            const std::filesystem::path side = kavro::sideFilePath(output, file);
            QVERIFY2(std::filesystem::exists(side), side.c_str());
            QVERIFY(sideFileShown(harness, file).endsWith(QString::fromStdString(side.string())));
        }
        // The summary is computed again, independently of the window, so that the label can be
        // compared with the wording for the same counts.
        kavro::Summary expected;
        kavro::reportOf(output, &expected);
        QCOMPARE(harness.window.summaryLabel().fullText(),
                 QString::fromStdString(kavro::shell::wording::summary(output, expected)));
        // Conversion must raise the accepted count; the message gives both counts when it does
        // not.
        QVERIFY2(expected.accepted > before.accepted,
                 qPrintable(QString("%1 then %2").arg(before.accepted).arg(expected.accepted)));
        const QString hints = harness.window.hintsLabel().text();
        QVERIFY2(hints.startsWith("Converted for import from " + QString::fromStdString(input)),
                 qPrintable(hints));
        QVERIFY2(hints.contains(change), qPrintable(hints));
        QVERIFY(harness.window.convertAction().isEnabled());
        // The busy cursor is restored once the work ends.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A workbook loaded or dropped is converted beside itself and the converted file's report
    // shown; the script's workbook has an empty sheet before its data, so the sheet is asked.
    void workbookIsConvertedAndItsConversionShown_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("two sheets, from the menu")
            << QString("openpyxl-stock.xlsx") << QString("menu") << QStringList{"Read me", "Stock"}
            << QString("Stock");
        QTest::newRow("one sheet, dropped")
            << QString("calc-typed.ods") << QString("drop") << QStringList{} << QString();
    }

    void workbookIsConvertedAndItsConversionShown() {
        QFETCH(QString, fixture);
        QFETCH(QString, how);
        QFETCH(QStringList, sheets);
        QFETCH(QString, sheet);
        Harness harness;
        harness.window.show();
        const std::string workbook = copyOfFixture(harness, fixture.toStdString());
        const std::string output = expectedProposal(workbook).toStdString();
        harness.convertAnswer = output;
        // Index 1 picks "Stock" in the two-sheet workbook. The one-sheet file asks nothing, so
        // sheetsOffered stays empty.
        harness.sheetAnswer = 1;
        if (how == "menu") {
            // The menu route queues the workbook for the Load file chooser; the drop route hands
            // it straight to check.
            harness.answers.push_back(workbook);
            harness.menuItem("Load file")->trigger();
        } else {
            harness.check(workbook);
        }
        harness.waitForWorkEnd();

        // The empty case is tested first, so front() is never called on an empty vector.
        QCOMPARE(harness.sheetsOffered.empty() ? QStringList{} : harness.sheetsOffered.front(),
                 sheets);
        QCOMPARE(harness.proposedConvertNames, std::vector<QString>{expectedProposal(workbook)});
        QCOMPARE(harness.model().result().input, std::filesystem::path(output));
        kavro::Summary expected;
        const std::string report = kavro::reportOf(output, &expected);
        QVERIFY(expected.accepted > 0);
        QCOMPARE(harness.window.summaryLabel().fullText(),
                 QString::fromStdString(kavro::shell::wording::summary(output, expected)));
        // The shown text's first 200 characters must appear in the report with its CRs removed,
        // because the display does not keep them.
        const QString shownStart = harness.shownText().left(200);
        QVERIFY(!shownStart.isEmpty());
        // A report without findings is shown as the sentence that says so.
        QVERIFY2(report.empty() ||
                     QString::fromStdString(report).remove(QChar('\r')).contains(shownStart),
                 qPrintable(shownStart));
        const QString hints = harness.window.hintsLabel().text();
        // With no sheet asked, sheet is empty, so the expected start ends at ", sheet ".
        QVERIFY2(hints.startsWith("Converted for import from " + QString::fromStdString(workbook) +
                                  ", sheet " + sheet),
                 qPrintable(hints));
    }

    // While the conversion runs, nothing else may start: the check that follows it would
    // otherwise be refused, or a second file checked in its place.
    void loadingIsRefusedWhileConverting() {
        Harness harness;
        const std::string input = copyOfFixture(harness, "calc-comma.csv");
        harness.check(input);
        harness.waitForCheckEnd();
        harness.convertAnswer = harness.scratch.file("out.csv");
        harness.answers.push_back(input);
        // convertChosen returns while the work is still running. The requests below must all be
        // refused: the chooser count must not move.
        const int chooserCalls = harness.chooserCalls;
        harness.model().convertChosen();  // its end comes through the event loop

        QVERIFY(harness.model().working());
        harness.model().loadFileChosen();
        QCOMPARE(harness.chooserCalls, chooserCalls);
        harness.check(input);
        // Loading, recent files and saving the report are all disabled while the conversion runs.
        QVERIFY(!harness.menuItem("Load file")->isEnabled());
        QVERIFY(!harness.window.recentMenu().menuAction()->isEnabled());
        QVERIFY(!harness.window.saveReportAction().isEnabled());
        harness.waitForWorkEnd();
        QCOMPARE(harness.model().result().input,
                 std::filesystem::path(harness.scratch.file("out.csv")));
        // Only the first check and the converted file's check ran; the check started during
        // conversion left no entry.
        QCOMPARE(harness.checkedPaths,
                 (std::vector<std::string>{input, harness.scratch.file("out.csv")}));
    }

    // Escape reaches the conversion as it reaches a check; the converted file is then not
    // checked, and an earlier file under its name stays as it was.
    void escapeCancelsTheConversion() {
        Harness harness;
        harness.window.show();
        const std::string input = harness.file("stock.csv", kavro::testing::semicolonFeed(1 << 20));
        harness.check(input);
        harness.waitForCheckEnd();
        // The output already exists with known content, so that the test can prove a cancelled
        // conversion leaves it unchanged.
        const std::string output = harness.file("out.csv", "earlier\r\n");
        harness.convertAnswer = output;
        const std::size_t checks = harness.checkedPaths.size();
        harness.holdConversions = true;
        harness.model().convertChosen();
        // Waiting for conversionHeld makes sure that Escape arrives while the conversion is
        // running, not after it has ended.
        waitUntil([&harness] { return harness.conversionHeld.load(); });
        QTest::keyClick(&harness.window, Qt::Key_Escape);
        // Escape cancels the work but does not close the window.
        QVERIFY(harness.window.isVisible());
        harness.waitForWorkEnd();

        const QString shown = harness.shownText();
        QVERIFY2(shown.startsWith("The conversion was cancelled; "), qPrintable(shown));
        QVERIFY(shown.contains(QString::fromStdString(output)));
        QCOMPARE(readFile(output).value(), std::string("earlier\r\n"));
        // The converted file is not checked after a cancel.
        QCOMPARE(harness.checkedPaths.size(), checks);
        QVERIFY(!harness.window.summaryLabel().isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Closing waits for the conversion's worker, which writes to the window's session.
    void closingDuringAConversionEndsItAndCloses() {
        Harness harness;
        harness.window.show();
        const std::string input = copyOfFixture(harness, "calc-comma.csv");
        harness.check(input);
        harness.waitForCheckEnd();
        harness.convertAnswer = harness.scratch.file("out.csv");
        const std::size_t checks = harness.checkedPaths.size();
        harness.holdConversions = true;
        harness.model().convertChosen();
        waitUntil([&harness] { return harness.conversionHeld.load(); });
        QVERIFY(harness.converting());
        // Close while the worker is held. When close returns, the window is hidden and the model
        // is idle, so close has already ended the worker.
        harness.window.close();

        QVERIFY(!harness.window.isVisible());
        QVERIFY(!harness.model().working());
        // The worker queued its end before close() joined it: that must find nothing to do.
        QCoreApplication::processEvents();
        QVERIFY(!harness.model().working());
        QCOMPARE(harness.checkedPaths.size(), checks);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void failedConversionSaysWhyAndLeavesTheInput_data() {
        QTest::addColumn<QString>("target");
        // Two ways writing fails: the output is the input itself, or the output's folder does not
        // exist.
        QTest::newRow("the input itself") << "input";
        QTest::newRow("a folder that does not exist") << "missing/out.csv";
    }

    void failedConversionSaysWhyAndLeavesTheInput() {
        QFETCH(QString, target);
        Harness harness;
        harness.window.show();
        const std::string input = copyOfFixture(harness, "calc-semicolon.csv");
        const std::string original = readFile(input).value();
        harness.check(input);
        harness.waitForCheckEnd();
        const std::string output =
            target == "input" ? input : harness.scratch.file(target.toStdString());
        harness.convertAnswer = output;
        const std::size_t checks = harness.checkedPaths.size();
        harness.window.convertAction().trigger();
        harness.waitForWorkEnd();

        const QString shown = harness.shownText();
        QVERIFY2(shown.startsWith("The file could not be converted: "), qPrintable(shown));
        QCOMPARE(harness.checkedPaths.size(), checks);
        QCOMPARE(readFile(input).value(), original);
        QVERIFY(!harness.window.summaryLabel().isVisible());
        // After a failure, neither summary nor hints are shown, and Load file is enabled again.
        QVERIFY(!harness.window.hintsBox().isVisible());
        QVERIFY(harness.menuItem("Load file")->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(ConvertInWindowTest)
#include "convert_in_window_test.moc"
