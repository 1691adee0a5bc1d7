// kavro-check --format=json tells what the text report tells: every input the engine's tests
// use is checked in both formats and the two outputs are compared, the JSON read by a real
// parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inventory_generator.h"
#include "test_support.h"

namespace kavro::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One input to check: the name it is written under in a scratch folder, and its bytes, which are
// written unchanged.
struct Fixture {
    std::string name;
    std::string bytes;
};

// Gathers every input in order: the example feed, each file of the two fuzz folders, the inputs
// built here for code-page values, hints and advice, and three generated inventories. The result
// of readFile is dereferenced without a check, so each listed file must be readable.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> all;
    const fs::path source(KAVRO_SOURCE_DIR);
    all.push_back({"stock.csv", *readFile((source / "examples/stock.csv").string())});
    // The file names in these folders become the scratch names, so each fuzz input is checked
    // under its own name.
    for (const char* folder : {"tests/fuzz/corpus", "tests/fuzz/regressions"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(source / folder)) {
            all.push_back({entry.path().filename().string(), *readFile(entry.path().string())});
        }
    }
    // Values in the dealer's code page: the report prints their bytes, JSON their characters.
    all.push_back({"windows-1252.csv", makeRecord({{9, "Cr\xE8me"}}) + "\r\n" +
                                           makeRecord({{13, "\xE9"}}) + "\r\n" +
                                           makeRecord({{14, "\x80"}}) + "\r\n" +
                                           makeRecord({{7, "\"Citro\xEBn\x81\""}}) + "\r\n"});
    // Feeds with the format mistakes that draw hints.
    std::string semicolons = makeRecord() + "\r\n" + makeRecord() + "\r\n";
    // Turns every comma into a semicolon, so the same records use ; as their separator.
    for (char& c : semicolons) c = c == ',' ? ';' : c;
    all.push_back({"semicolons.csv", semicolons});
    // Starts with the bytes FF FE, then follows each character of a record with a zero byte, which
    // is the little-endian UTF-16 form of ASCII text.
    std::string utf16 = "\xFF\xFE";
    for (const char c : makeRecord() + "\r\n") utf16 += std::string{c, '\0'};
    all.push_back({"utf-16.csv", utf16});
    std::string doubled;
    // Five records, each with a quoted value in field 19 whose inner quotes are doubled.
    for (int i = 0; i < 5; ++i) doubled += makeRecord({{19, "\"a \"\"great\"\" deal\""}}) + "\r\n";
    all.push_back({"doubled-quotes.csv", doubled});
    // Seeds 1, 2 and 3 each give one generated inventory, named after its seed.
    for (const std::uint64_t seed : {1, 2, 3}) {
        all.push_back({"generated-" + std::to_string(seed) + ".csv",
                       bench::generateInventory(seed, 0.3, 256 << 10).bytes});
    }
    return all;
}

// Counts text as valid UTF-8 only when displayText returns it unchanged, so this check is only as
// strict as displayText.
bool isValidUtf8(const std::string& text) { return displayText(text) == text; }

// Every string in the value, at any depth, is valid UTF-8.
void expectValidStrings(const json& value) {
    if (value.is_string()) {
        EXPECT_TRUE(isValidUtf8(value.get<std::string>())) << value.dump();
    } else if (value.is_structured()) {
        for (const json& element : value) expectValidStrings(element);
    }
}

struct JsonOutput {
    std::vector<json> findings;
    json summary;
};

