// kavro-convert itself: its arguments, exit statuses, text lines and JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace kavro::testing {
namespace {

using nlohmann::json;

// IsCertified's 1-based number among the fields, the same count that puts Trim at 9, VIN at 4 and
// Miles at 15.
constexpr int isCertifiedField = 18;

// Puts the converter's path in front of the arguments and runs it from the scratch folder, so
// relative names resolve there.
ProgramRun convertCommand(const ScratchDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KAVRO_CONVERT_PROGRAM);
    return runProgram(arguments, dir.path());
}

// Splits on LF only. Every line must end with a break, and text after the last break fails the
// test instead of being returned. For example, "a\nb\n" gives {"a","b"} and an empty text gives an
// empty list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        result.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line break";
    return result;
}

// All cases run in the same folder, so files written by earlier cases remain. Each case checks
// only its own status and a piece of standard error.
TEST(ConvertCommand, ExitStatusesFollowTheChecker) {
    ScratchDir dir;
    // in.csv holds one semicolon-separated spreadsheet record, and few.csv holds a line that the
    // converter says no separator splits.
    writeFile(dir.file("in.csv"), spreadsheetRecord(';') + "\n");
    writeFile(dir.file("few.csv"), "a;b\n");
    // Only eight leading bytes of a workbook, which the converter reports as a truncated archive.
    writeFile(dir.file("stock.xlsx"), std::string("PK\x03\x04\x14\x00\x06\x00", 8));
    // The length 6 is given explicitly because the literal holds NUL bytes, and without a length
    // the string would end at the first NUL.
    writeFile(dir.file("utf16.csv"), std::string("\xFF\xFE"
                                                 "1\0,\0",
                                                 6));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* errorPart;
    };
    // 0 means converted; 64 means the arguments were refused; 3 means the input could not be read
    // or converted. An unknown option is reported even next to --help, in either order. The
    // empty-format case expects the usage text on the line after the message.
    const Case cases[] = {
        {"converted", {"in.csv", "out.csv"}, 0, "in.csv → out.csv: 1 records"},
        {"options after --", {"--", "in.csv", "-out.csv"}, 0, "1 records"},
        {"over its input", {"in.csv", "./in.csv"}, 64, "will not write over the input"},
        {"no output named", {"in.csv"}, 64, "usage: kavro-convert"},
        {"three files", {"in.csv", "a.csv", "b.csv"}, 64, "usage: kavro-convert"},
        {"an unknown option", {"--quiet", "in.csv", "out.csv"}, 64, "unknown option --quiet"},
        {"an unknown format", {"--format=xml", "in.csv", "out.csv"}, 64, "unknown format xml"},
        {"an empty format", {"--format=", "in.csv", "out.csv"}, 64, "unknown format \nusage"},
        {"a format without its value",
         {"in.csv", "out.csv", "--format"},
         64,
         "--format needs a value: text or json"},
        {"help after an unknown option", {"--quiet", "--help"}, 64, "unknown option --quiet"},
        {"an unknown option after help", {"--help", "-q"}, 64, "unknown option -q"},
        {"no input", {"missing.csv", "out.csv"}, 3, "cannot open missing.csv"},
        {"no separator", {"few.csv", "out.csv"}, 3, "no separator splits the records"},
        {"a damaged workbook",
         {"stock.xlsx", "out.csv"},
         3,
         "cannot convert stock.xlsx: the ZIP archive is truncated"},
        {"UTF-16", {"utf16.csv", "out.csv"}, 3, "UTF-16"},
        {"an unknown encoding",
         {"--encoding=latin1", "in.csv", "out.csv"},
         64,
         "unknown encoding latin1"},
        {"sheets of nothing", {"--list-sheets"}, 64, "--list-sheets needs a WORKBOOK"},
        {"sheets of two",
         {"--list-sheets", "a.xlsx", "b.xlsx"},
         64,
         "--list-sheets takes one WORKBOOK"},
        {"sheets of a damaged workbook",
         {"--list-sheets", "stock.xlsx"},
         3,
         "cannot read the sheets of stock.xlsx: the ZIP archive is truncated"},
    };
    // The status is checked first, then the piece of standard error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = convertCommand(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        // A refused or failed run must print nothing on standard output.
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
    }
    // The "over its input" case must leave in.csv as it was. The -out.csv written after -- is a
    // file name and holds the record in import form with a CRLF end.
    EXPECT_EQ(readFile(dir.file("in.csv")), spreadsheetRecord(';') + "\n");
    EXPECT_EQ(readFile(dir.file("-out.csv")), importRecord() + "\r\n");
}

