// Feeds that LibreOffice Calc saved (fixtures/README.md): every record of the original feed
// comes back accepted and as it was, but for what Calc changed beyond repair.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "inventory_generator.h"

namespace kavro::testing {
namespace {

constexpr std::uint64_t fixtureSeed = 14;
constexpr std::size_t fixtureRecords = 200;
constexpr std::size_t vinField = 3;  // its index

// The records of the feed that Calc damaged beyond repair, by their numbers in it: 92 of 200.
// Calc took the quote of a \" in their AdNotes for the closing quote or, where a line break
// follows, gave up on the quotes: it split the value into cells at its commas and into rows at
// its line breaks, so that its parts landed in the fields after it and in rows of their own.
const std::vector<std::size_t> damagedByCalc = {
    1,   7,   8,   9,   11,  13,  14,  16,  18,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,
    31,  34,  36,  37,  42,  45,  47,  53,  56,  58,  60,  61,  63,  64,  65,  66,  68,  72,  75,
    76,  77,  78,  80,  82,  83,  86,  87,  88,  91,  95,  100, 101, 103, 105, 107, 108, 113, 117,
    118, 120, 123, 124, 125, 126, 127, 129, 132, 135, 136, 138, 141, 149, 153, 154, 156, 160, 161,
    163, 165, 166, 167, 168, 172, 173, 177, 181, 184, 189, 190, 192, 195, 197, 200};
constexpr std::size_t adNotesField = 18;  // its index

// Whether Calc's reading of the AdNotes value breaks it: a \" right before a comma or the
// closing quote, or one with a line break after it.
bool calcSplits(const std::string& adNotes) {
    const std::string content = adNotes.substr(1, adNotes.size() - 2);
    const std::size_t quote = content.find("\\\"");
    if (quote == std::string::npos) return false;
    const bool endsInQuote =
        content.size() >= 2 && content.compare(content.size() - 2, 2, "\\\"") == 0;
    return content.find("\\\",") != std::string::npos || endsInQuote ||
           content.find("\r\n", quote) != std::string::npos;
}

using Records = std::vector<std::vector<std::string>>;

Records originalFeed() {
    bench::InventoryGenerator generator(fixtureSeed, 0.0);
    std::string feed;
    for (std::size_t i = 0; i < fixtureRecords; ++i) generator.appendRecord(feed);
    return importRecords(feed);
}

bool isNumberField(std::size_t index) {
    const FieldType type = fieldCatalogue[index].type;
    return type == FieldType::Decimal || type == FieldType::SqlInt || type == FieldType::SmallInt ||
           type == FieldType::TinyInt;
}

std::string withLineFeeds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// What Calc changes in every record, and no converter can undo: trailing decimal zeros dropped
// and line breaks inside values written as LF.
bool sameButForCalcsLosses(const std::vector<std::string>& original,
                           const std::vector<std::string>& converted) {
    if (original.size() != converted.size()) return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const std::string& before = original[i];
        const std::string& after = converted[i];
        const bool same = before == after || withLineFeeds(before) == after ||
                          (isNumberField(i) && before == after + ".00");
        if (!same) return false;
    }
    return true;
}

std::map<std::string, std::vector<std::string>> byVin(const Records& records) {
    std::map<std::string, std::vector<std::string>> found;
    for (const std::vector<std::string>& record : records) {
        if (record.size() > vinField) found[record[vinField]] = record;
    }
    return found;
}

TEST(SpreadsheetFixtures, RecordsComeBackButThoseCalcDamaged) {
    const Records original = originalFeed();
    ASSERT_EQ(original.size(), fixtureRecords);
    Summary originalSummary;
    {
        ScratchDir dir;
        std::string feed;
        bench::InventoryGenerator generator(fixtureSeed, 0.0);
        for (std::size_t i = 0; i < fixtureRecords; ++i) generator.appendRecord(feed);
        writeFile(dir.file("feed.csv"), feed);
        reportOf(dir.file("feed.csv"), &originalSummary);
    }
    ASSERT_EQ(originalSummary.accepted, fixtureRecords);
    // The list is Calc's doing: it follows from the original values alone.
    std::vector<std::size_t> splitByCalc;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (calcSplits(original[i][adNotesField])) splitByCalc.push_back(i + 1);
    }
    EXPECT_EQ(splitByCalc, damagedByCalc);

    for (const auto& [name, separator] :
         {std::pair{"calc-comma.csv", ','}, {"calc-semicolon.csv", ';'}}) {
        SCOPED_TRACE(name);
        const std::optional<std::string> saved =
            readFile(std::string(KAVRO_CONVERT_FIXTURES) + "/" + name);
        ASSERT_TRUE(saved.has_value());
        ScratchDir dir;
        const Converted converted = convertBytes(dir, *saved);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        EXPECT_EQ(converted.result.separator, separator);
        EXPECT_EQ(converted.result.quoteStyle, QuoteStyle::Doubled);
        EXPECT_GT(countsByKind(converted.result).at(ChangeKind::PaddingRemoved), 0u);

        Summary summary;
        reportOf(dir.file("out.csv"), &summary);
        const auto accepted =
            byVin(importRecords(readFile(dir.file("out.csv.OK.txt")).value_or("")));
        EXPECT_EQ(summary.accepted, accepted.size());
        std::vector<std::size_t> damaged;
        for (std::size_t i = 0; i < original.size(); ++i) {
            const auto found = accepted.find(original[i][vinField]);
            if (found == accepted.end() || !sameButForCalcsLosses(original[i], found->second)) {
                damaged.push_back(i + 1);
            }
        }
        EXPECT_EQ(damaged, damagedByCalc);
    }
}

}  // namespace
}  // namespace kavro::testing
