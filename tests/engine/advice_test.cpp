// The advice on accepted records: the VIN's form, check digit and year code, the damage that
// spreadsheets do, and values that an earlier record already had; and that none of it changes
// the report, the side files or the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "duplicate_values.h"
#include "inventory_generator.h"
#include "kavro/check.h"
#include "test_support.h"
#include "vin_advice.h"

namespace kavro::testing {
namespace {

std::vector<std::string> kindsOf(const std::vector<vin::VinAdvice>& advice) {
    std::vector<std::string> kinds;
    for (const vin::VinAdvice& one : advice) kinds.emplace_back(kindId(one.kind));
    return kinds;
}

using Kinds = std::vector<std::string>;

// Valid VINs from public documents (the first is the regulation's own worked example), and
// each with one character changed.
TEST(VinAdvice, CheckDigitOfNorthAmericanVins) {
    const struct {
        std::string vin;
        bool valid;
    } cases[] = {
        {"1M8GDM9AXKP042788", true},  // remainder 10, written X
        {"1HGCM82633A004352", true},
        {"5GZCZ43D13S812715", true},
        {"1M8GDM9A1KP042788", false},  // the check digit itself
        {"1M8GDM9AXKP042789", false},  // the last character
        {"1M8GDN9AXKP042788", false},  // a letter in the descriptor
        {"1HGCM82633A004353", false},
        {"2HGCM82633A004352", false},  // another North American
                                       // country
        {"5GZCZ43D13S812716", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vin);
        const Kinds kinds = kindsOf(vin::adviseOnVin(c.vin, ""));
        EXPECT_EQ(kinds, c.valid ? Kinds{} : Kinds{"vin-check-digit"});
    }
    EXPECT_EQ(vin::expectedCheckDigit("1M8GDM9A1KP042788"), 'X');
    EXPECT_EQ(vin::expectedCheckDigit("1HGCM82603A004352"), '3');
    // Letters that transliterate alike leave the digit as it is: A and J are both 1.
    EXPECT_EQ(vin::expectedCheckDigit("1M8GDM9AXKP042788"),
              vin::expectedCheckDigit("1M8GDM9JXKP042788"));
    EXPECT_EQ(vin::expectedCheckDigit("1M8GDM9AXKP04278"), std::nullopt);
    EXPECT_EQ(vin::expectedCheckDigit("1M8GDM9AXKP04278O"), std::nullopt);
}

// ISO 3779 asks for no check digit: only VINs that start with 1 to 5 are held to one.
TEST(VinAdvice, OtherVinsGetNoCheckDigitAdvice) {
    for (const std::string vin :
         {"WVWZZZ1JZ3W386752", "WBA3A5C51CF256651", "VF1RFB00X56789012", "JH4KA7561PC008269",
          "JH4KA7562PC008269", "6FPPXXMJ2PCD12345", "SALGA2EF8DA123456"}) {
        SCOPED_TRACE(vin);
        EXPECT_EQ(kindsOf(vin::adviseOnVin(vin, "2003")), Kinds{});
    }
}

TEST(VinAdvice, YearCodesInBothCycles) {
    const struct {
        char code;
        int first;
        int second;
    } cycles[] = {{'A', 1980, 2010}, {'H', 1987, 2017}, {'J', 1988, 2018}, {'N', 1992, 2022},
                  {'P', 1993, 2023}, {'R', 1994, 2024}, {'T', 1996, 2026}, {'V', 1997, 2027},
                  {'Y', 2000, 2030}, {'1', 2001, 2031}, {'9', 2009, 2039}};
    for (const auto& c : cycles) {
        SCOPED_TRACE(std::string(1, c.code));
        const std::optional<vin::YearCycles> years = vin::modelYears(c.code);
        ASSERT_TRUE(years);
        EXPECT_EQ(years->first, c.first);
        EXPECT_EQ(years->second, c.second);
    }
    for (const char code : {'I', 'O', 'Q', 'U', 'Z', '0', 'a'}) {
        EXPECT_FALSE(vin::modelYears(code)) << code;
    }
}

// The worked example's year code K stands for 1989 and 2019.
TEST(VinAdvice, ModelYearAgainstTheYearField) {
    const struct {
        std::string vin;
        std::string year;
        bool advised;
    } cases[] = {
        {"1M8GDM9AXKP042788", "1989", false},
        {"1M8GDM9AXKP042788", "2019", false},
        {"1M8GDM9AXKP042788", "2018", true},
        {"1M8GDM9AXKP042788", "2049", true},
        {"1HGCM82633A004352", "2003", false},
        {"1HGCM82633A004352", "2033", false},
        {"1HGCM82633A004352", "2004", true},
        // Not both well-formed: no advice.
        {"1M8GDM9AXKP042788", "", false},
        {"1M8GDM9AXKP042788", "19", false},
        {"1M8GDM9AXKP042788", "20190", false},
        {"1M8GDM9AXUP042788", "2019", false},
        // Not North American: the year code is not required.
        {"WVWZZZ1JZ3W386752", "2019", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vin + " " + c.year);
        Kinds kinds = kindsOf(vin::adviseOnVin(c.vin, c.year));
        kinds.erase(std::remove(kinds.begin(), kinds.end(), "vin-check-digit"), kinds.end());
        EXPECT_EQ(kinds, c.advised ? Kinds{"vin-model-year"} : Kinds{});
    }
    const std::vector<vin::VinAdvice> advice = vin::adviseOnVin("1M8GDM9AXKP042788", "2018");
    ASSERT_EQ(advice.size(), 1u);
    EXPECT_EQ(advice[0].message,
              "The VIN \"1M8GDM9AXKP042788\" has the year code K (1989 or 2019), not the Year "
              "2018.");
}

// A damaged value gets that advice alone: its length and characters follow from the damage.
TEST(VinAdvice, SpreadsheetDamage) {
    const struct {
        std::string value;
        bool damaged;
    } cases[] = {
        {"1.0E+16", true},
        {"1,00009876543121E+016", true},
        {"1.00009876543121E+016", true},
        {"1.0e+16", true},
        {"1E16", true},
        {"1.5E-3", true},
        {"10009876543121000", true},
        {"12345", true},
        // All digits, even where the check digit would fit.
        {"11111111111111111", true},
        {"1.0E+", false},
        {"E+16", false},
        {"1.0E+16X", false},
        {"1.E+16", false},
        {"1M8GDM9AXKP042788", false},
        {"1-0E+16", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(vin::looksSpreadsheetDamaged(c.value), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(kindsOf(vin::adviseOnVin(c.value, "2019")), Kinds{"vin-spreadsheet-damage"});
        }
    }
}

TEST(VinAdvice, LengthAndCharacters) {
    const struct {
        std::string vin;
        Kinds kinds;
    } cases[] = {
        {"", {}},  // the import's own rules cover an empty VIN
        {"1M8GDM9AXKP04278", {"vin-length"}},
        {"1M8GDM9AXKP0427888", {"vin-length"}},
        {"1M8GDM9AXKP04278O", {"vin-letters"}},
        {"1M8GDM9AXKP04278I", {"vin-letters"}},
        {"QM8GDM9AXKP042788", {"vin-letters"}},
        {"1m8gdm9axkp042788", {"vin-letters"}},
        {"1M8GDM9AX-P042788", {"vin-letters"}},
        {"1M8 GDM9AXKP04278", {"vin-letters"}},
        {"1M8GDM9AXKP0427O", {"vin-length", "vin-letters"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vin);
        EXPECT_EQ(kindsOf(vin::adviseOnVin(c.vin, "2019")), c.kinds);
    }
    EXPECT_EQ(vin::adviseOnVin("1M8GDM9AXKP04278O", "")[0].message,
              "The VIN \"1M8GDM9AXKP04278O\" holds the letter O, which no VIN holds.");
}

// ---- The duplicate sets -------------------------------------------------------------------

TEST(DuplicateSet, FindsTheEarliestOrdinalAndComparesInFull) {
    DuplicateSet set;
    std::map<std::uint64_t, std::string> values;
    const auto same = [&](std::uint64_t ordinal, std::string_view value) {
        return values.at(ordinal) == value;
    };
    const auto add = [&](const std::string& value, std::uint64_t ordinal) {
        const std::optional<std::uint64_t> found = set.findOrAdd(value, ordinal, same);
        if (!found) values[ordinal] = value;
        return found;
    };
    EXPECT_EQ(add("A1", 0), std::nullopt);
    EXPECT_EQ(add("B2", 1), std::nullopt);
    EXPECT_EQ(add("A1", 2), std::optional<std::uint64_t>(0));
    EXPECT_EQ(add("A1", 3), std::optional<std::uint64_t>(0));
    EXPECT_EQ(add("A1 ", 4), std::nullopt);
    EXPECT_EQ(set.size(), 3u);

    // Where the read-back value differs, the fingerprints met by chance: no duplicate, and the
    // value is entered as well.
    std::uint64_t asked = 0;
    EXPECT_EQ(set.findOrAdd("B2", 5,
                            [&](std::uint64_t, std::string_view) {
                                ++asked;
                                return false;
                            }),
              std::nullopt);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(set.size(), 4u);
}

// Eight bytes a value, in a table kept between 3/8 and 3/4 full: the bound that the README
// states. Every value is still found after the table has grown many times, after it was sized
// for them at once, and after it was sized for too few or too many.
TEST(DuplicateSet, StaysWithinItsBoundAsItGrows) {
    constexpr std::uint64_t count = 200000;
    for (const std::uint64_t expected : {std::uint64_t(0), std::uint64_t(1000), count, count * 4}) {
        SCOPED_TRACE(expected);
        DuplicateSet set;
        if (expected != 0) set.expect(expected);
        const auto valueOf = [](std::uint64_t n) { return "VIN" + std::to_string(n * 7919); };
        const auto same = [&](std::uint64_t ordinal, std::string_view value) {
            return valueOf(ordinal) == value;
        };
        for (std::uint64_t n = 0; n < count; ++n) {
            ASSERT_EQ(set.findOrAdd(valueOf(n), n, same), std::nullopt) << n;
        }
        EXPECT_LE(set.tableBytes(), std::max(count, expected) * 8 * 8 / 3);
        for (std::uint64_t n = 0; n < count; n += 997) {
            EXPECT_EQ(set.findOrAdd(valueOf(n), count + n, same), std::optional<std::uint64_t>(n));
        }
        EXPECT_EQ(set.size(), count);
    }
}

// ---- Advice in a check ----------------------------------------------------------------------

std::string recordWith(const std::string& vin, const std::string& stock,
                       const std::string& year = "2003") {
    return makeRecord({{4, "\"" + vin + "\""}, {5, "\"" + stock + "\""}, {6, year}}) + "\r\n";
}

// "kind line: message" for each advice finding, in order.
std::vector<std::string> adviceOf(const FindingRecorder& recorder) {
    std::vector<std::string> lines;
    for (const RecordedFinding& recorded : recorder.findings) {
        const Finding& finding = recorded.finding;
        if (finding.severity != Severity::Advice) continue;
        lines.push_back(std::string(kindId(finding.kind)) + " " +
                        std::to_string(finding.firstLine.value_or(0)) + ": " +
                        std::string(finding.message));
    }
    return lines;
}

struct AdviceRun {
    FindingRecorder recorder;
    Summary summary;
};

AdviceRun checkAdvice(const ScratchDir& dir, const std::string& input) {
    const std::string path = dir.file("stock.csv");
    writeFile(path, input);
    AdviceRun run;
    run.summary = checkFile(path, run.recorder);
    return run;
}

TEST(AdviceInACheck, GivenAfterTheRecordsOwnFindingsAndCountedApart) {
    const ScratchDir dir;
    const std::string input =
        recordWith("1HGCM82633A004352", "S1") +
        makeRecord({{4, "\"1M8GDM9A1KP042788\""}, {5, "\"S2\""}, {6, "2019"}, {15, "\"\""}}) +
        "\r\n" + recordWith("1.0E+16", "S3");
    const AdviceRun run = checkAdvice(dir, input);
    ASSERT_EQ(run.recorder.findings.size(), 3u);
    EXPECT_EQ(run.recorder.findings[0].finding.kind, FindingKind::NumberExpected);
    const Finding& advice = run.recorder.findings[1].finding;
    EXPECT_EQ(advice.kind, FindingKind::VinCheckDigit);
    EXPECT_EQ(advice.severity, Severity::Advice);
    EXPECT_EQ(advice.record, std::optional<std::uint64_t>(2));
    EXPECT_EQ(advice.fieldNumber, 4);
    EXPECT_EQ(advice.fieldName, "VIN");
    EXPECT_EQ(advice.value, std::optional<std::string_view>("1M8GDM9A1KP042788"));
    EXPECT_EQ(run.recorder.findings[2].finding.kind, FindingKind::VinSpreadsheetDamage);
    EXPECT_EQ(run.summary.advice, 2u);
    EXPECT_EQ(run.summary.warnings, 1u);
    EXPECT_EQ(run.summary.withWarnings, 1u);
    EXPECT_EQ(exitStatusOf(run.summary), 1);  // the warning's, not the advice's
}

// The report and the side files are the import's own: a file full of advice gives the same
// bytes as the same records without it, and exit status 0.
TEST(AdviceInACheck, LeavesReportSideFilesAndStatusAlone) {
    const ScratchDir dir;
    // A wrong check digit twice, so duplicates of both values, and a damaged VIN.
    const std::string advised = recordWith("1M8GDM9A1KP042788", "S1", "2019") +
                                recordWith("1M8GDM9A1KP042788", "S1", "2019") +
                                recordWith("12", "S3");
    const AdviceRun run = checkAdvice(dir, advised);
    EXPECT_EQ(run.summary.advice, 5u);
    EXPECT_TRUE(run.summary.nothingToReport());
    EXPECT_EQ(exitStatusOf(run.summary), 0);
    EXPECT_EQ(readFile(dir.file("stock.csv.OK.txt")), advised);
    EXPECT_FALSE(readFile(dir.file("stock.csv.ERROR.txt")));
    EXPECT_FALSE(readFile(dir.file("stock.csv.WARNING.txt")));
    Summary summary;
    EXPECT_EQ(reportOf(dir.file("stock.csv"), &summary), "");
}

TEST(AdviceInACheck, DuplicatesNameTheFirstRecordsLine) {
    const ScratchDir dir;
    const std::string multiLine =
        makeRecord(
            {{4, "\"1HGCM82633A004352\""}, {5, "\"S2\""}, {6, "2003"}, {19, "\"two\r\nlines\""}}) +
        "\r\n";
    const std::string input =
        recordWith("1M8GDM9AXKP042788", "S1", "2019") + multiLine + "\r\n\r\n" +
        // rejected: its values enter no set
        makeRecord({{1, "x"}, {4, "\"5GZCZ43D13S812715\""}, {5, "\"S9\""}}) + "\r\n" +
        recordWith("1HGCM82633A004352", "S1") + recordWith("5GZCZ43D13S812715", "S9") +
        recordWith("1HGCM82633A004352", "S2");
    const AdviceRun run = checkAdvice(dir, input);
    EXPECT_EQ(adviceOf(run.recorder),
              (std::vector<std::string>{
                  "duplicate-vin 7: The VIN \"1HGCM82633A004352\" is also in the record on line 2.",
                  "duplicate-stock-number 7: The stock number \"S1\" is also in the record on "
                  "line 1.",
                  "duplicate-vin 9: The VIN \"1HGCM82633A004352\" is also in the record on line 2.",
                  "duplicate-stock-number 9: The stock number \"S2\" is also in the record on "
                  "line 2.",
              }));
}

// Records with long notes put the copies far apart, across many of the engine's 512 KiB
// blocks, with records that straddle the blocks' seams.
TEST(AdviceInACheck, DuplicatesFarApartAndAcrossBlocks) {
    const ScratchDir dir;
    std::string input;
    std::vector<std::uint64_t> lines;
    const std::string notes(3001, 'n');
    const auto vinOf = [](int n) {
        std::string vin = "1M8GDM9AXKP" + std::to_string(100000 + n);
        vin[8] = *vin::expectedCheckDigit(vin.substr(0, 8) + "0" + vin.substr(9));
        return vin;
    };
    const int records = 1200;  // about 3.8 MB
    for (int n = 0; n < records; ++n) {
        // Copies of records 3 and 400 near the end, and of record 7 in the middle.
        const int source = n == records - 2 ? 3 : n == records - 1 ? 400 : n == 600 ? 7 : n;
        input += makeRecord({{4, "\"" + vinOf(source) + "\""},
                             {5, "\"S" + std::to_string(n) + "\""},
                             {6, "2019"},
                             {19, "\"" + notes + "\""}}) +
                 "\r\n";
    }
    const AdviceRun run = checkAdvice(dir, input);
    EXPECT_EQ(
        adviceOf(run.recorder),
        (std::vector<std::string>{
            "duplicate-vin 601: The VIN \"" + vinOf(7) + "\" is also in the record on line 8.",
            "duplicate-vin 1199: The VIN \"" + vinOf(3) + "\" is also in the record on line 4.",
            "duplicate-vin 1200: The VIN \"" + vinOf(400) + "\" is also in the record on line 401.",
        }));
}

// An earlier record much longer than those beside it: reading it back takes more than the
// records' average share of bytes.
TEST(AdviceInACheck, ALongEarlierRecordIsReadBackWhole) {
    const ScratchDir dir;
    const std::string notes(40000, 'n');
    std::string input =
        recordWith("1HGCM82633A004352", "S1") +
        makeRecord(
            {{4, "\"1FAFP40634F172825\""}, {5, "\"S2\""}, {6, "2004"}, {19, "\"" + notes + "\""}}) +
        "\r\n";
    for (int n = 3; n <= 9; ++n) input += makeDistinctRecord(std::uint64_t(n)) + "\r\n";
    input += recordWith("1FAFP40634F172825", "S2", "2004");
    const AdviceRun run = checkAdvice(dir, input);
    EXPECT_EQ(
        adviceOf(run.recorder),
        (std::vector<std::string>{
            "duplicate-vin 10: The VIN \"1FAFP40634F172825\" is also in the record on line 2.",
            "duplicate-stock-number 10: The stock number \"S2\" is also in the record on line "
            "2.",
        }));
}

// The check gives Location's quoting error once: a later record with an unquoted Location is
// accepted, and read back as accepted when a copy of its values follows.
TEST(AdviceInACheck, AnEarlierRecordIsReadBackAsTheCheckJudgedIt) {
    const ScratchDir dir;
    const auto unquotedLocation = [](const std::string& vin, const std::string& stock) {
        return makeRecord(
                   {{4, "\"" + vin + "\""}, {5, "\"" + stock + "\""}, {6, "2004"}, {20, "Lot"}}) +
               "\r\n";
    };
    const std::string input = unquotedLocation("1HGCM82633A004352", "S1") +
                              unquotedLocation("1FAFP40634F172825", "S2") +
                              recordWith("1FAFP40634F172825", "S2", "2004");
    const AdviceRun run = checkAdvice(dir, input);
    EXPECT_EQ(run.summary.rejected, 1u);
    EXPECT_EQ(adviceOf(run.recorder),
              (std::vector<std::string>{
                  "duplicate-vin 3: The VIN \"1FAFP40634F172825\" is also in the record on line 2.",
                  "duplicate-stock-number 3: The stock number \"S2\" is also in the record on line "
                  "2.",
              }));
}

// The bench's clean feeds stand for a feed with nothing to advise on: advice there would be
// timed as the cost of advice on every record.
TEST(AdviceInACheck, TheBenchsCleanFeedsDrawNone) {
    const ScratchDir dir;
    for (const std::uint64_t seed : {1u, 3u}) {
        const bench::GeneratedInventory feed = bench::generateInventory(seed, 0, 2 << 20);
        const AdviceRun run = checkAdvice(dir, feed.bytes);
        EXPECT_EQ(run.summary.records, feed.records) << "seed " << seed;
        EXPECT_EQ(run.summary.rejected, 0u) << "seed " << seed;
        EXPECT_EQ(adviceOf(run.recorder), std::vector<std::string>()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace kavro::testing
