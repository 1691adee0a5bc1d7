// libFuzzer target: checks the fuzzer's bytes as an input file and aborts unless what must
// always hold does:
// - the reader takes every byte of the input exactly once, and the values of a record passed
//   over as blank hold nothing but separators, blanks and line ends;
// - every other record reaches the OK file or, as a "Line: " block, the ERROR file, in input
//   order and byte for byte, except for the repairs of an over-long StockNumber or IsCertified
//   value within that field's own bytes: all of them in the OK file, those made before the
//   record's error in the ERROR file; a malformed record never reaches the OK file;
// - nothing else is in those two files, and the counts of the run agree with them;
// - side files from an earlier check are replaced or removed, and no temporary is left.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "byte_scan.h"
#include "field_validator.h"
#include "input_source.h"
#include "record_findings.h"
#include "record_reader.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;
using kavro::fieldCount;
using kavro::FieldSpan;

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view staleText = "from an earlier check\r\n";

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "kavro_fuzz_check: violated: %s\n", what);
    std::abort();
}

struct Record {
    std::string bytes;
    bool wellFormed = false;
    bool blank = false;
    // The record's bytes after none, the first, ... all of its repairs; the last one is what
    // the OK file must hold.
    std::vector<std::string> copies;
};

// Blank in every field it has, those past the 31st included.
bool isBlankRecord(const kavro::RecordState& state) {
    if (state.quoteAfterQuote || state.textPastLastField) return false;
    return std::all_of(state.recordFields.begin(), state.recordFields.end(),
                       [](std::string_view field) { return kavro::isBlankAfterTrim(field); });
}

// A blank record's 31 values are blank. They hold no quote (quotes are never trimmed), so they
// end at the 31st comma; what stands after it is not stored and does not count.
bool valuesHoldOnlyBlankBytes(std::string_view bytes) {
    std::size_t end = npos;
    std::size_t from = 0;
    for (int separators = 0; separators < fieldCount; ++separators) {
        end = bytes.find(',', from);
        if (end == npos) break;
        from = end + 1;
    }
    const std::string_view values = bytes.substr(0, end);
    return values.find_first_not_of(std::string_view(" \t\0,\r\n", 6)) == npos;
}

// An over-long value that the validator replaces by one digit in the record's bytes.
struct Repair {
    std::string_view name;
    std::size_t index;
    std::size_t maxLength;
    bool quoted;
};
constexpr std::array<Repair, 2> repairs = {{
    {"StockNumber", 4, 25, true},
    {"IsCertified", 17, 1, false},
}};

// The value that the validator judges: trimmed, then without its enclosing quotes.
std::string_view judgedValue(std::string_view field, bool quoted) {
    const std::string_view trimmed = kavro::trimmedView(field);
    if (quoted && trimmed.size() >= 2)
        return kavro::trimmedView(trimmed.substr(1, trimmed.size() - 2));
    return kavro::unquotedView(trimmed);
}

std::string_view repairedValue(const Repair& repair, std::string_view value) {
    if (repair.name == "StockNumber") return "0";
    std::string lowered(value);
    kavro::toLower(lowered);
    return lowered == "true" ? "1" : "0";
}

std::vector<std::string> repairedCopies(const kavro::RecordState& state) {
    std::vector<std::string> copies = {std::string(state.currentLine)};
    std::ptrdiff_t shift = 0;
    for (const Repair& repair : repairs) {
        const std::string_view value = judgedValue(state.recordFields[repair.index], repair.quoted);
        if (value.size() <= repair.maxLength) continue;
        const FieldSpan span = state.fieldSpans[repair.index];
        const auto begin =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.begin) + shift);
        std::string copy = copies.back();
        const std::size_t found =
            std::string_view(copy).substr(begin, span.end - span.begin).find(value);
        require(found != std::string_view::npos, "a field's value is not within its bytes");
        const std::string_view digit = repairedValue(repair, value);
        copy.replace(begin + found, value.size(), digit);
        shift +=
            static_cast<std::ptrdiff_t>(digit.size()) - static_cast<std::ptrdiff_t>(value.size());
        copies.push_back(std::move(copy));
    }
    return copies;
}

// The input split into records by the engine's own reader, over memory this time.
std::vector<Record> readRecords(std::string_view input) {
    kavro::InputSource source(input);
    kavro::RecordState state;
    std::vector<Record> records;
    std::string rejoined;
    while (source.good()) {
        // As the run does before each record.
        kavro::beginRecord(state);
        state.currentLine = {};
        Record record;
        record.wellFormed = kavro::readRecord(source, state);
        record.blank = !record.wellFormed && isBlankRecord(state);
        record.bytes = std::string(state.currentLine);
        require(!record.blank || valuesHoldOnlyBlankBytes(record.bytes), "blank record holds text");
        if (record.wellFormed) {
            record.copies = repairedCopies(state);
        } else {
            record.copies = {record.bytes};
        }
        rejoined += record.bytes;
        records.push_back(std::move(record));
    }
    require(rejoined == input, "the reader lost or repeated input bytes");
    return records;
}

