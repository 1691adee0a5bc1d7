// How the process arguments become the start-up request.
#include "command_line.h"

#include <QTest>

using kavro::gui::CommandLineInfo;
using kavro::gui::OptionMarks;
using kavro::gui::parseCommandLine;
using kavro::gui::ShellCommand;

// Registering both enums as metatypes lets them serve as QTest data columns and be read back with
// QFETCH; addColumn does not compile for unregistered types.
Q_DECLARE_METATYPE(ShellCommand)
Q_DECLARE_METATYPE(OptionMarks)

namespace {

// Builds an argument vector the way a process receives one: the program name first, then each
// space-separated word. SkipEmptyParts makes "" give only the program name, and double blanks give
// no empty arguments. For example "a.csv b.csv" becomes {program, "a.csv", "b.csv"}. A name
// containing a blank cannot be written this way.
std::vector<std::string> splitArguments(const QString& line) {
    std::vector<std::string> arguments{"kavro-syntax-checker-gui"};
    for (const QString& argument : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        arguments.push_back(argument.toStdString());
    return arguments;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the option marks, the argument line, and the request and file name expected.
    // Rows that share an input but differ in marks show the platform difference: "/data/stock.csv"
    // is a file under dash, but an unknown option under dashOrSlash, which leaves newFile and no
    // name.
    void request_data() {
        QTest::addColumn<OptionMarks>("marks");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<ShellCommand>("command");
        QTest::addColumn<QString>("fileName");

        const auto dash = OptionMarks::dash;
        const auto both = OptionMarks::dashOrSlash;
        QTest::newRow("nothing") << dash << "" << ShellCommand::newFile << "";
        QTest::newRow("file") << dash << "stock.csv" << ShellCommand::openFile << "stock.csv";
        QTest::newRow("first of two files")
            << dash << "a.csv b.csv" << ShellCommand::openFile << "a.csv";
        QTest::newRow("absolute path is a file on unix")
            << dash << "/data/stock.csv" << ShellCommand::openFile << "/data/stock.csv";
        QTest::newRow("slash marks an option on windows")
            << both << "/data/stock.csv" << ShellCommand::newFile << "";
        QTest::newRow("file after an option that does not change the request")
            << dash << "-embedding stock.csv" << ShellCommand::openFile << "stock.csv";
        QTest::newRow("bare dash is an option") << dash << "-" << ShellCommand::newFile << "";
        QTest::newRow("print") << dash << "-p stock.csv" << ShellCommand::print << "stock.csv";
        QTest::newRow("print after the file")
            << dash << "stock.csv -p" << ShellCommand::print << "stock.csv";
        QTest::newRow("print in capitals")
            << dash << "-P stock.csv" << ShellCommand::print << "stock.csv";
        QTest::newRow("print with slash on windows")
            << both << "/p stock.csv" << ShellCommand::print << "stock.csv";
        // Only the first name after the option becomes the file name; the later words are not
        // checked here.
        QTest::newRow("print to a printer, file first of the names")
            << dash << "-pt stock.csv Printer Driver Port" << ShellCommand::printTo << "stock.csv";
        QTest::newRow("dde") << dash << "-dde" << ShellCommand::dde << "";
        QTest::newRow("dde with file")
            << dash << "-DDE stock.csv" << ShellCommand::dde << "stock.csv";
        QTest::newRow("regserver") << dash << "-RegServer" << ShellCommand::registerApp << "";
        QTest::newRow("register") << both << "/register" << ShellCommand::registerApp << "";
        QTest::newRow("unregserver")
            << dash << "-unregserver stock.csv" << ShellCommand::unregisterApp << "stock.csv";
        QTest::newRow("unregister") << dash << "-Unregister" << ShellCommand::unregisterApp << "";
        // A later request option replaces an earlier one, so print overrides dde.
        QTest::newRow("the last request option wins")
            << dash << "-dde -p stock.csv" << ShellCommand::print << "stock.csv";
        // "-print" is not taken as "-p" by prefix, so the request is not print; the file is still
        // taken, as after -embedding.
        QTest::newRow("option name must match whole")
            << dash << "-print stock.csv" << ShellCommand::openFile << "stock.csv";
    }

    void request() {
        QFETCH(OptionMarks, marks);
        QFETCH(QString, arguments);
        QFETCH(ShellCommand, command);
        QFETCH(QString, fileName);

        const CommandLineInfo info = parseCommandLine(splitArguments(arguments), marks);
        QCOMPARE(info.shellCommand, command);
        QCOMPARE(QString::fromStdString(info.fileName), fileName);
    }

    // The only element is the program's own name, so it is never read as a file, even when it
    // looks like one.
    void programNameIsNotTheFile() {
        const CommandLineInfo info = parseCommandLine({"stock.csv"}, OptionMarks::dash);
        QCOMPARE(info.shellCommand, ShellCommand::newFile);
        QVERIFY(info.fileName.empty());
    }

    void fileNameKeepsItsBytes() {
        const std::string name = "caf\xE9 \xC3\xA9.csv";  // not one character set, and a blank
        // The name goes straight into the vector rather than through splitArguments, which would
        // split it at its blank; the name must come back byte for byte.
        const CommandLineInfo info = parseCommandLine({"prog", name}, OptionMarks::dash);
        QCOMPARE(info.shellCommand, ShellCommand::openFile);
        QCOMPARE(info.fileName, name);
    }

    // The native marks are fixed when the code is compiled, so each build checks only its own
    // platform's value.
    void nativeMarksFollowThePlatform() {
#ifdef _WIN32
        QCOMPARE(kavro::gui::nativeOptionMarks, OptionMarks::dashOrSlash);
#else
        QCOMPARE(kavro::gui::nativeOptionMarks, OptionMarks::dash);
#endif
    }
};

// No QApplication is created, because parsing needs no event loop or widgets.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