// Separator, byte-order mark, Trim quoting and line end each give one line, in that order.
TEST(ConvertCommand, PrintsOneLinePerKindOfChange) {
    ScratchDir dir;
    // Field 9 is Trim, which holds EX unquoted and is counted in "1 × Trim quoted". The separator
    // is ';' and the line end is LF, so each of the four lines appears once.
    writeFile(dir.file("in.csv"), "\xEF\xBB\xBF" + joined(fieldsWith({{9, "EX"}}), ';') + "\n");
    const ProgramRun run = convertCommand(dir, {"in.csv", "out.csv"});
    ASSERT_EQ(run.exitStatus, 0);
    const std::vector<std::string> expected = {"separator ';' → ','", "byte-order mark removed",
                                               "1 × Trim quoted", "1 line end LF → CR LF"};
    EXPECT_EQ(lines(run.out), expected);

    // A file already in import form gives the single no-changes line and is copied byte for byte.
    writeFile(dir.file("clean.csv"), importRecord() + "\r\n");
    const ProgramRun clean = convertCommand(dir, {"clean.csv", "clean.out.csv"});
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(clean.out, "no changes: already in the import's format\n");
    EXPECT_EQ(readFile(dir.file("clean.out.csv")), importRecord() + "\r\n");
}

// The input is a pipe that gives one record and then waits: the signal ends the wait, and the
// conversion leaves neither OUT nor its temporary behind.
TEST(ConvertCommand, SignalsCancelTheConversion) {
    // The expected statuses are 128 plus the signal's number, as a shell reports a process ended
    // by that signal.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}}) {
        SCOPED_TRACE(status);
        ScratchDir dir;
        // A FIFO in place of in.csv, so after the one record the converter's read waits until the
        // writer side closes.
        ASSERT_EQ(mkfifo(dir.file("in.csv").c_str(), 0600), 0);
        ChildProgram child({KAVRO_CONVERT_PROGRAM, "in.csv", "out.csv"}, dir.path());
        // Opening the pipe waits for the converter to open it, with its handlers in place.
        const int pipe = open(dir.file("in.csv").c_str(), O_WRONLY);
        ASSERT_GE(pipe, 0);
        const std::string record = spreadsheetRecord(';') + "\n";
        ASSERT_EQ(write(pipe, record.data(), record.size()), ssize_t(record.size()));
        // The signal is sent before the pipe is closed, so the conversion has not reached the end
        // of its input.
        child.kill(signal);
        close(pipe);
        const ProgramRun run = child.wait();
        EXPECT_EQ(run.exitStatus, status) << run.err;
        // Neither the output file nor any temporary may remain in the folder.
        EXPECT_FALSE(readFile(dir.file("out.csv")).has_value());
        EXPECT_FALSE(holdsTemporaries(dir.path()));
    }
}

