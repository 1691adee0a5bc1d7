// The conversion of small inputs, each read in blocks of every size from one byte up, so that
// every byte stands at a block's edge once: what OUT holds and the changes listed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert_test_support.h"

namespace kavro::testing {
namespace {

using Counts = std::map<ChangeKind, std::uint64_t>;

// Checks each conversion case by running its input through convertBytes at every listed block
// size, then comparing the bytes written, the summed count of each change kind and bytesWritten.
// The other tests check the wording and order of the change list, thousands grouping, refusals of
// input that cannot be read, how the quoting style is picked from a sample, and that what the
// conversion leaves wrong is then reported by checkFile. Inputs are built from the support
// helpers: importRecord gives the import's own format with optional field overrides,
// spreadsheetRecord the same fields as a spreadsheet program saves them, and joined with
// fieldsWith any separator.
const std::string crlf = "\r\n";
const std::string byteOrderMark = "\xEF\xBB\xBF";
// The first size, 1 << 20 bytes, hands a small input over as a single block; the sizes 1, 2, 3, 7
// and 64 then split it so that separators, CR LF pairs, doubled quotes and the three mark bytes
// fall across block edges.
constexpr std::size_t blockSizes[] = {1 << 20, 1, 2, 3, 7, 64};

// Asking for zero times gives an empty string.
std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Cuts from the last comma onward, so a 31-field record becomes 30 fields; with no comma, rfind
// gives npos and substr keeps the whole record.
std::string withoutLastField(const std::string& record) {
    return record.substr(0, record.rfind(','));
}

// Kinds missing from counts must be missing from the result too, because countsByKind only makes
// an entry for a kind that appears among the changes.
struct Case {
    const char* name;
    std::string input;
    std::string output;
    Counts counts;
};

// Each block size converts the input anew into the same directory. The ASSERT on the status
// returns from this function, so a failed status skips the block sizes after it and prints the
// result's message. bytesWritten must equal the expected output's length.
void expectConversion(const Case& c) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const std::size_t blockSize : blockSizes) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const Converted converted = convertBytes(dir, c.input, blockSize);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted) << converted.result.message;
        EXPECT_EQ(converted.output, c.output);
        EXPECT_EQ(countsByKind(converted.result), c.counts);
        EXPECT_EQ(converted.result.bytesWritten, c.output.size());
    }
}

