/*
 * Tests field validation in two ways. The first tests run whole records through checkBytes and
 * compare the report and the OK, ERROR and WARNING side files with texts built here from the same
 * message helpers. A record can be accepted unchanged, rejected with the field as it stood, or
 * accepted with a warning and a repaired field. The later tests read one record with readRecord,
 * trim its field views and call validateFields directly. That shows the values, state flags and
 * recorded warnings the side files do not show, and lets the shortcut be compared with the
 * step-by-step judging.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field_validator.h"
#include "input_source.h"
#include "record_findings.h"
#include "record_reader.h"
#include "test_support.h"
#include "text.h"

namespace kavro::testing {
namespace {

// Heads the report once, just before its first warning line and not at its start: when an error
// comes first, as in AnErrorEndsTheWalk, the preamble follows that error's block.
const std::string preamble =
    "Warnings are probably not errors, but should be treated as pointers to improve the "
    "datafile.\r\nThey are given only ONCE for each field and type of error.\r\n\r\n";

// The validator's own texts: the tests compare whole messages, so a change of wording in the
// validator must be made here too.
const std::string dealerRule =
    "At least one of VendorDealerId and KavroDealerId must be present. KavroDealerId can not be "
    "set to 0.";
const std::string notProperlyQuoted = "The field is not properly quoted.";
const std::string decimalCharacters =
    "The Field contains illegal characters; the expected input should be P_DECIMAL(18,2) and the "
    "valid input characters are: .0123456789";
const std::string integerCharacters =
    "The Field contains an illegal character; expected characters: 0123456789";
const std::string sqlIntRange = "The value doesn't fit into a SQL INT";
const std::string smallIntRange = "The value doesn't fit into a SMALLINT";
const std::string tinyIntRange = "The value doesn't fit into a TINYINT";

// Warning for a required field left empty, built from the field's name as the catalogue spells it.
std::string requiredButEmpty(const std::string& name) {
    return "the field \"" + name + " is required, but empty.";
}

// Error for a field that must be quoted; it is given for an unquoted value as well as for an empty
// one.
std::string mustBeQuoted(const std::string& name) {
    return "The field " + name +
           " is required to be quoted and missing values should be handled as empty quotes: "
           "\"\".";
}

// Warning for a number field whose value is empty, or comes before a character error as in the
// negative price case.
std::string numberExpected(const std::string& name) {
    return "the field \"" + name +
           "\" is required to have a value, a value of 0 is not displayed. (no quotes allowed!)";
}

// The warning holds a CR LF of its own, so one warning takes two lines in the report and in the
// side file; lengthWarning("ExteriorColor", 49, 25) names a length of 49 against a maximum of 25.
std::string lengthWarning(const std::string& name, int length, int maximum) {
    return "the field " + name + " has a length of " + std::to_string(length) + " where " +
           std::to_string(maximum) + " is the maximum length.\r\nThe data might be trimmed or " +
           "changed.";
}

// Error for a value past its field's limit; tooLong(26, 25) is the quoted VIN of 26 characters
// with blanks inside its quotes, which are not counted.
std::string tooLong(int length, int maximum) {
    return "The data is too long: " + std::to_string(length) + ", where " +
           std::to_string(maximum) + " is allowed.";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Record and line are 1-based; they differ only when a record spans more than one line, which no
// test here does.
std::string errorHeading(int record, int line) {
    return "There is an error in record " + std::to_string(record) + " on line " +
           std::to_string(line) + "\r\n";
}

// The three lines an error gives, in the report and in the ERROR file alike.
std::string fieldErrorLines(const std::string& name, const std::string& value,
                            const std::string& message) {
    return "The Field:  " + name + "\r\nContaining: " + value + "\r\nError:" + message + "\r\n";
}

// Report form of a warning, with the line number; warningLine below is the side-file form, without
// it.
std::string reportLine(int line, const std::string& message) {
    return "Warning: on line " + std::to_string(line) + ", " + message + "\r\n";
}

std::string warningLine(const std::string& message) { return "Warning: " + message + "\r\n"; }

// A side-file block for a record whose text ends with its own line end.
std::string block(const std::string& lines, const std::string& recordText) {
    // The record text brings its own CR LF, so a block ends in an empty line after it.
    return lines + "Line: " + recordText + "\r\n\r\n";
}

// Each pair gives a 1-based field number and the raw text that replaces that field of the valid
// record; no pairs gives the valid record itself.
std::string line(std::initializer_list<std::pair<int, std::string>> overrides = {}) {
    return makeRecord(overrides) + "\r\n";
}

TEST(FieldValidator, AcceptsWellFormedValuesWithoutRemark) {
    // Each row pairs a label with a record written without its line end. Some rows sit just inside
    // limits that the reject cases pass. An unquoted vendor dealer id of 52 is accepted because,
    // as its label says, it loses its first and last characters. A quoted one of 52 is rejected
    // with tooLong(52, 50). Twenty-five characters is the longest VIN, stock number and colour the
    // validator allows without a remark.
    const std::pair<const char*, std::string> cases[] = {
        {"the valid record", makeRecord()},
        {"vendor dealer id alone", makeRecord({{2, "\"V1\""}, {3, ""}})},
        {"dealer id written in quotes", makeRecord({{3, "\"4711\""}})},
        {"dealer id 00 is the number 0", makeRecord({{3, "00"}})},
        {"unquoted vendor dealer id loses its ends", makeRecord({{2, std::string(52, 'V')}})},
        {"three characters are not empty", makeRecord({{5, "\" \""}})},
        {"empty quoted trim", makeRecord({{9, "\"\""}})},
        {"price of a point and digits", makeRecord({{13, ".5"}})},
        {"price in quotes", makeRecord({{13, "\"12.50\""}})},
        {"points are not counted", makeRecord({{14, "1.2.3"}, {22, "."}})},
        {"largest SQL INT", makeRecord({{15, "2147483647"}})},
        {"largest SMALLINT", makeRecord({{6, "32767"}})},
        {"largest TINYINT", makeRecord({{26, "255"}})},
        {"longest VIN and stock number",
         makeRecord({{4, quoted(std::string(25, 'W'))}, {5, quoted(std::string(25, 'S'))}})},
        {"longest colours",
         makeRecord({{16, quoted(std::string(25, 'e'))}, {17, quoted(std::string(25, 'i'))}})},
        {"bit in quotes", makeRecord({{18, "\"1\""}, {21, "\"0\""}})},
        {"long texts have no limit", makeRecord({{19, quoted(std::string(2500, 'n'))},
                                                 {29, quoted(std::string(40001, 'c'))},
                                                 {31, quoted(std::string(4500, 'i'))}})},
    };
    for (const auto& [what, record] : cases) {
        // A fresh directory per case, so side files from one case never reach the next.
        ScratchDir dir;
        const CheckOutcome outcome = checkBytes(dir, record + "\r\n");
        // An accepted record with no remark leaves the report empty and reaches the OK file byte
        // for byte; neither an ERROR nor a WARNING file exists.
        EXPECT_EQ(outcome.report, "") << what;
        EXPECT_EQ(outcome.ok, record + "\r\n") << what;
        EXPECT_FALSE(outcome.error.has_value()) << what;
        EXPECT_FALSE(outcome.warning.has_value()) << what;
    }
}

struct RejectCase {
    const char* what;
    std::string record;  // without its line end
    std::string name;
    std::string containing;
    std::string error;
    // Empty when the failing field gives no warning; otherwise the warning comes before the error
    // in the report.
    std::string warning = {};  // given by the failing field before its error
};

TEST(FieldValidator, RejectsWithTheFieldAsItStoodInTheFile) {
    const std::string longVin = std::string(26, 'W');
    // containing is the field as it stood in the file, quotes and inner blanks included. An empty
    // unquoted dealer id shows as nothing, while an empty quoted one shows as two quotes. The
    // quoted VIN with two blanks on each side is shown whole, but tooLong counts only its 26
    // letters.
    const RejectCase cases[] = {
        {"both dealer ids absent", makeRecord({{2, ""}, {3, ""}}), "KavroDealerID", "", dealerRule},
        {"empty quoted vendor dealer id", makeRecord({{2, "\"\""}, {3, ""}}), "KavroDealerID", "",
         dealerRule},
        {"quoted empty dealer id", makeRecord({{2, ""}, {3, "\"\""}}), "KavroDealerID", "\"\"",
         dealerRule},
        {"dealer id 0 beside a vendor dealer id", makeRecord({{3, "0"}}), "KavroDealerID", "0",
         dealerRule},
        {"dealer id 0 in quotes and blanks", makeRecord({{3, "\" 0 \""}}), "KavroDealerID",
         "\" 0 \"", dealerRule},
        {"dealer id with a sign", makeRecord({{3, "+5"}}), "KavroDealerID", "+5",
         integerCharacters},
        {"unquoted VIN", makeRecord({{4, "1HGCM82633A004352"}}), "VIN", "1HGCM82633A004352",
         notProperlyQuoted},
        {"unquoted make", makeRecord({{7, "Honda"}}), "Make", "Honda", notProperlyQuoted},
        {"empty trim", makeRecord({{9, ""}}), "Trim", "", mustBeQuoted("Trim")},
        {"unquoted trim", makeRecord({{9, "EX"}}), "Trim", "EX", mustBeQuoted("Trim")},
        {"unquoted images", makeRecord({{31, "a.jpg"}}), "Images", "a.jpg", mustBeQuoted("Images")},
        {"quoted VIN too long", makeRecord({{4, quoted("  " + longVin + "  ")}}), "VIN",
         quoted("  " + longVin + "  "), tooLong(26, 25)},
        {"quoted vendor dealer id too long", makeRecord({{2, quoted(std::string(52, 'V'))}}),
         "VendorDealerID", quoted(std::string(52, 'V')), tooLong(52, 50)},
        {"drive too long", makeRecord({{12, quoted(std::string(51, 'd'))}}), "Drive",
         quoted(std::string(51, 'd')), tooLong(51, 50)},
        {"colour of 50", makeRecord({{16, quoted(std::string(50, 'e'))}}), "ExteriorColor",
         quoted(std::string(50, 'e')), tooLong(50, 25)},
        {"web special spelt out", makeRecord({{21, "true"}}), "WebSpecial", "true", tooLong(4, 1)},
        {"year of seven digits", makeRecord({{6, "1000000"}}), "Year", "1000000", tooLong(7, 6)},
        {"mpg of four digits", makeRecord({{27, "1000"}}), "MPGHiway", "1000", tooLong(4, 3)},
        {"price with a letter", makeRecord({{13, "12a"}}), "SalePrice", "12a", decimalCharacters},
        {"book value not a number", makeRecord({{22, "N/A"}}), "BookValue", "N/A",
         decimalCharacters},
        {"certified of one letter", makeRecord({{18, "Y"}}), "IsCertified", "Y", "BitField: Y\r\n"},
        {"web special 2", makeRecord({{21, "2"}}), "WebSpecial", "2", "BitField: 2\r\n"},
        {"negative year", makeRecord({{6, "-1"}}), "Year", "-1", integerCharacters},
        {"miles with a point", makeRecord({{15, "1.5"}}), "Miles", "1.5", integerCharacters},
        {"vendor id with a blank", makeRecord({{1, "10 01"}}), "VendorID", "10 01",
         integerCharacters},
        {"SQL INT plus one", makeRecord({{15, "2147483648"}}), "Miles", "2147483648", sqlIntRange},
        {"SQL INT wrapping 32 bits", makeRecord({{1, "4294967296"}}), "VendorID", "4294967296",
         sqlIntRange},
        {"eleven digits", makeRecord({{3, "99999999999"}}), "KavroDealerID", "99999999999",
         sqlIntRange},
        {"SMALLINT plus one", makeRecord({{6, "32768"}}), "Year", "32768", smallIntRange},
        {"SMALLINT wrapping 16 bits", makeRecord({{6, "65536"}}), "Year", "65536", smallIntRange},
        {"TINYINT plus one", makeRecord({{26, "256"}}), "MPGCity", "256", tinyIntRange},
        {"empty certified", makeRecord({{18, ""}}), "IsCertified", "", "BitField: \r\n",
         requiredButEmpty("IsCertified")},
        {"empty web special", makeRecord({{21, ""}}), "WebSpecial", "", "BitField: \r\n",
         requiredButEmpty("WebSpecial")},
        {"empty VIN", makeRecord({{4, ""}}), "VIN", "", notProperlyQuoted, requiredButEmpty("VIN")},
        {"negative price", makeRecord({{13, "-5"}}), "SalePrice", "-5", decimalCharacters,
         numberExpected("SalePrice")},
        {"quoted letter as price", makeRecord({{14, "\"x\""}}), "ListPrice", "\"x\"",
         decimalCharacters, numberExpected("ListPrice")},
        {"miles as a word", makeRecord({{15, "abc"}}), "Miles", "abc", integerCharacters,
         numberExpected("Miles")},
    };
    for (const RejectCase& c : cases) {
        ScratchDir dir;
        const CheckOutcome outcome = checkBytes(dir, c.record + "\r\n");
        const std::string lines = fieldErrorLines(c.name, c.containing, c.error);
        const std::string warned = c.warning.empty() ? "" : preamble + reportLine(1, c.warning);
        EXPECT_EQ(outcome.report, warned + errorHeading(1, 1) + lines + "\r\n") << c.what;
        // The ERROR file gets the same field lines and the record's own text, line end included,
        // unchanged.
        EXPECT_EQ(outcome.error, block(lines, c.record + "\r\n")) << c.what;
        // Warnings of a rejected record go to no side file.
        EXPECT_FALSE(outcome.warning.has_value()) << c.what;
        // The only record is rejected, so no OK output exists.
        EXPECT_FALSE(outcome.ok.has_value()) << c.what;
    }
}

struct WarnCase {
    const char* what;
    std::string record;  // without its line end
    std::string warning;
    // Equal to record unless the validator repaired a field; the WARNING and OK files both get
    // this form.
    std::string okRecord;  // the record as the OK file gets it
};

TEST(FieldValidator, AcceptsWithAWarningAndRepairsTwoFields) {
    // Twenty-eight letters and "-1", 30 characters: past the stock number's 25, so the validator
    // replaces it with 0 and warns.
    const std::string stock30 = std::string(28, 'S') + "-1";
    // IsCertified TRUE and True become 1, while yes and 10 become 0. Each repair also warns of the
    // old length against a maximum of 1. A repair keeps the field's quotes, so "True" becomes "1"
    // in quotes, and the stock number of 30 becomes 0 in quotes. Colours of 26 and 49 only draw a
    // length warning and stay as they are; the reject cases turn 50 into an error.
    const WarnCase cases[] = {
        {"empty vendor id", makeRecord({{1, ""}}), requiredButEmpty("VendorID"),
         makeRecord({{1, ""}})},
        {"empty year", makeRecord({{6, ""}}), requiredButEmpty("Year"), makeRecord({{6, ""}})},
        {"VIN as empty quotes", makeRecord({{4, "\"\""}}), requiredButEmpty("VIN"),
         makeRecord({{4, "\"\""}})},
        {"required book value empty", makeRecord({{22, ""}}), requiredButEmpty("BookValue"),
         makeRecord({{22, ""}})},
        {"empty price", makeRecord({{13, ""}}), numberExpected("SalePrice"),
         makeRecord({{13, ""}})},
        {"price as empty quotes", makeRecord({{14, "\"\""}}), numberExpected("ListPrice"),
         makeRecord({{14, "\"\""}})},
        {"empty mpg", makeRecord({{26, ""}}), numberExpected("MPGCity"), makeRecord({{26, ""}})},
        {"certified TRUE", makeRecord({{18, "TRUE"}}),
         "In IsCertified replaced TRUE with 1, so that it can be imported.\r\n" +
             lengthWarning("IsCertified", 4, 1),
         makeRecord({{18, "1"}})},
        {"certified yes", makeRecord({{18, "yes"}}),
         "In IsCertified replaced yes with 0, so that it can be imported.\r\n" +
             lengthWarning("IsCertified", 3, 1),
         makeRecord({{18, "0"}})},
        {"certified 10", makeRecord({{18, "10"}}),
         "In IsCertified replaced 10 with 0, so that it can be imported.\r\n" +
             lengthWarning("IsCertified", 2, 1),
         makeRecord({{18, "0"}})},
        {"certified true in quotes", makeRecord({{18, "\"True\""}}),
         "In IsCertified replaced True with 1, so that it can be imported.\r\n" +
             lengthWarning("IsCertified", 4, 1),
         makeRecord({{18, "\"1\""}})},
        {"stock number of 30", makeRecord({{5, quoted(stock30)}}),
         "In Stocknumber replaced " + stock30 + " with 0, so that it can be imported.\r\n" +
             lengthWarning("StockNumber", 30, 25),
         makeRecord({{5, "\"0\""}})},
        {"colour of 49", makeRecord({{16, quoted(std::string(49, 'e'))}}),
         lengthWarning("ExteriorColor", 49, 25), makeRecord({{16, quoted(std::string(49, 'e'))}})},
        {"interior colour of 26", makeRecord({{17, quoted(std::string(26, 'i'))}}),
         lengthWarning("InteriorColor", 26, 25), makeRecord({{17, quoted(std::string(26, 'i'))}})},
    };
    for (const WarnCase& c : cases) {
        ScratchDir dir;
        const CheckOutcome outcome = checkBytes(dir, c.record + "\r\n");
        EXPECT_EQ(outcome.report, preamble + reportLine(1, c.warning)) << c.what;
        EXPECT_EQ(outcome.warning, block(warningLine(c.warning), c.okRecord + "\r\n")) << c.what;
        EXPECT_EQ(outcome.ok, c.okRecord + "\r\n") << c.what;
        EXPECT_FALSE(outcome.error.has_value()) << c.what;
    }
}

// A repair replaces the old text within the field's own bytes, not its first match in the line. An
// earlier field holding the same text keeps it, and a later field is found where an earlier repair
// moved it.
TEST(FieldValidator, RepairChangesOnlyTheRepairedField) {
    const std::string stock30 = std::string(30, 'S');
    const std::string certifiedTrue =
        "In IsCertified replaced true with 1, so that it can be imported.\r\n" +
        lengthWarning("IsCertified", 4, 1);
    // Thirty letters become 0 in quotes, which shortens the line by 29 bytes ahead of any field
    // after the stock number.
    const std::string stockRepaired = "In Stocknumber replaced " + stock30 +
                                      " with 0, so that it can be imported.\r\n" +
                                      lengthWarning("StockNumber", 30, 25);
    const struct {
        const char* what;
        std::string record;
        std::vector<std::string> warnings;
        std::string okRecord;
    } cases[] = {
        {"an earlier trim holds the same text",
         makeRecord({{9, "\"true blue\""}, {18, "true"}}),
         {certifiedTrue},
         makeRecord({{9, "\"true blue\""}, {18, "1"}})},
        {"an earlier dealer id holds the same text",
         makeRecord({{2, quoted(stock30)}, {5, quoted(stock30)}}),
         {stockRepaired},
         makeRecord({{2, quoted(stock30)}, {5, "\"0\""}})},
        {"the stock number repair moves the certified field",
         makeRecord({{5, quoted(stock30)}, {18, "true"}, {19, "\"true story\""}}),
         {stockRepaired, certifiedTrue},
         makeRecord({{5, "\"0\""}, {18, "1"}, {19, "\"true story\""}})},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const CheckOutcome outcome = checkBytes(dir, c.record + "\r\n");
        std::string reported = preamble, lines;
        for (const std::string& warning : c.warnings) {
            reported += reportLine(1, warning);
            lines += warningLine(warning);
        }
        EXPECT_EQ(outcome.report, reported) << c.what;
        EXPECT_EQ(outcome.warning, block(lines, c.okRecord + "\r\n")) << c.what;
        EXPECT_EQ(outcome.ok, c.okRecord + "\r\n") << c.what;
    }
}

// Validation stops at the first failing field: later fields draw no warnings and get no repairs,
// while a repair made before the failure stays.
TEST(FieldValidator, AnErrorEndsTheWalk) {
    ScratchDir dir;
    // Field 5 fails; the empty price and the spelt-out flag after it would draw warnings.
    const std::string unchecked = line({{5, "ST1234"}, {13, ""}, {18, "TRUE"}});
    // A repair before the error stays in the rejected record's text.
    const std::string repairedThenRejected = line({{5, quoted(std::string(30, 'S'))}, {21, "no"}});
    // Both records go through one run, so the report's order across records is under test too.
    const CheckOutcome outcome = checkBytes(dir, unchecked + repairedThenRejected);

    const std::string firstLines = fieldErrorLines("StockNumber", "ST1234", notProperlyQuoted);
    // The second record fails at WebSpecial, "no", two characters against a limit of 1, after its
    // stock number was already repaired.
    const std::string secondLines = fieldErrorLines("WebSpecial", "no", tooLong(2, 1));
    const std::string stockWarning = "In Stocknumber replaced " + std::string(30, 'S') +
                                     " with 0, so that it can be imported.\r\n" +
                                     lengthWarning("StockNumber", 30, 25);
    // Record 1's error comes first, so the preamble follows it. Record 2's repair warning, the
    // run's first warning, reaches the report before record 2's error heading.
    EXPECT_EQ(outcome.report, errorHeading(1, 1) + firstLines + "\r\n" + preamble +
                                  reportLine(2, stockWarning) + errorHeading(2, 2) + secondLines +
                                  "\r\n");
    // The second block shows the record with the stock number already repaired to 0: the rejected
    // record's text keeps the repair.
    EXPECT_EQ(outcome.error,
              block(firstLines, unchecked) + block(secondLines, line({{5, "\"0\""}, {21, "no"}})));
    // Warnings of rejected records reach no WARNING file, and with both records rejected no OK
    // output exists.
    EXPECT_FALSE(outcome.warning.has_value());
    EXPECT_FALSE(outcome.ok.has_value());
}

// The report lists a warning only the first time its field and kind occur in a run, while each
// WARNING block lists every warning of its record.
TEST(FieldValidator, WarningLinesOncePerFieldAndKindWhileEveryBlockCarriesThem) {
    ScratchDir dir;
    const std::string stock30 = std::string(30, 'S');
    const std::string emptyMake = requiredButEmpty("Make");
    const std::string emptyStock = requiredButEmpty("StockNumber");
    const std::string longStock = "In Stocknumber replaced " + stock30 +
                                  " with 0, so that it can be imported.\r\n" +
                                  lengthWarning("StockNumber", 30, 25);
    // Records 1 and 2 both have an empty Make. Records 2 and 4 both have a stock number of 30.
    // Record 3 has an empty stock number, a different kind from the over-long one on the same
    // field.
    const std::string input = line({{7, "\"\""}}) + line({{5, quoted(stock30)}, {7, "\"\""}}) +
                              line({{5, "\"\""}}) + line({{5, quoted(stock30)}});
    const CheckOutcome outcome = checkBytes(dir, input);

    // Only three report lines: record 2's empty Make and record 4's long stock number repeat
    // warnings already given. Record 3's empty stock number is new, because it is a different
    // kind.
    EXPECT_EQ(outcome.report, preamble + reportLine(1, emptyMake) + reportLine(2, longStock) +
                                  reportLine(3, emptyStock));
    const std::string repairedSecond = line({{5, "\"0\""}, {7, "\"\""}});
    const std::string repairedFourth = line({{5, "\"0\""}});
    // Record 2's block lists the stock repair before the empty Make, in field order (field 5
    // before field 7). Record 4's block still carries its stock warning.
    EXPECT_EQ(outcome.warning,
              block(warningLine(emptyMake), line({{7, "\"\""}})) +
                  block(warningLine(longStock) + warningLine(emptyMake), repairedSecond) +
                  block(warningLine(emptyStock), line({{5, "\"\""}})) +
                  block(warningLine(longStock), repairedFourth));
    EXPECT_EQ(outcome.ok,
              line({{7, "\"\""}}) + repairedSecond + line({{5, "\"\""}}) + repairedFourth);
    EXPECT_FALSE(outcome.error.has_value());
}

// The first unquoted Location in a run is an error; after it the validator forgives unquoted
// values in that field for the rest of the run, so the rule holds across records.
TEST(FieldValidator, UnquotedLocationIsAnErrorOnlyOnceARun) {
    ScratchDir dir;
    const std::string first = line({{20, "Store"}});
    // Forgiven from now on, but its first and last characters still go: 27 leave 25.
    const std::string fits = line({{20, "<" + std::string(25, 'L') + ">"}});
    // Twenty-eight characters lose their first and last and leave 26, one past the limit, so
    // record 4 is rejected; its error still shows the value whole.
    const std::string overLong = "<" + std::string(26, 'L') + ">";
    const CheckOutcome outcome =
        checkBytes(dir, first + fits + line({{20, ""}}) + line({{20, overLong}}));

    const std::string firstLines = fieldErrorLines("Location/Reserved Field 20", "Store",
                                                   mustBeQuoted("Location/Reserved Field 20"));
    const std::string lastLines =
        fieldErrorLines("Location/Reserved Field 20", overLong, tooLong(26, 25));
    // Record 2 (27 characters, 25 left) and the empty record 3 pass; only records 1 and 4 appear,
    // with record and line numbers 1 and 4.
    EXPECT_EQ(outcome.report,
              errorHeading(1, 1) + firstLines + "\r\n" + errorHeading(4, 4) + lastLines + "\r\n");
    EXPECT_EQ(outcome.error, block(firstLines, first) + block(lastLines, line({{20, overLong}})));
    EXPECT_EQ(outcome.ok, fits + line({{20, ""}}));
    EXPECT_FALSE(outcome.warning.has_value());
}

// An empty unquoted Location on record 1 is rejected, and an empty SalePrice on record 2 warns.
// The preamble comes only before record 2's warning, so the earlier error did not count as a
// warning.
TEST(FieldValidator, LocationQuotingErrorDoesNotCountAsTheFirstWarning) {
    ScratchDir dir;
    const CheckOutcome outcome = checkBytes(dir, line({{20, ""}}) + line({{13, ""}}));
    EXPECT_EQ(outcome.report, errorHeading(1, 1) +
                                  fieldErrorLines("Location/Reserved Field 20", "",
                                                  mustBeQuoted("Location/Reserved Field 20")) +
                                  "\r\n" + preamble + reportLine(2, numberExpected("SalePrice")));
}

// The record-level interface, for what the side files do not show.
struct Validated {
    // Owns the bytes the field views point into, so those views stay valid for as long as this
    // object does.
    std::string bytes;  // the record as read; the field values are views into it
    RecordState state;
    // The state's observer, set in readAndValidate; warnings recorded here form the warning lines.
    FindingRecorder findings;  // the warnings, as they come
    // Empty when validation passed.
    std::optional<FieldError> error;
    bool passed = false;
    // The warnings' lines, as the WARNING file gives them.
    std::string warningLines() const {
        std::string lines;
        for (const RecordedFinding& warning : findings.findings)
            lines += warningLine(warning.message);
        return lines;
    }
    // Empty when no error was returned.
    std::string message() const { return error ? error->message : std::string(); }
};

// Reads one record and validates it as the run does.
void readAndValidate(Validated& v, const std::string& record) {
    // The CR LF ends the record for the reader; v.bytes must hold the text before the source reads
    // from it, since the field views end up pointing into it.
    v.bytes = record + "\r\n";
    InputSource source(v.bytes);
    // Set before reading, so every warning of this record is recorded in v.findings.
    v.state.observer = &v.findings;
    // On a failed read the ASSERT returns from this function early, with the reader's account of
    // the problem, before any validation.
    ASSERT_TRUE(readRecord(source, v.state)) << recordProblemText(v.state);
    // Each field view is trimmed in place before validation, as the run does; quotes are still in
    // the views at this point.
    for (std::string_view& field : v.state.recordFields) field = trimmedView(field);
    v.error = validateFields(v.state);
    v.passed = !v.error;
}

// After validation the field views hold the values without their quotes and without the blanks
// that were inside the quotes.
TEST(FieldValidatorValues, AreLeftWithoutTheirQuotesAndTrimmed) {
    Validated v;
    // Field 9 has a blank, a tab and two blanks inside its quotes and must become EX; field 28 is
    // two quoted blanks and must become empty.
    readAndValidate(v, makeRecord({{1, "\"1001\""},
                                   {3, "\" 4711\""},
                                   {9, "\" \tEX  \""},
                                   {13, "\"12.50\""},
                                   {28, "\"  \""}}));
    ASSERT_TRUE(v.passed) << v.message();
    // The valid record's values as validation leaves them; entries 1, 3, 9, 13 and 28 come from
    // the overrides above.
    const std::array<std::string, fieldCount> expected = {"1001",
                                                          "D-17",
                                                          "4711",
                                                          "1HGCM82633A004352",
                                                          "ST1234",
                                                          "2003",
                                                          "Honda",
                                                          "Civic",
                                                          "EX",
                                                          "2.0L I4",
                                                          "CVT",
                                                          "FWD",
                                                          "12.50",
                                                          "19995.00",
                                                          "42000",
                                                          "Blue",
                                                          "Black",
                                                          "1",
                                                          "One owner, clean history",
                                                          "",
                                                          "0",
                                                          "17500.00",
                                                          "KBB",
                                                          "Good",
                                                          "Gasoline",
                                                          "31",
                                                          "40",
                                                          "",
                                                          "",
                                                          "Sunroof,Heated seats",
                                                          "https://img.example/1.jpg"};
    for (int i = 0; i < fieldCount; ++i) {
        EXPECT_EQ(v.state.recordFields[i], expected[i]) << "field " << i + 1;
    }
    // Quoted numbers and blanks inside quotes draw no warning.
    EXPECT_FALSE(v.state.hasWarning);
}

// Everything a validation leaves for the rest of the check.
std::string outcomeOf(const Validated& v) {
    // A passed record has no error, so the default FieldError stands in its place and adds empty
    // or zero parts.
    const FieldError error = v.error.value_or(FieldError{});
    // Everything is joined with "|" into one string, so one comparison covers the verdict,
    // message, the state's flags as 0 or 1, error kind, field number and value, warnings, current
    // line and every field view, and a failure prints it all.
    std::string outcome = std::string(v.passed ? "passed" : "failed") + "|" + error.message + "|" +
                          std::to_string(v.state.hasError) + std::to_string(v.state.hasWarning) +
                          "|" + std::to_string(int(error.kind)) + "|" +
                          std::to_string(error.fieldNumber) + "|" + std::string(error.value) + "|" +
                          v.warningLines() + "|" + std::string(v.state.currentLine);
    for (const std::string_view field : v.state.recordFields) outcome += "|" + std::string(field);
    return outcome;
}

// Values at and past every limit that the shortcut tests, in every field: the shortcut must
// judge each as the validator's steps do.
TEST(FieldValidatorValues, ShortcutJudgesAsTheStepsDo) {
    // Values around the limits the messages name: 255/256, 32767/32768, 2147483647/2147483648,
    // 25/26 and 49/50 characters, empty and blank quotes, points, signs, letters and spelt-out
    // flags. Blanks inside quotes check that trimming comes before counting.
    const std::vector<std::string> values = {"",
                                             "0",
                                             "1",
                                             "2",
                                             "00",
                                             "12",
                                             "255",
                                             "256",
                                             "0255",
                                             "9999",
                                             "32767",
                                             "32768",
                                             "123456789",
                                             "2147483647",
                                             "2147483648",
                                             "12345678901",
                                             "123456789012",
                                             "1.5",
                                             ".5",
                                             ".",
                                             "1.2.3",
                                             "-1",
                                             "1e3",
                                             "abc",
                                             "true",
                                             "TRUE",
                                             "x",
                                             std::string(21, '9'),
                                             std::string(22, '9'),
                                             "\"\"",
                                             "\" \"",
                                             "\"  \"",
                                             "\"x\"",
                                             "\"  x  \"",
                                             "\"12\"",
                                             "\"0\"",
                                             "\"1\"",
                                             "\"true\"",
                                             quoted(std::string(20, 'a')),
                                             quoted(std::string(21, 'a')),
                                             quoted(std::string(25, 'a')),
                                             quoted(std::string(26, 'a')),
                                             quoted(std::string(49, 'a')),
                                             quoted(std::string(50, 'a')),
                                             quoted(" " + std::string(25, 'a') + " "),
                                             std::string(26, 'a'),
                                             quoted(std::string(2001, 'n'))};
    // Every value in every field, so the shortcut is checked even where a value makes no sense for
    // the field.
    for (int field = 1; field <= fieldCount; ++field) {
        for (const std::string& value : values) {
            const std::string record = makeRecord({{field, value}});
            Validated withShortcut;
            Validated withSteps;
            // Only withSteps turns the shortcut off; withShortcut keeps the state's default.
            withSteps.state.fieldShortcut = false;
            readAndValidate(withShortcut, record);
            readAndValidate(withSteps, record);
            // The label shows field and value, so a difference points at the exact pair.
            EXPECT_EQ(outcomeOf(withShortcut), outcomeOf(withSteps))
                << "field " << field << ", value [" << value << "]";
        }
    }
}

// Validation stops at a failing field and changes nothing after it.
TEST(FieldValidatorValues, AfterTheFailingFieldAreUntouched) {
    Validated v;
    readAndValidate(v, makeRecord({{5, "ST1234"}, {13, ""}, {18, "TRUE"}}));
    ASSERT_FALSE(v.passed);
    // fieldNumber is 1-based, hence the minus one into the catalogue.
    EXPECT_EQ(fieldCatalogue[std::size_t(v.error->fieldNumber - 1)].name, "StockNumber");
    // The error's value is the failing field's text as trimmed before validation, still without
    // quotes.
    EXPECT_EQ(v.error->value, "ST1234");
    EXPECT_EQ(v.error->message, notProperlyQuoted);
    const std::string checked[] = {"1001", "D-17", "4711", "1HGCM82633A004352"};
    // Fields 1 to 4, validated before the failure, already stand without their quotes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.state.recordFields[i], checked[i]) << i + 1;
    // Fields 6 on must equal validFields() with fields 13 and 18 set to the overrides: the empty
    // price drew no warning and TRUE was not repaired.
    std::array<std::string, fieldCount> asRead = validFields();
    asRead[12] = "";
    asRead[17] = "TRUE";
    for (int i = 5; i < fieldCount; ++i) {
        EXPECT_EQ(v.state.recordFields[i], asRead[i]) << "field " << i + 1;
    }
    EXPECT_FALSE(v.state.hasWarning);
    EXPECT_EQ(v.warningLines(), "");
    // No repair happened, so the current line is the record as read.
    EXPECT_EQ(v.state.currentLine, makeRecord({{5, "ST1234"}, {13, ""}, {18, "TRUE"}}) + "\r\n");
}

// Each record draws a single verdict: the labels name the verdict, and each case gives only the
// text it must produce.
TEST(FieldValidatorMessages, AreTheVerdictsOwnTexts) {
    const struct {
        const char* what;
        std::string record;
        std::string warnings;  // the warnings' lines
        std::string message;   // the error's text
    } cases[] = {
        {"D is set", makeRecord({{3, "0"}}), "", dealerRule},
        {"Q1 is set", makeRecord({{7, "Honda"}}), "", notProperlyQuoted},
        {"Q2 is set", makeRecord({{9, "EX"}}), "", mustBeQuoted("Trim")},
        {"T1 is set", makeRecord({{13, "1x"}}), "", decimalCharacters},
        {"T2 is set", makeRecord({{21, "2"}}), "", "BitField: 2\r\n"},
        {"T3 is set", makeRecord({{6, "2O19"}}), "", integerCharacters},
        {"T4 is set", makeRecord({{15, "2147483648"}}), "", sqlIntRange},
        {"T5 is set", makeRecord({{6, "32768"}}), "", smallIntRange},
        {"T6 is set", makeRecord({{27, "256"}}), "", tinyIntRange},
        {"E is set", makeRecord({{21, "true"}}), "", tooLong(4, 1)},
        {"W1 is set", makeRecord({{1, ""}}), warningLine(requiredButEmpty("VendorID")), ""},
        {"W2 is set", makeRecord({{13, ""}}), warningLine(numberExpected("SalePrice")), ""},
        {"W3 is set", makeRecord({{16, quoted(std::string(26, 'e'))}}),
         warningLine(lengthWarning("ExteriorColor", 26, 25)), ""},
        {"W3 follows the repair sentence", makeRecord({{18, "TRUE"}}),
         warningLine("In IsCertified replaced TRUE with 1, so that it can be imported.\r\n" +
                     lengthWarning("IsCertified", 4, 1)),
         ""},
        {"W1 comes before the quoting error", makeRecord({{7, ""}}),
         warningLine(requiredButEmpty("Make")), notProperlyQuoted},
    };
    for (const auto& c : cases) {
        Validated v;
        readAndValidate(v, c.record);
        EXPECT_EQ(v.warningLines(), c.warnings) << c.what;
        EXPECT_EQ(v.message(), c.message) << c.what;
    }
}

// When a repair's old text does not stand in the field's own bytes, the line is left as read, but
// the field view still gets the new value.
TEST(FieldValidatorRepair, LeavesTheLineAloneWhenTheOldTextIsNotInTheField) {
    Validated v;
    // Set by hand, since this test calls readRecord and validateFields itself instead of using
    // readAndValidate, and trims nothing.
    v.state.observer = &v.findings;
    const std::string record = makeRecord({{18, "true"}});
    const std::string bytes = record + "\r\n";
    InputSource source(bytes);
    ASSERT_TRUE(readRecord(source, v.state));
    // "Blue" stands in ExteriorColor, not in the certified field's bytes.
    v.state.recordFields[17] = "Blue";
    // The repair is only a warning, so validateFields returns no error.
    ASSERT_FALSE(validateFields(v.state));
    EXPECT_EQ(v.state.currentLine, bytes);
    EXPECT_EQ(v.state.recordFields[17], "0");
    EXPECT_EQ(v.state.recordFields[15], "Blue");
    // The warning names the replaced text as the view held it, "Blue", with its length of 4.
    EXPECT_EQ(v.warningLines(),
              warningLine("In IsCertified replaced Blue with 0, so that it can be imported.\r\n" +
                          lengthWarning("IsCertified", 4, 1)));
}

}  // namespace
}  // namespace kavro::testing