// Splits the JSON run's output at each LF and parses every line. Each line must name the file,
// every string in it must be valid UTF-8, and the single summary line must come last. Findings
// keep their output order, and the forward matching below relies on that order.
JsonOutput parseJsonLines(const std::string& out, const std::string& file) {
    JsonOutput output;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // When the output does not end in LF, end is npos and substr takes the rest, so the last
        // line is still parsed after the failure is recorded.
        EXPECT_NE(end, std::string::npos) << "the last line has no line end";
        const json line = json::parse(out.substr(start, end - start));  // throws when not JSON
        expectValidStrings(line);
        EXPECT_EQ(line.at("file"), displayText(file));
        // Checked before this line is stored, so it fails for any line that follows an earlier
        // summary.
        EXPECT_TRUE(output.summary.is_null()) << "a line after the summary";
        if (line.contains("summary")) {
            output.summary = line.at("summary");
        } else {
            output.findings.push_back(line);
        }
        // An npos end ends the loop after the unterminated last line.
        start = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_FALSE(output.summary.is_null()) << "no summary";
    return output;
}

// Pointers into output.findings, in output order; they stay valid only while output lives.
std::vector<const json*> ofSeverity(const JsonOutput& output, const char* severity) {
    std::vector<const json*> selected;
    for (const json& finding : output.findings) {
        if (finding.at("severity") == severity) selected.push_back(&finding);
    }
    return selected;
}