// Counts follow from the 31 fields: a record has 30 separators, so swapping the separator counts
// 30 per full record, and "blank records stay blank" gives 33, which is 30 plus the three in ";;;
// ".
TEST(Conversion, MendsWhatSpreadsheetProgramsDo) {
    // A few traced cases. Decimal commas become points only in number fields 13, 15 and 22, and
    // the quoted "17500,00" is written unquoted. In a semicolon file, other commas get their value
    // quoted instead. A value ending in a backslash gains a space before its closing quote, so the
    // backslash no longer escapes it. Trailing padding is removed as one change per record; the
    // ",,x" record keeps up to x, is then 33 fields long and counts as a FieldCount. An unclosed
    // quote gets its quote and CR LF added at the end of the input.
    const Case cases[] = {
        {"the import's own format",
         repeated(importRecord() + crlf, 2),
         repeated(importRecord() + crlf, 2),
         {}},
        {"saved with commas",
         spreadsheetRecord(',') + crlf,
         importRecord() + crlf,
         {{ChangeKind::FieldQuoted, 18}}},
        {"saved with semicolons and LF",
         spreadsheetRecord(';') + "\n",
         importRecord() + crlf,
         {{ChangeKind::Separator, 30},
          {ChangeKind::FieldQuoted, 20},
          {ChangeKind::DecimalComma, 3},
          {ChangeKind::LineEnds, 1}}},
        {"tabs",
         joined(validFields(), '\t') + crlf,
         importRecord() + crlf,
         {{ChangeKind::Separator, 30}}},
        {"vertical bars",
         joined(validFields(), '|') + crlf,
         importRecord() + crlf,
         {{ChangeKind::Separator, 30}}},
        {"byte-order mark",
         byteOrderMark + importRecord() + crlf,
         importRecord() + crlf,
         {{ChangeKind::ByteOrderMark, 1}}},
        {"doubled quotes",
         joined(fieldsWith({{19, R"("A ""like new"" car")"}}), ',') + crlf,
         importRecord({{19, R"("A \"like new\" car")"}}) + crlf,
         {{ChangeKind::QuotesReescaped, 2}}},
        {"doubled quotes at the value's ends",
         joined(fieldsWith({{19, R"("""as is""")"}}), ',') + crlf,
         importRecord({{19, R"("\"as is\"")"}}) + crlf,
         {{ChangeKind::QuotesReescaped, 2}}},
        {"\\\" as a spreadsheet program saves it",
         joined(fieldsWith({{19, R"("20\"" wheels")"}}), ',') + crlf,
         importRecord({{19, R"("20\" wheels")"}}) + crlf,
         {{ChangeKind::QuotesReescaped, 1}}},
        {"lost quotes, of an empty value too",
         joined(fieldsWith({{9, "EX"}, {20, ""}}), ',') + crlf,
         importRecord() + crlf,
         {{ChangeKind::FieldQuoted, 2}}},
        {"a quote inside an unquoted value",
         joined(fieldsWith({{9, R"(20" rims)"}}), ',') + crlf,
         importRecord({{9, R"("20\" rims")"}}) + crlf,
         {{ChangeKind::FieldQuoted, 1}, {ChangeKind::QuotesReescaped, 1}}},
        {"decimal commas of number fields",
         joined(fieldsWith({{13, "18995,00"}, {15, "42,5"}, {22, R"("17500,00")"}}), ';') + crlf,
         importRecord({{13, "18995.00"}, {15, "42.5"}, {22, "17500.00"}}) + crlf,
         {{ChangeKind::Separator, 30}, {ChangeKind::DecimalComma, 3}}},
        {"other commas of a semicolon file",
         joined(fieldsWith({{14, "19.995,00"}, {21, "0,1"}}), ';') + crlf,
         importRecord({{14, R"("19.995,00")"}, {21, R"("0,1")"}}) + crlf,
         {{ChangeKind::Separator, 30}, {ChangeKind::ValueQuoted, 2}}},
        {"a number field holding a comma in a comma file",
         importRecord({{15, R"("42,000")"}}) + crlf,
         importRecord({{15, R"("42,000")"}}) + crlf,
         {}},
        {"a value ending in a backslash",
         joined(fieldsWith({{10, R"("2.0L ""I4""")"}, {19, R"("C:\dir\")"}}), ',') + crlf,
         importRecord({{10, R"("2.0L \"I4\"")"}, {19, R"("C:\dir\ ")"}}) + crlf,
         {{ChangeKind::QuotesReescaped, 2}, {ChangeKind::TrailingBackslash, 1}}},
        {"an unquoted value ending in a backslash",
         joined(fieldsWith({{9, R"(EX\)"}}), ',') + crlf,
         importRecord({{9, R"("EX\ ")"}}) + crlf,
         {{ChangeKind::FieldQuoted, 1}, {ChangeKind::TrailingBackslash, 1}}},
        {"a separator, a line break and a quote at once",
         joined(fieldsWith({{15, "\"4;2\n\"\"x\"\"\""}, {19, "\"a;b\r\nc \"\"d\"\"\""}}), ';') +
             crlf,
         importRecord({{15, "\"4;2\n\\\"x\\\"\""}, {19, "\"a;b\r\nc \\\"d\\\"\""}}) + crlf,
         {{ChangeKind::Separator, 30}, {ChangeKind::QuotesReescaped, 4}}},
        {"line ends",
         importRecord() + "\n" + importRecord() + "\r" + importRecord(),
         repeated(importRecord() + crlf, 3),
         {{ChangeKind::LineEnds, 2}, {ChangeKind::LineEndAdded, 1}}},
        {"line breaks inside values kept as they are",
         importRecord({{19, "\"a\nb\rc\r\n\""}}) + "\n",
         importRecord({{19, "\"a\nb\rc\r\n\""}}) + crlf,
         {{ChangeKind::LineEnds, 1}}},
        {"records without 31 fields pass through",
         importRecord() + crlf + withoutLastField(importRecord()) + crlf + importRecord() + ",x" +
             crlf,
         importRecord() + crlf + withoutLastField(importRecord()) + crlf + importRecord() + ",x" +
             crlf,
         {{ChangeKind::FieldCount, 2}}},
        {"a short spreadsheet record quoted by position",
         spreadsheetRecord(',') + crlf + "1001,D-17" + crlf,
         importRecord() + crlf + R"(1001,"D-17")" + crlf,
         {{ChangeKind::FieldQuoted, 19}, {ChangeKind::FieldCount, 1}}},
        {"blank records stay blank",
         joined(validFields(), ';') + crlf + crlf + ";;; " + crlf + "\t" + crlf,
         importRecord() + crlf + crlf + ",,, " + crlf + "\t" + crlf,
         {{ChangeKind::Separator, 33}}},
        {"blanks around quoted values kept",
         importRecord({{9, R"( "EX" )"}}) + crlf,
         importRecord({{9, R"( "EX" )"}}) + crlf,
         {}},
        {"an unclosed quote",
         importRecord({{19, "\"a\r\nb\""}}) + crlf + "1001,\"D-17,4711\r\nmore",
         importRecord({{19, "\"a\r\nb\""}}) + crlf + "1001,\"D-17,4711\r\nmore\"" + crlf,
         {{ChangeKind::LineEndAdded, 1},
          {ChangeKind::FieldCount, 1},
          {ChangeKind::UnclosedQuote, 1}}},
        {"quoted as the import does: only separator and line ends change",
         joined(fieldsWith({{9, "EX, AWD"}, {19, R"("A \"like new\" car; one owner")"}, {20, ""}}),
                ';') +
             "\n",
         importRecord({{9, R"("EX, AWD")"}, {19, R"("A \"like new\" car; one owner")"}, {20, ""}}) +
             crlf,
         {{ChangeKind::Separator, 30}, {ChangeKind::ValueQuoted, 1}, {ChangeKind::LineEnds, 1}}},
        {"a spreadsheet's padding",
         importRecord() + repeated(",", 22) + crlf + importRecord() + ",,x" + repeated(",", 20) +
             crlf,
         importRecord() + crlf + importRecord() + ",,x" + crlf,
         {{ChangeKind::PaddingRemoved, 2}, {ChangeKind::FieldCount, 1}}},
    };
    // Each case gets its own ScratchDir inside expectConversion.
    for (const Case& c : cases) expectConversion(c);
}

// Past the first 256 fields of a record the scanner keeps no field, and finds each again as it
// is written: fields there are converted as those before them, and padding is still dropped.
TEST(Conversion, RecordsOfHundredsOfFieldsAreConvertedWhole) {
    // Each repeat adds four fields, so the record grows by 600 fields to 631; only the doubled
    // quote in the first of each four changes.
    const std::string extras = repeated(",\"a\"\"b\",x,,\" q \"", 150);
    // Each repeat holds one "" turned into \", which gives the 150 QuotesReescaped below. The
    // fields past 31 are not quoted, so no FieldQuoted appears.
    const std::string mended = repeated(",\"a\\\"b\",x,,\" q \"", 150);
    // In the padding case, 31 fields plus 298 commas puts x in field 329; only the two commas
    // after it are dropped, and the record still counts as a FieldCount.
    const Case cases[] = {
        {"doubled quotes and plain values, to the end",
         importRecord() + crlf + importRecord() + extras + crlf,
         importRecord() + crlf + importRecord() + mended + crlf,
         {{ChangeKind::QuotesReescaped, 150}, {ChangeKind::FieldCount, 1}}},
        {"a quote never closed in the last of them",
         importRecord() + crlf + importRecord() + extras + ",\"never closed",
         importRecord() + crlf + importRecord() + mended + ",\"never closed\"" + crlf,
         {{ChangeKind::QuotesReescaped, 150},
          {ChangeKind::LineEndAdded, 1},
          {ChangeKind::FieldCount, 1},
          {ChangeKind::UnclosedQuote, 1}}},
        {"padding hundreds of fields wide",
         importRecord() + repeated(",", 300) + crlf + importRecord() + repeated(",", 298) + "x,," +
             crlf,
         importRecord() + crlf + importRecord() + repeated(",", 298) + "x" + crlf,
         {{ChangeKind::PaddingRemoved, 2}, {ChangeKind::FieldCount, 1}}},
    };
    for (const Case& c : cases) expectConversion(c);
}

TEST(Conversion, ListsOneLinePerKindOfChange) {
    ScratchDir dir;
    const std::string input = byteOrderMark + spreadsheetRecord(';') + "\n" +
                              joined(fieldsWith({{19, R"("""as is"", ""like new""")"}}), ';') +
                              "\r" + "1001;D-17;\"never closed\n";
    const ConversionResult result = convertBytes(dir, input).result;
    const std::vector<std::string> expected = {
        "separator ';' → ','",
        "byte-order mark removed",
        "4 quotes re-escaped",
        "2 × VendorDealerID quoted",
        "1 × VIN quoted",
        "1 × StockNumber quoted",
        "1 × Make quoted",
        "1 × Model quoted",
        "1 × Trim quoted",
        "1 × Engine quoted",
        "1 × Transmission quoted",
        "1 × Drive quoted",
        "1 × ExteriorColor quoted",
        "1 × InteriorColor quoted",
        "1 × AdNotes quoted",
        "1 × Location/Reserved Field 20 quoted",
        "1 × BookValueSource quoted",
        "1 × BookValueCondition quoted",
        "1 × FuelType quoted",
        "1 × ServiceCodes/RESERVED_1 quoted",
        "1 × CustomData/RESERVED_2 quoted",
        "1 × Options quoted",
        "1 × Images quoted",
        "1 × SalePrice decimal comma → point",
        "1 × ListPrice decimal comma → point",
        "1 × BookValue decimal comma → point",
        "1 line end LF → CR LF",
        "1 line end CR → CR LF",
        "line end added after the last record",
        "1 record without 31 fields, written with the fields it has",
        "unclosed quote from line 3",
    };
    EXPECT_EQ(changeTexts(result), expected);
    EXPECT_EQ(result.records, 3u);
    EXPECT_EQ(result.separator, ';');
    EXPECT_EQ(result.quoteStyle, QuoteStyle::Doubled);
}

// 1,234 records that each end in LF: counts are grouped by commas every three digits, and a count
// other than one takes the plural "line ends". No line end is added because the input already ends
// in LF.
TEST(Conversion, GroupsLargeCountsByThousands) {
    ScratchDir dir;
    const std::string record = spreadsheetRecord(',') + "\n";
    const ConversionResult result = convertBytes(dir, repeated(record, 1234)).result;
    const std::vector<std::string> texts = changeTexts(result);
    EXPECT_EQ(texts.front(), "1,234 × VendorDealerID quoted");
    EXPECT_EQ(texts.back(), "1,234 line ends LF → CR LF");
    EXPECT_EQ(result.records, 1234u);
}

// Every refusal must leave no out.csv, no changes and exit status 3.
TEST(Conversion, RefusesInputItCannotRead) {
    struct Refusal {
        const char* name;
        std::string input;
        ConvertStatus status;
        const char* messagePart;
    };
    // Each character of the record becomes two bytes: the character then a zero here, a zero then
    // the character in utf16WithoutMark, so the same text is built in both byte orders.
    std::string utf16LittleEndian = "\xFF\xFE";
    std::string utf16WithoutMark;
    for (const char c : importRecord()) {
        utf16LittleEndian += {c, '\0'};
        utf16WithoutMark += {'\0', c};
    }
    // The byte strings are built with explicit lengths because they hold zero bytes. One lone
    // 32-field record finds no separator, while the same 32-field record after a 31-field one
    // converts in the pass-through case.
    const Refusal refusals[] = {
        {"UTF-16 with its mark", utf16LittleEndian, ConvertStatus::Utf16Input, "UTF-16"},
        {"UTF-16 big-endian", "\xFE\xFF" + utf16WithoutMark, ConvertStatus::Utf16Input, "UTF-16"},
        {"UTF-16 without a mark", utf16WithoutMark, ConvertStatus::Utf16Input, "UTF-16"},
        {"too few fields", "1001;D-17;4711" + crlf + "1001;D-18" + crlf, ConvertStatus::NoSeparator,
         "no separator splits the records"},
        {"a ZIP's start and then text",
         std::string("PK\x03\x04\x14\x00\x06\x00", 8) + importRecord(),
         ConvertStatus::WorkbookInput, "the ZIP archive is truncated or damaged"},
        {"an xls workbook", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10),
         ConvertStatus::WorkbookInput, "save it as .xlsx or CSV"},
        {"32 fields", importRecord() + ",x" + crlf, ConvertStatus::NoSeparator,
         "neither comma, semicolon, tab nor vertical bar"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        ScratchDir dir;
        const Converted converted = convertBytes(dir, refusal.input);
        EXPECT_EQ(converted.result.status, refusal.status);
        EXPECT_NE(converted.result.message.find(refusal.messagePart), std::string::npos)
            << converted.result.message;
        EXPECT_FALSE(converted.output.has_value());
        EXPECT_TRUE(converted.result.changes.empty());
        EXPECT_EQ(exitStatusOf(converted.result), 3);
    }
}

TEST(Conversion, QuotingStyleComesFromTheFirstHundredRecords) {
    // A \" ends the value here in the import's reading, and a spreadsheet program would have
    // written it as \"": which one it is depends on the "" in the sample.
    const std::string backslashRecord = joined(fieldsWith({{19, R"("20\", chrome")"}}), ',');
    const std::string doubledRecord = joined(fieldsWith({{19, R"("A ""B""")"}}), ',');
    struct StyleCase {
        const char* name;
        std::string input;
        QuoteStyle style;
    };
    // Counting from the first record, 1 + 98 puts the doubled record at the 100th, which still
    // decides Doubled, while 1 + 99 puts it at the 101st, outside the sample. Blank CR LF lines
    // are skipped in that count. With no quote of either kind, the style is Doubled.
    const StyleCase cases[] = {
        {"\\\" alone", backslashRecord + crlf, QuoteStyle::Backslash},
        {"neither", importRecord() + crlf, QuoteStyle::Doubled},
        {"\"\" in the 100th record",
         backslashRecord + crlf + repeated(importRecord() + crlf, 98) + doubledRecord + crlf,
         QuoteStyle::Doubled},
        {"\"\" only in the 101st record",
         backslashRecord + crlf + repeated(importRecord() + crlf, 99) + doubledRecord + crlf,
         QuoteStyle::Backslash},
        {"blank records not counted",
         backslashRecord + crlf + repeated(crlf, 5) + repeated(importRecord() + crlf, 98) +
             doubledRecord + crlf,
         QuoteStyle::Doubled},
    };
    // Each case starts from a fresh ScratchDir, so no output from an earlier case can be read
    // back.
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Converted converted = convertBytes(dir, c.input);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        EXPECT_EQ(converted.result.quoteStyle, c.style);
        // Read as the import reads it, the first record keeps its 31 fields.
        const std::string first = converted.output->substr(0, converted.output->find(crlf));
        // Only with the backslash style is the first record left byte for byte. Under Doubled, its
        // \" would be read differently.
        if (c.style == QuoteStyle::Backslash) {
            EXPECT_EQ(first, backslashRecord);
        }
    }
}

// The converted record as the check then judges it: a value the program could not mend is
// reported in its own field, and the record keeps its 31 fields.
TEST(Conversion, LeavesWhatItCannotMendToTheCheck) {
    // A field of 0 stands for a finding about the whole record rather than one field.
    struct Verdict {
        const char* name;
        std::string input;
        FindingKind kind;
        int field;
    };
    const Verdict verdicts[] = {
        {"a number field holding a comma", importRecord({{15, R"("42,000")"}}),
         FindingKind::IllegalInteger, 15},
        {"a separator, a line break and a quote in a number field",
         joined(fieldsWith({{15, "\"4;2\n\"\"x\"\"\""}}), ';'), FindingKind::IllegalInteger, 15},
        {"a thousands separator in a semicolon file", joined(fieldsWith({{13, "18.995,00"}}), ';'),
         FindingKind::IllegalDecimal, 13},
        {"a number that the spreadsheet program wrote as 1.2E+16",
         spreadsheetRecord(',', {{15, "1.2E+16"}}), FindingKind::IllegalInteger, 15},
        {"too few fields", importRecord() + "\r\n" + withoutLastField(importRecord()),
         FindingKind::NotEnoughFields, 0},
        {"too many fields", importRecord() + "\r\n" + importRecord() + ",x",
         FindingKind::TooManyFields, 0},
    };
    for (const Verdict& verdict : verdicts) {
        SCOPED_TRACE(verdict.name);
        ScratchDir dir;
        // CR LF is appended to every input so that only the verdict under test remains. The
        // conversion itself must still succeed before checkFile judges out.csv.
        ASSERT_EQ(convertBytes(dir, verdict.input + crlf).result.status, ConvertStatus::Converted);
        FindingRecorder recorder;
        const Summary summary = checkFile(dir.file("out.csv"), recorder);
        // Exactly one record must be rejected, and the last finding recorded is the one compared.
        ASSERT_EQ(summary.rejected, 1u);
        ASSERT_FALSE(recorder.findings.empty());
        const Finding& finding = recorder.findings.back().finding;
        EXPECT_EQ(finding.kind, verdict.kind);
        EXPECT_EQ(finding.fieldNumber, verdict.field);
    }
}

}  // namespace
}  // namespace kavro::testing
