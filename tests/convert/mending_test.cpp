// What the converter mends in values and rows that spreadsheet programs and data scripts write,
// and the damage it names without mending: each case converted, and where it matters checked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace kavro::testing {
namespace {

using Counts = std::map<ChangeKind, std::uint64_t>;

// Line end put after each record in inputs and expected outputs; a few cases use a bare "\n"
// instead, to show that LF alone also ends a row.
const std::string crlf = "\r\n";
constexpr int isCertified = 18;
constexpr int webSpecial = 21;

// Concatenates `text` `times` times; zero gives an empty string. Builds runs of commas and
// repeated expected rows.
std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// One conversion expectation: the input bytes, the exact output bytes, and how often each
// ChangeKind was reported. Empty counts mean that no change may be reported at all.
struct Case {
    const char* name;
    std::string input;
    std::string output;
    Counts counts;
};

// Converts the same input three times: in blocks of 1 MiB (the whole input at once), of 1 byte and
// of 5 bytes. Output and counts must match for every size, so a mending must not depend on where a
// block boundary falls, such as inside a quoted value or between CR and LF. All three runs share
// one scratch folder.
void expectConversion(const Case& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::size_t blockSize : {std::size_t{1} << 20, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const Converted converted = convertBytes(dir, c.input, blockSize);
        // A status other than Converted stops this call at once, so the output and counts of a
        // failed conversion are never compared.
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted) << converted.result.message;
        EXPECT_EQ(converted.output, c.output);
        // Compared as maps: the order of changes does not matter, but a kind that should not occur
        // must be absent, not zero.
        EXPECT_EQ(countsByKind(converted.result), c.counts);
    }
}

TEST(Mending, BooleanWordsInBitFieldsBecomeOneOrZero) {
    // Each replaced word counts once as BooleanWord: 2 records × 2 fields give 4, 3 × 2 give 6.
    // Quotes and blanks around a word go with it. Unknown words such as "truely", and words in
    // fields 9 and 15, stay as they are and count nothing.
    const Case cases[] = {
        {"English, as pandas and spreadsheets write them",
         importRecord({{isCertified, "TRUE"}, {webSpecial, "False"}}) + crlf +
             importRecord({{isCertified, "true"}, {webSpecial, "FALSE"}}) + crlf,
         repeated(importRecord({{isCertified, "1"}, {webSpecial, "0"}}) + crlf, 2),
         {{ChangeKind::BooleanWord, 4}}},
        {"German, French and Spanish, in any case",
         importRecord({{isCertified, "Wahr"}, {webSpecial, "FALSCH"}}) + crlf +
             importRecord({{isCertified, "vrai"}, {webSpecial, "Faux"}}) + crlf +
             importRecord({{isCertified, "VERDADERO"}, {webSpecial, "falso"}}) + crlf,
         repeated(importRecord({{isCertified, "1"}, {webSpecial, "0"}}) + crlf, 3),
         {{ChangeKind::BooleanWord, 6}}},
        {"yes and no, quoted and with blanks around",
         importRecord({{isCertified, R"("Yes")"}, {webSpecial, " no "}}) + crlf,
         importRecord({{isCertified, "1"}, {webSpecial, "0"}}) + crlf,
         {{ChangeKind::BooleanWord, 2}}},
        {"other words stay for the check to judge",
         importRecord({{isCertified, "truely"}, {webSpecial, "n"}}) + crlf,
         importRecord({{isCertified, "truely"}, {webSpecial, "n"}}) + crlf,
         {}},
        {"only in bit fields",
         importRecord({{9, R"("True")"}, {15, "true"}}) + crlf,
         importRecord({{9, R"("True")"}, {15, "true"}}) + crlf,
         {}},
    };
    // Each case runs at all three block sizes.
    for (const Case& c : cases) expectConversion(c);
}

// The check repairs an over-long IsCertified to 1 when it reads "true", else to 0: the
// converter's 1 and 0 for those words are the same, without the warning.
TEST(Mending, BooleansAgreeWithTheChecksOwnRepair) {
    // True and false spellings are both here, so the check's repair is compared against the
    // converter for both 1 and 0.
    for (const char* word : {"true", "TRUE", "True", "false", "FALSE"}) {
        SCOPED_TRACE(word);
        ScratchDir dir;
        const std::string raw = importRecord({{isCertified, word}}) + crlf;
        writeFile(dir.file("raw.csv"), raw);
        FindingRecorder recorder;
        // The check must accept the single record and writes its repaired copy beside the input as
        // raw.csv.OK.txt. The `*` takes that file's presence for granted.
        ASSERT_EQ(checkFile(dir.file("raw.csv"), recorder).accepted, 1u);
        const std::string repaired = *readFile(dir.file("raw.csv.OK.txt"));

        const Converted converted = convertBytes(dir, raw);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        // isCertified - 1 because importRecords gives zero-based field lists, while field numbers
        // start at 1.
        EXPECT_EQ(importRecords(*converted.output).at(0).at(isCertified - 1),
                  importRecords(repaired).at(0).at(isCertified - 1));
        FindingRecorder afterConversion;
        // The converted file is checked again. It must be accepted with no warning, so the
        // converter's 1 or 0 leaves the check nothing to repair.
        const Summary summary = checkFile(dir.file("out.csv"), afterConversion);
        EXPECT_EQ(summary.accepted, 1u);
        EXPECT_EQ(summary.warnings, 0u);
    }
}

