// The check engine's public interface: everything that the command line, the desktop
// application and the tests need. It depends on the standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kavro {

constexpr int fieldCount = 31;
constexpr int optionSlotCount = 40;

// Per-run record passed to every engine operation. A context serves one run only: the
// once-per-run flags are never reset.
struct CheckContext {
    std::int64_t lineNumber = 0;
    std::int64_t recordNumber = 0;
    std::string message;
    std::string fieldValue;
    std::string fieldName;
    std::array<bool, fieldCount> requiredWarned{};
    std::array<bool, fieldCount> lengthWarned{};
    bool optionsWarned = false;
    bool hasError = false;
    bool hasWarning = false;
    bool locationQuoteReported = false;

    // What the run wrote, for callers that summarise it (the command line).
    std::uint64_t acceptedRecords = 0;  // written to the OK file
    std::uint64_t warningRecords = 0;   // written to the WARNING file
    std::uint64_t rejectedRecords = 0;  // written to the ERROR file
    // The input could not be opened or read, or a side file could not be written or removed.
    bool ioFailed = false;
};

// Checks one whole file, writes its side files next to it and returns the report text
// (empty when there is nothing to report). Only std::bad_alloc escapes.
std::string checkFile(const std::string& path, CheckContext& context);

// Receives the report piece by piece, in order.
using ReportSink = std::function<void(std::string_view)>;

// Like checkFile, but hands the report to `sink` as it grows instead of gathering it, so that a
// report of many errors takes no memory. Returns the report's length.
std::uint64_t checkFile(const std::string& path, CheckContext& context, const ReportSink& sink);

// The text a user is shown for a report: a non-empty report with the trailer that names
// the data-import guide, an empty one as the success sentence.
std::string presentReport(std::string report);
// What follows a non-empty report, and what stands for an empty one.
std::string reportTrailer();
inline constexpr std::string_view successSentence =
    "The input file has succesfully passed the syntax checks.";
std::string guideAddress();

// Side-file names: the input path with a suffix appended.
inline constexpr std::string_view okSuffix = ".OK.txt";
inline constexpr std::string_view errorSuffix = ".ERROR.txt";
inline constexpr std::string_view warningSuffix = ".WARNING.txt";
// A side file is written under this name beside it and renamed into place when whole.
inline constexpr std::string_view incompleteSuffix = ".incomplete";

enum FieldType : std::int32_t {
    SqlInt = 0,
    Text = 1,
    SmallInt = 2,
    Decimal = 3,
    Bit = 4,
    TinyInt = 5,
};

enum FieldRule : std::int32_t {
    NoRule = 0,
    DealerId = 4,
    QuotedText = 5,
    NumberExpected = 6,
    BitFlag = 7,
    VehicleId = 20,
};

struct FieldSpec {
    std::string_view name;
    FieldType type;
    std::int32_t maxLength;
    bool required;
    bool quoted;
    FieldRule rule;
};

// The 31 fields in record order; field number N is element N - 1.
extern const std::array<FieldSpec, fieldCount> fieldCatalogue;

// The name of field `number` (counting from 1), or "Unknown" outside 1 to 31.
std::string fieldNameByNumber(std::uint64_t number);

// Text helpers that change a text in place.
void trimLeft(std::string& text);   // leading spaces and tabs
void trimRight(std::string& text);  // trailing spaces and NULs
void stripQuotes(std::string& text);
void toLower(std::string& text);

}  // namespace kavro