// The text between `from` and the next CR LF (or the end).
std::string_view restOfLine(std::string_view text, std::size_t from) {
    const std::size_t end = text.find("\r\n", from);
    // With no CR LF after from, npos as the count takes the text to its end.
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

// The starts of the report's lines that begin with `prefix`.
std::vector<std::size_t> linesStartingWith(std::string_view report, std::string_view prefix) {
    std::vector<std::size_t> starts;
    // Steps from one line start to just past the next CR LF. A last line without CR LF is still
    // tested, and then the loop stops.
    for (std::size_t at = 0; at < report.size();) {
        if (report.compare(at, prefix.size(), prefix) == 0) starts.push_back(at);
        const std::size_t end = report.find("\r\n", at);
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    return starts;
}

using RecordLine = std::pair<std::uint64_t, std::uint64_t>;

std::vector<RecordLine> reportHeadings(std::string_view report) {
    constexpr std::string_view heading = "There is an error in record ";
    std::vector<RecordLine> headings;
    for (const std::size_t at : linesStartingWith(report, heading)) {
        const std::string line(restOfLine(report, at + heading.size()));
        const std::size_t on = line.find(" on line ");
        // on + 9 skips the nine characters of " on line ", and stoull stops at the first character
        // that is not a digit.
        headings.emplace_back(std::stoull(line.substr(0, on)), std::stoull(line.substr(on + 9)));
    }
    return headings;
}

// Gives the record and line of each error finding, in order, with adjacent duplicates folded. One
// record can have several field errors, but the report gives it a single heading. Errors without a
// record, such as input failures, are left out.
std::vector<RecordLine> errorRecordLines(const JsonOutput& output) {
    std::vector<RecordLine> pairs;
    for (const json* finding : ofSeverity(output, "error")) {
        if (finding->at("record").is_null()) continue;
        const RecordLine pair{finding->at("record"), finding->at("line")};
        if (pairs.empty() || pairs.back() != pair) pairs.push_back(pair);
    }
    return pairs;
}

// One field's block from the text report, each part as display text so that it compares with the
// JSON strings.
struct FieldBlock {
    std::string field, value, message;
};

// "The Field:  NAME\r\nContaining: VALUE\r\nError:MESSAGE\r\n", as display text.
std::vector<FieldBlock> fieldBlocks(std::string_view report) {
    std::vector<FieldBlock> blocks;
    for (const std::size_t at : linesStartingWith(report, "The Field:  ")) {
        // at + 12 skips "The Field:  ", which is twelve characters including its two spaces.
        const std::string_view name = restOfLine(report, at + 12);
        // The Containing line starts after the name and its CR LF, hence the + 2.
        const std::size_t containing = at + 12 + name.size() + 2;
        EXPECT_EQ(report.compare(containing, 12, "Containing: "), 0);
        // The value runs up to the next CR LF followed by Error:, so a value that holds its own CR
        // LF stays whole. The 8 skips that CR LF and "Error:".
        const std::size_t error = report.find("\r\nError:", containing);
        const std::string_view value = report.substr(containing + 12, error - containing - 12);
        blocks.push_back(
            {displayText(name), displayText(value), displayText(restOfLine(report, error + 8))});
    }
    return blocks;
}

// Each block must match an error finding on field, value and message, searching forward from the
// last match. The blocks must therefore appear in the same order as the findings. Error findings
// without a block, such as record-only errors, are skipped over.
void expectFieldBlocksFound(std::string_view report, const JsonOutput& output) {
    const std::vector<const json*> errors = ofSeverity(output, "error");
    std::size_t next = 0;
    for (const FieldBlock& block : fieldBlocks(report)) {
        const auto matches = [&](const json* f) {
            return f->at("field") == block.field && f->at("value") == block.value &&
                   f->at("message") == block.message;
        };
        while (next < errors.size() && !matches(errors[next])) ++next;
        EXPECT_LT(next, errors.size())
            << "no finding for field " << block.field << ": " << block.message;
        // Moving past the match keeps one finding from answering two identical blocks.
        ++next;
    }
}

// The first line of a message, which the report prints after "Warning: on line N, ".
std::string firstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The same forward matching for warnings: each "Warning: on line N, MESSAGE" line must meet a
// warning finding with line N whose message's first line is MESSAGE.
void expectWarningLinesFound(std::string_view report, const JsonOutput& output) {
    constexpr std::string_view prefix = "Warning: on line ";
    const std::vector<const json*> warnings = ofSeverity(output, "warning");
    std::size_t next = 0;
    for (const std::size_t at : linesStartingWith(report, prefix)) {
        const std::string line(restOfLine(report, at + prefix.size()));
        const std::size_t comma = line.find(", ");
        // comma is the first ", " after the number, so a message that holds its own ", " stays
        // whole.
        const std::uint64_t number = std::stoull(line.substr(0, comma));
        const std::string message = displayText(line.substr(comma + 2));
        const auto matches = [&](const json* f) {
            return f->at("line") == number &&
                   firstLine(f->at("message").get<std::string>()) == message;
        };
        while (next < warnings.size() && !matches(warnings[next])) ++next;
        EXPECT_LT(next, warnings.size()) << "no finding for: " << line;
        ++next;
    }
}

// The text run's hint lines on standard error, as the JSON run's hint findings give them.
// The advice's lines in text mode, one per kind in the kinds' order with its count and its
// first record's line, from the JSON findings.
std::string adviceLinesOf(const JsonOutput& output, const std::string& file) {
    std::string lines;
    for (const FindingKind kind : allFindingKinds) {
        std::uint64_t count = 0;
        std::uint64_t firstLine = 0;
        for (const json* advice : ofSeverity(output, "advice")) {
            if (advice->at("kind") != kindId(kind)) continue;
            // count++ == 0 is true only for the first matching finding, so firstLine keeps that
            // finding's line, the one the advice line names.
            if (count++ == 0) firstLine = advice->at("firstLine").get<std::uint64_t>();
        }
        // A kind with no advice finding gets no line.
        if (count == 0) continue;
        lines += "kavro-check: " + displayText(file) + ": advice: " + adviceCountText(kind, count) +
                 " (first on line " + std::to_string(firstLine) + ")\n";
    }
    return lines;
}

// Standard error before the summary: the hints, then the advice.
void expectHintAndAdviceLines(const std::string& err, const JsonOutput& output,
                              const std::string& file) {
    std::string expected;
    for (const json* hint : ofSeverity(output, "hint")) {
        expected += "kavro-check: " + displayText(file) +
                    ": hint: " + hint->at("message").get<std::string>() + "\n";
    }
    expected += adviceLinesOf(output, file);
    // rfind starting from size minus 2 skips the final LF, so summaryStart is the LF that ends the
    // line before the summary. When there is only one line, nothing comes before it.
    const std::size_t summaryStart = err.rfind('\n', err.size() - 2);
    const std::string before =
        summaryStart == std::string::npos ? "" : err.substr(0, summaryStart + 1);
    EXPECT_EQ(displayText(before), expected);
}

// "FILE: N records: A accepted (W with warnings), R rejected", from the JSON summary.
std::string summaryLineOf(const std::string& file, const json& summary) {
    const auto number = [&](const char* key) {
        return std::to_string(summary.at(key).get<std::uint64_t>());
    };
    return file + ": " + number("records") + " records: " + number("accepted") + " accepted (" +
           number("withWarnings") + " with warnings), " + number("rejected") + " rejected\n";
}

std::string lastLine(const std::string& text) {
    // The same start search as above: this gives the last line with its LF, or the whole text when
    // it has only one line.
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

// The text report without what follows it.
std::string_view reportPart(std::string_view out) {
    // The trailer is removed only when the output ends with it exactly.
    const std::string trailer = "\r\nFor more information check:\r\n" KAVRO_GUIDE_ADDRESS "\r\n";
    if (out.size() >= trailer.size() && out.substr(out.size() - trailer.size()) == trailer) {
        out.remove_suffix(trailer.size());
    }
    return out;
}

// For each fixture, runs a text check and a JSON check in a fresh scratch folder and compares
// them. It compares the error headings with the error findings, the field blocks and warning lines
// with the findings in order, the hint, advice and summary lines on standard error, and the
// statuses.
TEST(JsonAgreement, JsonTellsWhatTheTextReportTells) {
    bool headingSeen = false, fieldBlockSeen = false, warningSeen = false, hintSeen = false,
         adviceSeen = false;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        ScratchDir dir;
        writeFile(dir.file(fixture.name), fixture.bytes);
        const ProgramRun text = runProgram({KAVRO_CHECK_PROGRAM, fixture.name}, dir.path());
        const ProgramRun jsonRun =
            runProgram({KAVRO_CHECK_PROGRAM, "--format=json", fixture.name}, dir.path());
        const JsonOutput output = parseJsonLines(jsonRun.out, fixture.name);
        // parseJsonLines has already recorded the missing summary as a failure; going on would
        // only add failures caused by the null summary.
        if (output.summary.is_null()) continue;
        const std::string_view report = reportPart(text.out);

        const std::vector<RecordLine> headings = reportHeadings(report);
        EXPECT_EQ(errorRecordLines(output), headings);
        expectFieldBlocksFound(report, output);
        expectWarningLinesFound(report, output);
        expectHintAndAdviceLines(text.err, output, fixture.name);

        EXPECT_EQ(output.summary.at("status"), text.exitStatus);
        EXPECT_EQ(jsonRun.exitStatus, text.exitStatus);
        EXPECT_EQ(summaryLineOf(fixture.name, output.summary), lastLine(text.err));
        // The summary line on standard error is the same in both formats.
        EXPECT_EQ(lastLine(jsonRun.err), lastLine(text.err));
        EXPECT_EQ(output.summary.at("cancelled"), false);

        // Each flag records that at least one fixture exercised that part, so the comparisons
        // above were not all run over empty lists.
        headingSeen = headingSeen || !headings.empty();
        fieldBlockSeen = fieldBlockSeen || !fieldBlocks(report).empty();
        warningSeen = warningSeen || !linesStartingWith(report, "Warning: on line ").empty();
        hintSeen = hintSeen || !ofSeverity(output, "hint").empty();
        adviceSeen = adviceSeen || !ofSeverity(output, "advice").empty();
    }
    EXPECT_TRUE(headingSeen && fieldBlockSeen && warningSeen && hintSeen && adviceSeen)
        << "the fixtures lack a kind";
}

}  // namespace
}  // namespace kavro::testing