TEST(Mending, NumberFieldsLoseTheQuotesOfTheInputsSyntax) {
    // First case: seven quoted number fields give seven NumberUnquoted. Field 15 keeps the blanks
    // outside its quotes (" 42000 "); the other six must come out as importRecord's own values. An
    // empty quoted number stays quoted, and the short `"",""` row is left and counted once as
    // FieldCount. A comma or line break keeps the quotes. A doubled quote is rewritten with a
    // backslash and counted as QuotesReescaped. The semicolon file has 30 separators replaced, one
    // decimal comma mended and one number unquoted.
    const Case cases[] = {
        {"every number field of a QUOTE_ALL export",
         importRecord({{1, R"("1001")"},
                       {3, R"("4711")"},
                       {6, R"("2003")"},
                       {13, R"("18995.00")"},
                       {15, R"( "42000" )"},
                       {isCertified, R"("1")"},
                       {26, R"("31")"}}) +
             crlf,
         importRecord({{15, " 42000 "}}) + crlf,
         {{ChangeKind::NumberUnquoted, 7}}},
        {"an empty number keeps its quotes, which a blank record would lose",
         importRecord({{14, R"("")"}}) + crlf + R"("","")" + crlf,
         importRecord({{14, R"("")"}}) + crlf + R"("","")" + crlf,
         {{ChangeKind::FieldCount, 1}}},
        {"a comma, quote or line break keeps them",
         importRecord({{15, R"("42,000")"}, {26, "\"3\n1\""}, {27, R"("4""0")"}}) + crlf,
         importRecord({{15, R"("42,000")"}, {26, "\"3\n1\""}, {27, R"("4\"0")"}}) + crlf,
         {{ChangeKind::QuotesReescaped, 1}}},
        {"a decimal comma of a semicolon file is mended as before",
         joined(fieldsWith({{13, R"("18995,00")"}, {14, R"("19995.00")"}}), ';') + crlf,
         importRecord() + crlf,
         {{ChangeKind::Separator, 30},
          {ChangeKind::DecimalComma, 1},
          {ChangeKind::NumberUnquoted, 1}}},
        {"text fields keep theirs", importRecord() + crlf, importRecord() + crlf, {}},
    };
    // Each case runs at all three block sizes.
    for (const Case& c : cases) expectConversion(c);
}

// Field `number` holds `value`, the others are empty, those that the import quotes as "".
std::string rowOfOneValue(int number, const std::string& value) {
    // Walks fieldCatalogue with zero-based slots, so `slot + 1` matches the 1-based `number`.
    // Commas go between slots. A number of 0 or past the catalogue places the value nowhere,
    // leaving a row of empties only.
    std::string row;
    for (std::size_t slot = 0; slot < fieldCatalogue.size(); ++slot) {
        if (slot > 0) row += ',';
        if (slot + 1 == std::size_t(number)) {
            row += value;
        } else if (fieldCatalogue[slot].quoted) {
            row += "\"\"";
        }
    }
    return row;
}

TEST(Mending, EmptyRowsAreRemoved) {
    // 30 commas make 31 empty fields; the last case shows that 30 fields (29 commas) are not taken
    // as an empty row.
    const std::string empty31 = repeated(",", 30);
    // In order: two empty rows, one ended by CRLF and one by LF. Then a record with 5 empty fields
    // of padding (PaddingRemoved) followed by three empty rows of blanks, a tab, quoted empties
    // and a quoted blank, and 35 commas. Then an empty last row without a line end. A row holding
    // one value stays a record, written as rowOfOneValue builds it, with 20 FieldQuoted. A
    // 30-field blank row is kept unchanged with no counts.
    const Case cases[] = {
        {"30 commas between records",
         importRecord() + crlf + empty31 + crlf + empty31 + "\n" + importRecord() + crlf,
         repeated(importRecord() + crlf, 2),
         {{ChangeKind::EmptyRowsRemoved, 2}}},
        {"blanks, quoted empty values and padding",
         importRecord() + repeated(",", 5) + crlf + repeated(" ,", 30) + "\t" + crlf +
             repeated("\"\",", 30) + "\" \"" + crlf + repeated(",", 35) + crlf,
         importRecord() + crlf,
         {{ChangeKind::EmptyRowsRemoved, 3}, {ChangeKind::PaddingRemoved, 1}}},
        {"the last row, without a line end",
         importRecord() + crlf + repeated(",", 30),
         importRecord() + crlf,
         {{ChangeKind::EmptyRowsRemoved, 1}}},
        {"a row with one value is converted as a record",
         importRecord() + crlf + repeated(",", 20) + "x" + repeated(",", 10) + crlf,
         importRecord() + crlf + rowOfOneValue(webSpecial, "x") + crlf,
         {{ChangeKind::FieldQuoted, 20}}},
        {"fewer than 31 fields: blank, kept as it stood",
         importRecord() + crlf + repeated(",", 29) + crlf,
         importRecord() + crlf + repeated(",", 29) + crlf,
         {}},
    };
    // Each case runs at all three block sizes.
    for (const Case& c : cases) expectConversion(c);
}

TEST(Mending, EmptyRowsGoInOneLineOfChange) {
    ScratchDir dir;
    // One real record followed by 1234 rows of 30 commas each.
    const std::string input = importRecord() + crlf + repeated(repeated(",", 30) + crlf, 1234);
    const Converted converted = convertBytes(dir, input);
    // All 1234 removals make a single change line, with the count written with a thousands
    // separator.
    EXPECT_EQ(changeTexts(converted.result), std::vector<std::string>{"1,234 empty rows removed"});
    // Only the one real record is counted.
    EXPECT_EQ(converted.result.records, 1u);
    EXPECT_EQ(converted.output, importRecord() + crlf);
}

// A blank record, which the check passes over, is only what the check's trimming leaves empty:
// blanks and tabs at the start, then blanks and NULs. The converter counts the records that the
// check then counts in its output.
TEST(Mending, BlankRecordsAreWhatTheCheckTakesAsBlank) {
    // Name and raw text of one line placed between two real records.
    struct Line {
        const char* name;
        std::string text;
    };
    // The lines holding a NUL are built with an explicit length, since a literal alone would end
    // at its NUL.
    const Line lines[] = {
        {"nothing", ""},
        {"blanks and a tab", "  \t "},
        {"a tab, then a NUL", std::string("\t\0", 2)},
        {"NULs and blanks", std::string("\0 \0", 3)},
        {"a NUL, then a tab", std::string("\0\t", 2)},
        {"a NUL between letters", std::string("a\0b", 3)},
        {"blank fields", std::string(" ,\t,\0", 5)},
        {"a NUL, then a tab, in a field", std::string(",\0\t", 3)},
        {"quotes around nothing", "\"\""},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        ScratchDir dir;
        // The line under test sits between two good records, so it is read as an inner line and
        // not as the file's end.
        const std::string input = importRecord() + crlf + line.text + crlf + importRecord() + crlf;
        const Converted converted = convertBytes(dir, input);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        FindingRecorder recorder;
        // The converter's record count must equal what the check counts in the converted output.
        const Summary summary = checkFile(dir.file("out.csv"), recorder);
        EXPECT_EQ(converted.result.records, summary.records);
        // The raw input is checked too. The check must count the same records there, so the
        // conversion neither drops nor adds a record that the check would count.
        writeFile(dir.file("raw.csv"), input);
        FindingRecorder rawRecorder;
        EXPECT_EQ(checkFile(dir.file("raw.csv"), rawRecorder).records, summary.records);
    }
}

// One damage expectation: the single kind that must be reported, and its sites in order, each as
// field number, record and line.
struct DamageCase {
    const char* name;
    std::string input;
    DamageKind kind;
    std::vector<DamageSite> sites;
};

TEST(Mending, NamesDamageItCannotUndoByRecordAndLine) {
    const std::string good = importRecord() + crlf;
    const DamageCase cases[] = {
        {"a VIN in scientific notation",
         good + importRecord({{4, "1.00009876543121E+016"}}) + crlf,
         DamageKind::ScientificNotation,
         {{4, 2, 2}}},
        {"stock numbers so, quoted, after a blank line and a value of two lines",
         importRecord({{19, "\"two\nlines\""}}) + crlf + crlf + importRecord({{5, R"("1.2e5")"}}) +
             crlf + importRecord({{5, "-3E-7"}}) + crlf,
         DamageKind::ScientificNotation,
         {{5, 3, 4}, {5, 4, 5}}},
        {"a VIN of 17 digits",
         good + good + importRecord({{4, R"("10000987654312100")"}}) + "\n",
         DamageKind::DigitsOnlyVin,
         {{4, 3, 3}}},
        {"more than 15 significant digits in number fields",
         importRecord({{13, "18995.000000000004"}, {15, "1234567890123456"}}) + crlf,
         DamageKind::TooManyDigits,
         {{13, 1, 1}, {15, 1, 1}}},
        {"decimal commas counted as points",
         joined(fieldsWith({{22, "0,30000000000000004"}}), ';') + crlf,
         DamageKind::TooManyDigits,
         {{22, 1, 1}}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Blocks of 3 bytes split nearly every value across block boundaries.
        const Converted converted = convertBytes(dir, c.input, 3);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        // Each case yields exactly one damage kind.
        ASSERT_EQ(converted.result.damage.size(), 1u);
        const Damage& damage = converted.result.damage.front();
        EXPECT_EQ(damage.kind, c.kind);
        // Every case has fewer sites than are kept, so the count equals the number of listed
        // sites.
        EXPECT_EQ(damage.count, c.sites.size());
        ASSERT_EQ(damage.sites.size(), c.sites.size());
        for (std::size_t i = 0; i < c.sites.size(); ++i) {
            EXPECT_EQ(damage.sites[i].fieldNumber, c.sites[i].fieldNumber);
            EXPECT_EQ(damage.sites[i].record, c.sites[i].record);
            EXPECT_EQ(damage.sites[i].line, c.sites[i].line);
        }
    }
}

TEST(Mending, LeavesValuesThatLookLikeDamageButAreNot) {
    // Only the first record's short "1E4" counts. The others look close but are not damage: a
    // 17-character VIN holding a letter, "E12" with no digits before its E, a number with exactly
    // 15 significant digits, 10^18 in field 15, scientific notation in field 9, and a 16-digit
    // VIN.
    const std::string input =
        importRecord({{4, "\"1E4\""}}) + crlf +  // damage however short
        importRecord({{4, "\"1000098765431210X\""}, {5, "\"E12\""}}) + crlf +
        importRecord({{13, "123456789012345.00"}, {15, "1000000000000000000"}}) + crlf +
        importRecord({{9, "\"1.5E+10\""}, {4, "\"1000098765431210\""}}) + crlf;
    ScratchDir dir;
    const Converted converted = convertBytes(dir, input);
    ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
    ASSERT_EQ(converted.result.damage.size(), 1u);
    // Only the VIN of the first record: scientific notation of any length.
    EXPECT_EQ(converted.result.damage.front().kind, DamageKind::ScientificNotation);
    EXPECT_EQ(converted.result.damage.front().count, 1u);
    // Damage is named, never mended, so the output equals the input byte for byte.
    EXPECT_EQ(converted.output, input);
}

// A file damaged throughout keeps the first sites of each kind and counts the rest; the line
// names ten and counts the others.
TEST(Mending, DamageSitesAreBoundedAndTheLineShortened) {
    // All records are damaged. The text's 250 gives keptDamageSites + 150 = 250, so 100 sites are
    // kept. The text names the first 10 and adds "240 more" (250 − 10).
    const std::size_t records = keptDamageSites + 150;
    const std::string damaged = importRecord({{4, R"("10000987654312100")"}}) + crlf;
    ScratchDir dir;
    const Converted converted = convertBytes(dir, repeated(damaged, records));
    ASSERT_EQ(converted.result.damage.size(), 1u);
    const Damage& damage = converted.result.damage.front();
    EXPECT_EQ(damage.count, records);
    ASSERT_EQ(damage.sites.size(), keptDamageSites);
    // Each record is one line and sites are kept in order, so the last kept site has record and
    // line both equal to keptDamageSites.
    EXPECT_EQ(damage.sites.back().record, keptDamageSites);
    EXPECT_EQ(damage.sites.back().line, keptDamageSites);
    EXPECT_EQ(damage.text,
              "damage left as it is: 250 × VIN of 17 digits and no letter: VIN of record 1 "
              "(line 1), VIN of record 2 (line 2), VIN of record 3 (line 3), VIN of record 4 "
              "(line 4), VIN of record 5 (line 5), VIN of record 6 (line 6), VIN of record 7 "
              "(line 7), VIN of record 8 (line 8), VIN of record 9 (line 9), VIN of record 10 "
              "(line 10), and 240 more");
    // The damaged VINs are left as they are.
    EXPECT_EQ(converted.output, repeated(damaged, records));
}

}  // namespace
}  // namespace kavro::testing