// What one read leaves for the rest of the check, spans only for a record read correctly.
using ReadTrace = std::tuple<bool, std::string, std::string, std::int64_t, bool,
                             std::vector<std::string>, std::vector<std::size_t>>;

// With the shortcut for plain records through the scanner, or by the state machine alone.
std::vector<ReadTrace> traceReads(std::string_view input, const kavro::ByteScanner* scanner) {
    kavro::InputSource source(input);
    kavro::RecordState state;
    state.plainRecordShortcut = scanner != nullptr;
    if (scanner != nullptr) state.scanner = scanner;
    std::vector<ReadTrace> traces;
    while (source.good()) {
        kavro::beginRecord(state);
        state.currentLine = {};
        const bool wellFormed = kavro::readRecord(source, state);
        std::vector<std::string> fields(state.recordFields.begin(), state.recordFields.end());
        std::vector<std::size_t> spans;
        for (const FieldSpan span : state.fieldSpans) {
            if (wellFormed) spans.insert(spans.end(), {span.begin, span.end});
        }
        traces.emplace_back(wellFormed, kavro::recordProblemText(state),
                            std::string(state.currentLine), state.lineNumber, state.quoteAfterQuote,
                            std::move(fields), std::move(spans));
    }
    return traces;
}

// What validating each record read correctly leaves, with or without the validator's
// shortcut for values that pass without a remark.
using ValidationTrace = std::tuple<bool, std::string, bool, bool, int, int, std::string,
                                   std::vector<std::string>, std::string, std::string>;

// The warnings' kinds and texts, as they come.
class WarningTrace : public kavro::CheckObserver {
  public:
    void finding(const kavro::Finding& finding) override {
        text += std::to_string(int(finding.kind)) + ":" + std::string(finding.message) + "\n";
    }
    std::string text;
};

std::vector<ValidationTrace> traceValidation(std::string_view input, bool shortcut) {
    kavro::InputSource source(input);
    kavro::RecordState state;
    WarningTrace warnings;
    state.observer = &warnings;
    state.fieldShortcut = shortcut;
    std::vector<ValidationTrace> traces;
    while (source.good()) {
        kavro::beginRecord(state);
        state.currentLine = {};
        if (!kavro::readRecord(source, state)) continue;
        for (std::string_view& field : state.recordFields) field = kavro::trimmedView(field);
        const std::optional<kavro::FieldError> error = kavro::validateFields(state);
        const kavro::FieldError failed = error.value_or(kavro::FieldError{});
        traces.emplace_back(
            !error, failed.message, state.hasError, state.hasWarning, static_cast<int>(failed.kind),
            failed.fieldNumber, std::string(failed.value),
            std::vector<std::string>(state.recordFields.begin(), state.recordFields.end()),
            warnings.text, std::string(state.currentLine));
        warnings.text.clear();
    }
    return traces;
}

std::uint64_t occurrences(std::string_view text, std::string_view part) {
    std::uint64_t count = 0;
    for (std::size_t at = text.find(part); at != npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool holdsAt(std::string_view text, std::size_t at, std::string_view part) {
    return text.substr(at, part.size()) == part;
}

// Where the ERROR block of the record that starts at `at` ends: its error lines, "Line: ", a
// copy of it and an empty line. Error lines never hold a whole copy of their record, so the
// first "Line: " that is followed by a copy is its own; and they run to at most a few hundred
// bytes for each byte of the record, which bounds the search.
std::size_t errorBlockEnd(std::string_view errors, std::size_t at, const Record& record) {
    if (!holdsAt(errors, at, "ERROR: ") && !holdsAt(errors, at, "The Field:  ")) return npos;
    const std::size_t farthest = at + 400 * (record.bytes.size() + 1);
    for (std::size_t line = errors.find("Line: ", at);
         line != std::string_view::npos && line <= farthest;
         line = errors.find("Line: ", line + 1)) {
        for (const std::string& copy : record.copies) {
            const std::size_t end = line + 6 + copy.size();
            if (holdsAt(errors, line + 6, copy) && holdsAt(errors, end, "\r\n\r\n")) return end + 4;
        }
    }
    return npos;
}

// Whether the records can be dealt out, in order, to the OK file and the ERROR file so that
// both are used up exactly. Records that look alike may go either way, so this searches,
// trying the OK file first and the ERROR file only when that leads nowhere.
bool dealsOut(const std::vector<Record>& records, std::string_view ok, std::string_view errors) {
    struct Step {
        std::size_t record, okAt, errorAt;
        bool toErrors;
        bool operator<(const Step& other) const {
            return std::tie(record, okAt, errorAt, toErrors) <
                   std::tie(other.record, other.okAt, other.errorAt, other.toErrors);
        }
    };
    std::vector<Step> pending = {{0, 0, 0, false}};
    std::set<Step> seen;
    std::size_t budget = 1000000;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.record == records.size()) {
            if (step.okAt == ok.size() && step.errorAt == errors.size()) return true;
            continue;
        }
        require(--budget > 0, "no decision on where the records went");
        if (!seen.insert(step).second) continue;
        const Record& record = records[step.record];
        const std::size_t next = step.record + 1;
        if (record.blank) {
            pending.push_back({next, step.okAt, step.errorAt, false});
        } else if (step.toErrors) {
            const std::size_t end = errorBlockEnd(errors, step.errorAt, record);
            if (end != npos) pending.push_back({next, step.okAt, end, false});
        } else {
            pending.push_back({step.record, step.okAt, step.errorAt, true});
            const std::string& copy = record.copies.back();
            if (record.wellFormed && holdsAt(ok, step.okAt, copy))
                pending.push_back({next, step.okAt + copy.size(), step.errorAt, false});
        }
    }
    return false;
}

