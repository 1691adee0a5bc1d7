/*
 * Tests JsonLinesWriter through a Capture sink that keeps every piece the writer hands on. Each
 * finding or summary must arrive as exactly one LF-ended JSON line, and finding members that do
 * not apply must be null. A long value must come in bounded pieces, and a summary must name only
 * the side files it wrote. Expected objects are built with the same helpers, such as displayText,
 * kindId and sideFilePath.
 */
#include "json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::cli {
namespace {

using nlohmann::json;

// What the writer handed on, piece by piece.
struct Capture {
    // Pieces are kept separate so a test can check their sizes; text() joins them into what a
    // reader would see.
    std::vector<std::string> pieces;
    TextSink sink() {
        // The lambda captures this, so the Capture must outlive the sink and the writer that uses
        // it.
        return [this](std::string_view piece) { pieces.emplace_back(piece); };
    }
    std::string text() const {
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        return joined;
    }
};

// Fails unless the text is exactly one line ending in its only LF, then parses it; parse throws on
// text that is not JSON.
json parsedLine(const std::string& text) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line";
    return json::parse(text);
}

// An absent value becomes null and a present one its display text, so an empty value gives an
// empty string, not null.
json textOrNull(std::optional<std::string_view> bytes) {
    return bytes ? json(displayText(*bytes)) : json(nullptr);
}

// Each case leaves a different set of optional members unset. The expected object maps each unset
// optional, a fieldNumber of 0 and an empty fieldName to null. The value becomes null only when it
// is absent.
TEST(JsonLines, FindingMembersAreNullWhereTheyDoNotApply) {
    struct Case {
        const char* name;
        Finding finding;
    };
    Finding fieldError;
    fieldError.kind = FindingKind::TooLong;
    fieldError.record = 3;
    fieldError.line = 4;
    fieldError.firstLine = 3;
    fieldError.offset = 1234;
    fieldError.length = 2048;
    fieldError.fieldNumber = 9;
    fieldError.fieldName = "Trim";
    fieldError.value = "L\xE9gende \"GT\"\\\t\x01";  // Windows-1252, quotes and controls
    fieldError.message = "The field Trim has a length of 300 where 255 is the maximum length.";

    Finding recordError;
    recordError.kind = FindingKind::TooManyFields;
    recordError.record = 12;
    recordError.line = 13;
    recordError.firstLine = 12;
    recordError.offset = 0;
    recordError.length = 10;
    recordError.message = "Too many Fields in this record.";

    Finding unopenable;
    unopenable.kind = FindingKind::InputUnopenable;
    unopenable.message = "The input file could not be opened: x.csv (No such file or directory)";

    Finding readFailed;
    readFailed.kind = FindingKind::ReadFailed;
    readFailed.line = 7;
    readFailed.message = "Reading the input file failed on line 7";

    Finding emptyValueWarning;
    emptyValueWarning.severity = Severity::Warning;
    emptyValueWarning.kind = FindingKind::RequiredEmpty;
    emptyValueWarning.record = 2;
    emptyValueWarning.line = 2;
    emptyValueWarning.fieldNumber = 13;
    emptyValueWarning.fieldName = "SalePrice";
    // An empty value that is present, expected as "" rather than null, unlike the absent value of
    // the hint.
    emptyValueWarning.value = "";
    emptyValueWarning.message = "the field \"SalePrice\" is required to have a value";

    Finding hint;
    hint.severity = Severity::Hint;
    hint.kind = FindingKind::SeparatorHint;
    hint.message = "The file seems to use ; as its separator.";

    const Case cases[] = {
        {"field error", fieldError},        {"record error", recordError},
        {"unopenable input", unopenable},   {"read failure", readFailed},
        {"empty value", emptyValueWarning}, {"hint", hint},
    };
    // A file name with bytes that are not UTF-8, expected as its display text.
    const std::string file = "feeds/\xE9t\xE9.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finding& f = c.finding;
        Capture capture;
        JsonLinesWriter(capture.sink()).finding(file, f);
        const json expected = {
            {"file", displayText(file)},
            {"severity", std::string(severityName(f.severity))},
            {"kind", std::string(kindId(f.kind))},
            {"record", f.record ? json(*f.record) : json(nullptr)},
            {"line", f.line ? json(*f.line) : json(nullptr)},
            {"firstLine", f.firstLine ? json(*f.firstLine) : json(nullptr)},
            {"offset", f.offset ? json(*f.offset) : json(nullptr)},
            {"length", f.length ? json(*f.length) : json(nullptr)},
            {"field", f.fieldName.empty() ? json(nullptr) : json(std::string(f.fieldName))},
            {"fieldNumber", f.fieldNumber == 0 ? json(nullptr) : json(f.fieldNumber)},
            {"value", textOrNull(f.value)},
            {"message", displayText(f.message)},
        };
        EXPECT_EQ(parsedLine(capture.text()), expected);
    }
}

