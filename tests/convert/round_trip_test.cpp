// A whole generated feed written out as ordinary CSV, as a spreadsheet program saves it, comes
// back as the feed itself, and the check accepts it record for record.
#include <gtest/gtest.h>

#include <string>

#include "convert_test_support.h"
#include "inventory_generator.h"

namespace kavro::testing {
namespace {

constexpr std::uint64_t seed = 5;
constexpr std::size_t records = 400;

TEST(RoundTrip, OrdinaryCsvComesBackAsTheFeed) {
    for (const char separator : {';', ',', '\t', '|'}) {
        SCOPED_TRACE(std::string("separator ") + separator);
        // Two generators with one seed give the same records, one written as the import feed and
        // the other as ordinary CSV with the given separator.
        bench::InventoryGenerator importFeed(seed, 0.0);
        bench::InventoryGenerator ordinaryFeed(seed, 0.0);
        std::string feed;
        std::string ordinary;
        for (std::size_t i = 0; i < records; ++i) {
            importFeed.appendRecord(feed);
            ordinaryFeed.appendOrdinaryRecord(ordinary, separator);
        }
        // The ordinary form must really differ, so the conversion below has work to do.
        ASSERT_NE(feed, ordinary);
        ScratchDir dir;
        const Converted converted = convertBytes(dir, ordinary);
        ASSERT_EQ(converted.result.status, ConvertStatus::Converted);
        EXPECT_EQ(converted.result.records, records);
        EXPECT_EQ(converted.result.separator, separator);
        EXPECT_TRUE(converted.output == feed) << "the converted feed differs from the original";

        Summary summary;
        const std::string report = reportOf(dir.file("out.csv"), &summary);
        EXPECT_EQ(report, "");
        EXPECT_EQ(summary.records, records);
        EXPECT_EQ(summary.accepted, records);
        EXPECT_EQ(summary.withWarnings, 0u);
        // The records the check accepts, written out, must equal the feed byte for byte.
        EXPECT_EQ(readFile(dir.file("out.csv.OK.txt")), feed);

        const auto counts = countsByKind(converted.result);
        // A separator change is noted only when it is not a comma, and a decimal comma only for
        // semicolons. Every record's line end is changed, so LineEnds counts one per record.
        EXPECT_EQ(counts.count(ChangeKind::Separator), separator == ',' ? 0u : 1u);
        EXPECT_EQ(counts.count(ChangeKind::DecimalComma), separator == ';' ? 1u : 0u);
        EXPECT_GT(counts.at(ChangeKind::QuotesReescaped), 0u);
        EXPECT_EQ(counts.at(ChangeKind::LineEnds), records);
    }
}

}  // namespace
}  // namespace kavro::testing