fs::path workDir;

void removeWorkDir() {
    std::error_code ignored;
    fs::remove_all(workDir, ignored);
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot create a file in the work folder");
    require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "short write");
    require(std::fclose(file) == 0, "close failed");
}

// The file's bytes, or nothing when it is absent; `present` tells which.
std::string readBytes(const fs::path& path, bool& present) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    present = file != nullptr;
    if (file == nullptr) return bytes;
    char block[1 << 14];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

struct SideFile {
    std::string bytes;
    bool present = false;
};

SideFile readSideFile(const std::string& input, std::string_view suffix) {
    SideFile side;
    side.bytes = readBytes(input + std::string(suffix), side.present);
    require(!side.present || side.bytes != staleText, "a stale side file was left in place");
    return side;
}

void plantStaleSideFiles(const std::string& input) {
    for (std::string_view suffix : {kavro::okSuffix, kavro::errorSuffix, kavro::warningSuffix})
        writeBytes(input + std::string(suffix), staleText);
    writeBytes(input + std::string(kavro::okSuffix) + std::string(kavro::incompleteSuffix),
               staleText);
}

void requireOnlyInputAndSideFilesRemain() {
    for (const fs::directory_entry& entry : fs::directory_iterator(workDir)) {
        const std::string name = entry.path().filename().string();
        require(name == "input.csv" || name == "input.csv.OK.txt" ||
                    name == "input.csv.ERROR.txt" || name == "input.csv.WARNING.txt",
                "an unexpected file was left in the work folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "kavro-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a work folder");
    workDir = pattern;
    std::atexit(removeWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string path = (workDir / "input.csv").string();
    writeBytes(path, input);
    plantStaleSideFiles(path);

    kavro::Summary summary;
    const std::string report = kavro::reportOf(path, &summary);

    const SideFile ok = readSideFile(path, kavro::okSuffix);
    const SideFile errors = readSideFile(path, kavro::errorSuffix);
    const SideFile warnings = readSideFile(path, kavro::warningSuffix);
    requireOnlyInputAndSideFilesRemain();

    require(summary.ioErrors.empty(), "a plain file in a writable folder failed");
    require(ok.present == (summary.accepted > 0), "OK file and accepted count disagree");
    require(errors.present == (summary.rejected > 0), "ERROR file and rejected count disagree");
    require(warnings.present == (summary.withWarnings > 0),
            "WARNING file and warning count disagree");
    require(summary.withWarnings <= summary.accepted, "more warned than accepted");
    require(report.empty() == (summary.rejected == 0 && summary.withWarnings == 0),
            "report and counts disagree");
    // A value quoted in the report may look like a heading, so there may be more, never fewer.
    require(occurrences(report, "There is an error in record ") >= summary.rejected,
            "a rejected record has no heading in the report");
    require(summary.withWarnings == 0 || report.find("Warnings are probably not errors") != npos,
            "warnings without the preamble");

    const std::vector<Record> records = readRecords(input);
    const std::vector<ReadTrace> stateMachine = traceReads(input, nullptr);
    for (const kavro::ByteScanner* scanner : kavro::availableByteScanners()) {
        require(traceReads(input, scanner) == stateMachine,
                "the shortcut for plain records read otherwise than the state machine");
    }
    require(traceValidation(input, true) == traceValidation(input, false),
            "the validator's shortcut judged a value otherwise than its steps");
    const auto kept = static_cast<std::uint64_t>(std::count_if(
        records.begin(), records.end(), [](const Record& record) { return !record.blank; }));
    require(summary.accepted + summary.rejected == kept,
            "records counted do not add up to the records read");
    require(dealsOut(records, ok.bytes, errors.bytes),
            "the OK and ERROR files are not the records of the input");
    return 0;
}