TEST(JsonLines, LongValueLeavesInPiecesAndReadsBackAsItsDisplayText) {
    std::string value;
    while (value.size() < (1 << 20)) value += "\"quoted\\\" \x01\x1F caf\xE9 \x80\r\n";
    Finding finding;
    finding.kind = FindingKind::TooLong;
    finding.value = value;
    finding.message = "too long";
    Capture capture;
    JsonLinesWriter(capture.sink()).finding("in.csv", finding);

    // More than one piece, each at most 256 KiB, so the writer does not hand on the whole line as
    // a single piece.
    ASSERT_GT(capture.pieces.size(), 1u);
    for (const std::string& piece : capture.pieces) EXPECT_LE(piece.size(), 256u << 10);
    EXPECT_EQ(parsedLine(capture.text())["value"], displayText(value));
}

// Each case sets the three outcomes. Only Written gives the side file's path, while Removed and
// Untouched give null. The status is expected as given, including 143 for the cancelled case.
TEST(JsonLines, SummaryNamesTheSideFilesThisCheckWrote) {
    struct Case {
        const char* name;
        std::array<SideFileOutcome, 3> sideFiles;
        std::vector<FindingKind> ioErrors;
        bool cancelled;
        int status;
    };
    using O = SideFileOutcome;
    const Case cases[] = {
        {"all written", {O::Written, O::Written, O::Written}, {}, false, 2},
        {"stale ones removed", {O::Written, O::Removed, O::Untouched}, {}, false, 0},
        {"failures",
         {O::Untouched, O::Untouched, O::Untouched},
         {FindingKind::OutputUnwritable, FindingKind::StaleUnremovable},
         false,
         3},
        {"cancelled", {O::Untouched, O::Untouched, O::Untouched}, {}, true, 143},
    };
    const std::string file = "dir/stock \xFF.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Summary summary;
        summary.records = 7;
        summary.accepted = 5;
        summary.withWarnings = 2;
        summary.rejected = 2;
        summary.advice = 3;
        summary.ioErrors = c.ioErrors;
        summary.cancelled = c.cancelled;
        summary.sideFiles = c.sideFiles;
        Capture capture;
        JsonLinesWriter(capture.sink()).summary(file, summary, c.status);

        json ioErrors = json::array();
        for (const FindingKind kind : c.ioErrors) ioErrors.push_back(std::string(kindId(kind)));
        json sideFiles = json::object();
        // allSideFiles and sideFileLabel give the keys, and sideFilePath gives the path, so the
        // expected names follow the program's own naming.
        for (const SideFile side : allSideFiles) {
            sideFiles[std::string(sideFileLabel(side))] =
                summary.outcome(side) == O::Written
                    ? json(displayText(sideFilePath(file, side).string()))
                    : json(nullptr);
        }
        const json expected = {
            {"file", displayText(file)},
            {"summary",
             {{"records", 7},
              {"accepted", 5},
              {"withWarnings", 2},
              {"rejected", 2},
              {"advice", 3},
              {"status", c.status},
              {"cancelled", c.cancelled},
              {"ioErrors", ioErrors},
              {"sideFiles", sideFiles}}},
        };
        EXPECT_EQ(parsedLine(capture.text()), expected);
    }
}

}  // namespace
}  // namespace kavro::cli