// The lines of changes, the JSON, the help and the version: when standard output takes none
// of it, the status says so, with the reason on standard error unless the reader has gone.
// The conversion itself was whole, and leaves no temporary.
TEST(ConvertCommand, StandardOutputThatCannotBeWritten) {
    using Target = StandardOutputTarget;
    // The expected line is the program's name, then "standard output", then the system's reason.
    const std::string full = "kavro-convert: standard output: No space left on device\n";
    struct Case {
        std::vector<std::string> arguments;
        Target target;
        int status;
        std::string err;
    };
    // A full device gives status 3 with the reason. A closed pipe gives 141, which is 128 plus
    // SIGPIPE's number, and nothing on standard error.
    const Case cases[] = {
        {{"in.csv", "out.csv"}, Target::FullDevice, 3, full},
        {{"--format=json", "in.csv", "out.csv"}, Target::FullDevice, 3, full},
        {{"--help"}, Target::FullDevice, 3, full},
        {{"--version"}, Target::FullDevice, 3, full},
        {{"in.csv", "out.csv"}, Target::ClosedPipe, 141, ""},
        {{"--format=json", "in.csv", "out.csv"}, Target::ClosedPipe, 141, ""},
        {{"--help"}, Target::ClosedPipe, 141, ""},
    };
    // Each case gets a fresh folder, so an output file from an earlier case cannot remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.target == Target::FullDevice ? " full" : " pipe"));
        ScratchDir dir;
        writeFile(dir.file("in.csv"), spreadsheetRecord(';') + "\n");
        std::vector<std::string> command{KAVRO_CONVERT_PROGRAM};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runProgram(command, dir.path(), c.target);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.err, c.err);
        // A leftover temporary is looked for under the out.csv.incomplete name only.
        EXPECT_FALSE(readFile(dir.file("out.csv.incomplete")).has_value());
    }
}

// rfind from position 0 tests a prefix: help starts with the usage line and version with the
// program's name.
TEST(ConvertCommand, HelpAndVersion) {
    ScratchDir dir;
    const ProgramRun help = convertCommand(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: kavro-convert", 0), 0u);
    const ProgramRun version = convertCommand(dir, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("kavro-convert ", 0), 0u);
}

TEST(ConvertCommand, JsonHoldsTheChangesAsTheLibraryGivesThem) {
    ScratchDir dir;
    // Field 19 holds a value with doubled quotes, and the second line has only two fields. The
    // JSON is expected to name ';' as the separator and "doubled" as the quoting, and to count
    // both lines as records.
    const std::string input =
        spreadsheetRecord(';', {{19, R"("A ""like new"" car")"}}) + "\n" + "1001;D-17\n";
    writeFile(dir.file("in.csv"), input);
    const ProgramRun run = convertCommand(dir, {"--format=json", "in.csv", "out.csv"});
    ASSERT_EQ(run.exitStatus, 0);
    // The whole JSON object must fit on one line.
    ASSERT_EQ(lines(run.out).size(), 1u);
    const json object = json::parse(run.out);
    EXPECT_EQ(object.at("status"), "converted");
    EXPECT_EQ(object.at("exitStatus"), 0);
    EXPECT_EQ(object.at("input"), "in.csv");
    EXPECT_EQ(object.at("output"), "out.csv");
    EXPECT_EQ(object.at("separator"), ";");
    EXPECT_EQ(object.at("quoting"), "doubled");
    EXPECT_EQ(object.at("records"), 2);
    // bytesRead counts the whole input, including its line ends.
    EXPECT_EQ(object.at("bytesRead"), input.size());

    // The same bytes are converted through the library in a folder of their own. Its change list
    // is the reference: same length, same order, and the same kind, count and text at each index.
    ScratchDir libraryDir;
    const ConversionResult expected = convertBytes(libraryDir, input).result;
    const json& changes = object.at("changes");
    ASSERT_EQ(changes.size(), expected.changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = expected.changes[i];
        SCOPED_TRACE(change.text);
        EXPECT_EQ(changes[i].at("kind"), changeKindId(change.kind));
        EXPECT_EQ(changes[i].at("count"), change.count);
        EXPECT_EQ(changes[i].at("text"), change.text);
        // field and fieldName appear only for a change with fieldNumber above 0. The name is
        // looked up from that number.
        EXPECT_EQ(changes[i].contains("field"), change.fieldNumber > 0);
        if (change.fieldNumber > 0) {
            EXPECT_EQ(changes[i].at("field"), change.fieldNumber);
            EXPECT_EQ(changes[i].at("fieldName"), fieldNameByNumber(change.fieldNumber));
        }
    }
    // The separator change comes first, and its from value keeps the quotes around the character.
    EXPECT_EQ(changes.front().at("kind"), "separator");
    EXPECT_EQ(changes.front().at("from"), "';'");
}

// pandas' to_csv: a header row and an index column, both left out.
TEST(ConvertCommand, JsonHoldsTheHeaderAndIndexColumnLeftOut) {
    ScratchDir dir;
    std::string input;
    // The header row starts with an empty cell for the index column, followed by every catalogue
    // name.
    for (const FieldSpec& field : fieldCatalogue) input += "," + std::string(field.name);
    // Each data row starts with its index, 0 or 1, before the spreadsheet record.
    input += "\n0," + spreadsheetRecord(',') + "\n1," + spreadsheetRecord(',') + "\n";
    writeFile(dir.file("in.csv"), input);
    const ProgramRun run = convertCommand(dir, {"--format=json", "in.csv", "out.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const json object = json::parse(run.out);
    EXPECT_EQ(object.at("records"), 2);
    std::map<std::string, json> byKind;
    for (const json& change : object.at("changes")) byKind[change.at("kind")] = change;
    ASSERT_EQ(byKind.count("header-removed"), 1u) << run.out;
    EXPECT_EQ(byKind["header-removed"].at("from"), "field names");
    EXPECT_EQ(byKind["header-removed"].at("text"), "header row of field names removed");
    ASSERT_EQ(byKind.count("index-column-removed"), 1u) << run.out;
    // The count of removed index cells is one per data row: 2.
    EXPECT_EQ(byKind["index-column-removed"].at("count"), 2);
}

// A spreadsheet's damage goes out after the changes, and in the JSON with every kept site.
TEST(ConvertCommand, NamesDamageInTextAndJson) {
    ScratchDir dir;
    const std::string input = importRecord({{isCertifiedField, "TRUE"}}) + "\r\n" +
                              importRecord({{4, R"("1.00009876543121E+016")"}}) + "\r\n\r\n" +
                              importRecord({{5, "\"2E+5\""}, {15, "12345678901234567"}}) + "\r\n";
    writeFile(dir.file("in.csv"), input);
    const ProgramRun text = convertCommand(dir, {"in.csv", "out.csv"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    // The change lines come first, then one line for each kind of damage, listing every site as
    // field, record and line.
    const std::vector<std::string> expected = {
        "1 × IsCertified word for yes or no → 1 or 0",
        "damage left as it is: 2 × VIN or stock number in scientific notation: VIN of record 2 "
        "(line 2), StockNumber of record 4 (line 4)",
        "damage left as it is: 1 × number of more than 15 significant digits: Miles of record 4 "
        "(line 4)",
    };
    EXPECT_EQ(lines(text.out), expected);

    const ProgramRun run = convertCommand(dir, {"--format=json", "in.csv", "out.csv"});
    ASSERT_EQ(run.exitStatus, 0);
    // Damage is grouped by kind. Each group has a count, the same text as the text line, and sites
    // with field number, name, record and line.
    const json damage = json::parse(run.out).at("damage");
    ASSERT_EQ(damage.size(), 2u);
    EXPECT_EQ(damage[0].at("kind"), "scientific-notation");
    EXPECT_EQ(damage[0].at("count"), 2);
    EXPECT_EQ(damage[0].at("text"), expected[1]);
    const json firstSites = {
        {{"field", 4}, {"fieldName", "VIN"}, {"record", 2}, {"line", 2}},
        {{"field", 5}, {"fieldName", "StockNumber"}, {"record", 4}, {"line", 4}},
    };
    EXPECT_EQ(damage[0].at("sites"), firstSites);
    EXPECT_EQ(damage[1].at("kind"), "too-many-digits");
    EXPECT_EQ(damage[1].at("sites").at(0).at("fieldName"), "Miles");
}

TEST(ConvertCommand, JsonOfARefusalNamesItsReason) {
    ScratchDir dir;
    writeFile(dir.file("in.csv"), spreadsheetRecord(',') + "\n");
    // Eight archive header bytes followed by the word mimetype; the converter refuses this as
    // workbook input (status "workbook-input").
    writeFile(dir.file("stock.ods"), std::string("PK\x03\x04\x0a\x00\x00\x00", 8) + "mimetype");
    // A name that is not UTF-8 comes out as display text, so the JSON stays valid.
    const std::string oddName = "in\xE9.csv";
    writeFile(dir.file(oddName), "a;b\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* status;
        int exitStatus;
    };
    // Each refusal still gives one JSON object with a message, empty changes and damage, and no
    // records count. The second case passes --format and json as two separate arguments.
    const Case cases[] = {
        {{"--format=json", "in.csv", "in.csv"}, "same-file", 64},
        {{"--format", "json", oddName, "out.csv"}, "no-separator", 3},
        {{"--format=json", "missing.csv", "out.csv"}, "input-unreadable", 3},
        {{"--format=json", "stock.ods", "out.csv"}, "workbook-input", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const ProgramRun run = convertCommand(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        const json object = json::parse(run.out);
        EXPECT_EQ(object.at("status"), c.status);
        EXPECT_EQ(object.at("exitStatus"), c.exitStatus);
        EXPECT_FALSE(object.at("message").get<std::string>().empty());
        EXPECT_TRUE(object.at("changes").empty());
        EXPECT_TRUE(object.at("damage").empty());
        EXPECT_FALSE(object.contains("records"));
    }
    // The odd byte in the name must come out in the input field as the display text iné.csv.
    EXPECT_EQ(json::parse(convertCommand(dir, cases[1].arguments).out).at("input"), "iné.csv");
}

// The script's workbook has an empty sheet "Read me" before its data sheet "Stock".
TEST(ConvertCommand, WorkbookSheetsAreListedAndChosen) {
    ScratchDir dir;
    // A fixture workbook found under KAVRO_CONVERT_FIXTURES.
    const std::string workbook = std::string(KAVRO_CONVERT_FIXTURES) + "/openpyxl-stock.xlsx";
    const ProgramRun listed = convertCommand(dir, {"--list-sheets", workbook});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    // Each listed line gives the sheet's number and name separated by a tab, and marks the sheet
    // converted by default. The empty Read me sheet is not that sheet.
    EXPECT_EQ(listed.out, "1\tRead me\n2\tStock\t(converted by default)\n");
    const ProgramRun listedJson = convertCommand(dir, {"--list-sheets", "--format=json", workbook});
    EXPECT_EQ(json::parse(listedJson.out).at("sheets"),
              json::parse(R"([{"number":1,"name":"Read me","converted":false},
                              {"number":2,"name":"Stock","converted":true}])"));

    // Without --sheet the Stock sheet is converted: 20 records, with its header row removed.
    const ProgramRun converted = convertCommand(dir, {workbook, "out.csv"});
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_NE(converted.err.find("(sheet Stock) → out.csv: 20 records"), std::string::npos)
        << converted.err;
    EXPECT_NE(converted.out.find("header row of field names removed\n"), std::string::npos);

    // --sheet=Read me picks the empty sheet by name. The JSON names it and lists both sheets,
    // counts 0 records, and the output file is empty.
    const ProgramRun named =
        convertCommand(dir, {"--format=json", "--sheet=Read me", workbook, "empty.csv"});
    const json object = json::parse(named.out);
    EXPECT_EQ(object.at("sheet"), "Read me");
    EXPECT_EQ(object.at("sheets"), json::parse(R"(["Read me","Stock"])"));
    EXPECT_EQ(object.at("records"), 0);
    EXPECT_EQ(readFile(dir.file("empty.csv")), "");

    // --sheet 9 is looked up as a name, not a position. The result is status 3, a message counting
    // the workbook's 2 sheets, and no output file.
    const ProgramRun missing = convertCommand(dir, {"--sheet", "9", workbook, "none.csv"});
    EXPECT_EQ(missing.exitStatus, 3);
    EXPECT_NE(missing.err.find("has no sheet named 9 (it has 2)"), std::string::npos)
        << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.csv")));
}

}  // namespace
}  // namespace kavro::testing
