// The check engine's public interface: everything that the command line, the desktop windows
// and the tests need. It depends on the standard library only.
//
// A check reports what it finds to a CheckObserver, one Finding at a time and in the order of
// the report, and returns a Summary. The report text is one consumer of the findings
// (ReportWriter); JSON output and the windows' findings tables are others.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

constexpr int fieldCount = 31;
constexpr int optionSlotCount = 40;

// ---- The field catalogue ----------------------------------------------------------------

enum class FieldType : std::int32_t {
    SqlInt = 0,
    Text = 1,
    SmallInt = 2,
    Decimal = 3,
    Bit = 4,
    TinyInt = 5,
};

enum class FieldRule : std::int32_t {
    NoRule = 0,
    DealerId = 4,
    QuotedText = 5,
    NumberExpected = 6,
    BitFlag = 7,
    VehicleId = 20,
};

// What a value longer than its field's maximum gets.
enum class OverLength : std::int32_t {
    Error,           // rejected
    RepairAsFlag,    // replaced by 1 when it reads "true", else by 0, with a warning
    RepairAsZero,    // replaced by 0, with a warning
    TolerateUpTo49,  // kept with a warning up to 49 characters, rejected beyond
};

// What the advice (see Severity::Advice) reads a field as.
enum class FieldRole : std::int32_t {
    Other,
    Vin,
    ModelYear,
    StockNumber,
};

struct FieldSpec {
    std::string_view name;
    FieldType type;
    std::int32_t maxLength;
    bool required;
    bool quoted;
    FieldRule rule;
    OverLength overLength = OverLength::Error;
    // What the check asks of a few fields in particular, said here rather than by number.
    // The field's name as the repair sentence spells it, where that is not `name`.
    std::string_view sentenceName = {};
    // A quote inside its value can be escaped: the text-after-quote error says how.
    bool quoteEscapeHint = false;
    // Its quoting error is given once per check: the field is often left unquoted throughout.
    bool quotingErrorOnce = false;
    // Of the two dealer ids, the one that needs no value of its own: given, it lets the other
    // be empty.
    bool dealerIdAlternative = false;
    // A first record is a header row when none of these fields holds a digit (and every
    // value has at least three characters).
    bool digitFreeInHeader = false;
    // What the advice reads the field's value as.
    FieldRole role = FieldRole::Other;
};

// The 31 fields in record order; field number N is element N - 1.
extern const std::array<FieldSpec, fieldCount> fieldCatalogue;

// Field numbers (from 1) that the check treats in a way of their own.
namespace field {
constexpr int vendorDealerId = 2;
constexpr int kavroDealerId = 3;
constexpr int adNotes = 19;
constexpr int location = 20;  // its quoting error is given once per check
constexpr int options = 30;
// A first record is a header row when none of these fields holds a digit (and every value
// has at least three characters).
constexpr int lastDigitFreeHeaderField = 20;
}  // namespace field

// The name of field `number` (counting from 1), or "Unknown" outside 1 to 31.
std::string fieldNameByNumber(std::uint64_t number);

// ---- Findings -----------------------------------------------------------------------------

// Advice is what the import accepts but the sales channels that take its records are known to
// refuse. It never enters the report text, the side files or the exit status.
enum class Severity { Error, Warning, Hint, Advice };

// Every message the check can give. kindId() names each with a stable kebab-case identifier.
enum class FindingKind {
    // Errors of a whole record.
    TextAfterQuote,
    QuoteAfterQuote,
    NotEnoughFields,
    TooManyFields,
    HeaderRow,
    RecordTooLong,
    // Errors of one field.
    DealerIdMissing,
    NotProperlyQuoted,
    QuotesRequired,
    TooLong,
    IllegalDecimal,
    IllegalBit,
    IllegalInteger,
    SqlIntRange,
    SmallIntRange,
    TinyIntRange,
    // Warnings.
    RequiredEmpty,
    NumberExpected,
    OverLongRepaired,
    OverLongTolerated,
    TooManyOptions,
    // Failures of input and output.
    InputUnopenable,
    ReadFailed,
    OutputUnwritable,
    StaleUnremovable,
    InputChanged,
    InputBusy,
    // Hints on the file's format.
    SeparatorHint,
    ByteOrderMarkHint,
    Utf16Hint,
    DoubledQuotesHint,
    WorkbookHint,
    // Advice on accepted records.
    VinLength,
    VinLetters,
    VinCheckDigit,
    VinModelYear,
    VinSpreadsheetDamage,
    DuplicateVin,
    DuplicateStockNumber,
};

inline constexpr FindingKind allFindingKinds[] = {
    FindingKind::TextAfterQuote,
    FindingKind::QuoteAfterQuote,
    FindingKind::NotEnoughFields,
    FindingKind::TooManyFields,
    FindingKind::HeaderRow,
    FindingKind::RecordTooLong,
    FindingKind::DealerIdMissing,
    FindingKind::NotProperlyQuoted,
    FindingKind::QuotesRequired,
    FindingKind::TooLong,
    FindingKind::IllegalDecimal,
    FindingKind::IllegalBit,
    FindingKind::IllegalInteger,
    FindingKind::SqlIntRange,
    FindingKind::SmallIntRange,
    FindingKind::TinyIntRange,
    FindingKind::RequiredEmpty,
    FindingKind::NumberExpected,
    FindingKind::OverLongRepaired,
    FindingKind::OverLongTolerated,
    FindingKind::TooManyOptions,
    FindingKind::InputUnopenable,
    FindingKind::ReadFailed,
    FindingKind::OutputUnwritable,
    FindingKind::StaleUnremovable,
    FindingKind::InputChanged,
    FindingKind::InputBusy,
    FindingKind::SeparatorHint,
    FindingKind::ByteOrderMarkHint,
    FindingKind::Utf16Hint,
    FindingKind::DoubledQuotesHint,
    FindingKind::WorkbookHint,
    FindingKind::VinLength,
    FindingKind::VinLetters,
    FindingKind::VinCheckDigit,
    FindingKind::VinModelYear,
    FindingKind::VinSpreadsheetDamage,
    FindingKind::DuplicateVin,
    FindingKind::DuplicateStockNumber,
};

std::string_view kindId(FindingKind kind);
Severity severityOf(FindingKind kind);
// What a finding of this kind means, in one sentence, for documentation and tooltips.
std::string_view kindMeaning(FindingKind kind);
std::string_view severityName(Severity severity);  // "error", "warning", "hint", "advice"
// How many findings of an advice kind there were, in words: "12 VINs fail their check digit".
std::string adviceCountText(FindingKind kind, std::uint64_t count);

// One thing the check found. The texts are views, valid only during the observer's call.
struct Finding {
    Severity severity = Severity::Error;
    FindingKind kind = FindingKind::TextAfterQuote;
    // The record's number and its last line, as the report prints them; none for failures of
    // input and output that belong to no record, and for hints.
    std::optional<std::uint64_t> record;
    std::optional<std::uint64_t> line;
    // The physical line where the record starts, and its bytes in the input.
    std::optional<std::uint64_t> firstLine;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> length;
    // The field it is about (number from 1, name as the message gives it); 0 and empty for
    // other record-level findings.
    int fieldNumber = 0;
    std::string_view fieldName;
    // A field error's "Containing:" text, or a field warning's value after trimming and quote
    // removal.
    std::optional<std::string_view> value;
    // The text that the report prints for it, without its framing and final line break.
    std::string_view message;
    // What follows the message where it ends its own line: the line break it was given
    // with, or empty.
    std::string_view messageEnd;
    // For failures of input and output: the file concerned, as the report names it, and the
    // system's words for the cause (empty where there are none).
    std::string_view file;
    std::string_view reason;
};

// ---- Running a check ----------------------------------------------------------------------

enum class SideFile { Ok, Error, Warning };
inline constexpr SideFile allSideFiles[] = {SideFile::Ok, SideFile::Error, SideFile::Warning};

// Side-file names: the input path with a suffix appended.
inline constexpr std::string_view okSuffix = ".OK.txt";
inline constexpr std::string_view errorSuffix = ".ERROR.txt";
inline constexpr std::string_view warningSuffix = ".WARNING.txt";
// A side file is written under a temporary name beside it, ending in this, and renamed into
// place when the whole set is.
inline constexpr std::string_view incompleteSuffix = ".incomplete";
// A check holds a lock on an empty file of this name beside its input, so that no other check
// of the same input, in any process, writes the same side files at the same time.
inline constexpr std::string_view lockSuffix = ".lock";
std::string_view suffixOf(SideFile file);
std::string_view sideFileLabel(SideFile file);  // "OK", "ERROR", "WARNING"
std::filesystem::path sideFilePath(const std::filesystem::path& input, SideFile file);
// The input path with lockSuffix appended; where that would be too long a name, the input's
// name is cut and a checksum of it added.
std::filesystem::path lockFilePath(const std::filesystem::path& input);

// What became of one side file.
enum class SideFileOutcome {
    Untouched,  // neither written nor removed (also after a cancel or a failure)
    Written,    // put in place by this check
    Removed,    // a stale one from an earlier check removed
};

struct Summary {
    std::uint64_t records = 0;  // accepted + rejected: blank records are not counted
    std::uint64_t accepted = 0;
    std::uint64_t withWarnings = 0;
    std::uint64_t rejected = 0;
    std::uint64_t errors = 0;  // error findings, failures of input and output included
    std::uint64_t warnings = 0;
    std::uint64_t hints = 0;
    std::uint64_t advice = 0;  // advice findings: they change neither the report nor the status
    std::vector<FindingKind> ioErrors;
    bool cancelled = false;
    std::array<SideFileOutcome, 3> sideFiles{};  // by SideFile

    // The report text is empty exactly when there was neither error nor warning.
    bool nothingToReport() const { return errors == 0 && warnings == 0; }
    SideFileOutcome outcome(SideFile file) const { return sideFiles[static_cast<int>(file)]; }
};

// "N records: A accepted (W with warnings), R rejected", in plain decimal digits: the form that
// kavro-check prints after each file, which scripts read, and that the windows show.
std::string summaryCounts(const Summary& summary);

// The exit status that a script sees for one file: 0 nothing to report, 1 remarks only,
// 2 records rejected, 3 an input or output failure, 130 cancelled.
int exitStatusOf(const Summary& summary);

class CheckObserver {
  public:
    virtual ~CheckObserver() = default;
    virtual void finding(const Finding& finding) = 0;
    // Bytes of the input read so far out of its size when the check began. Called from the
    // check's thread, about every half megabyte and once at the end.
    virtual void progress(std::uint64_t bytesRead, std::uint64_t fileSize) {
        (void)bytesRead;
        (void)fileSize;
    }
    // Called while the side files are put in place, once the new ones stand under their names
    // and before the change is made final (not at all when none is put in place). An observer
    // that could not pass on what it was told (a report whose output failed) returns false:
    // the earlier set is put back, as after a cancel.
    virtual bool readyForSideFiles() { return true; }
};

struct CheckControl {
    // Set from any thread to stop the check, up to the moment its side files are put in place; it
    // stops at the next block read (within 50 ms when it waits on a FIFO, pipe or device for
    // bytes), removes its temporaries and leaves the earlier side files as they were.
    const std::atomic<bool>* cancel = nullptr;
    // A record longer than this is rejected as record-too-long, and the check goes on after
    // its line end; no more of it than this is held in memory.
    std::uint64_t longestRecord = std::uint64_t{1} << 30;
};

// Checks one whole file, writes its side files next to it and tells `observer` what it finds.
// Only std::bad_alloc escapes.
Summary checkFile(const std::filesystem::path& path, CheckObserver& observer,
                  const CheckControl& control = {});

// ---- The report text ------------------------------------------------------------------------

// How the report's blocks begin, each at the start of a line: a record's error block and a
// warning's line. A window that shows the first part of a long report ends it before one.
inline constexpr std::string_view errorBlockStart = "There is an error in record ";
inline constexpr std::string_view warningLineStart = "Warning: on line ";

// Receives text piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// Turns findings into the report text, byte for byte, and hands it on in pieces. Hints are
// not part of the report.
class ReportWriter : public CheckObserver {
  public:
    explicit ReportWriter(TextSink sink);
    ~ReportWriter() override;
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    void finding(const Finding& finding) override;
    // Passes on what is still held; call when the check has returned.
    void finish();
    std::uint64_t reportedBytes() const { return reported_; }

  private:
    struct State;
    void append(std::string_view text);
    void closeRecordBlock();
    void recordError(const Finding& finding);
    void fieldError(const Finding& finding);
    void warning(const Finding& finding);
    void ioFailure(const Finding& finding);

    TextSink sink_;
    std::uint64_t reported_ = 0;
    std::unique_ptr<State> state_;
};

// The whole report of one file, gathered; for tests and small files.
std::string reportOf(const std::filesystem::path& path, Summary* summary = nullptr);

// The text a user is shown for a report: a non-empty report with the trailer that names
// the data-import guide, an empty one as the success sentence.
std::string presentReport(std::string report);
// What follows a non-empty report, and what stands for an empty one.
std::string reportTrailer();
inline constexpr std::string_view successSentence =
    "The input file has succesfully passed the syntax checks.";
std::string guideAddress();

// ---- Text for display ---------------------------------------------------------------------

// The bytes as UTF-8: kept as they are when they are valid UTF-8, otherwise read as
// Windows-1252 byte by byte, each byte that Windows-1252 leaves undefined becoming the C1
// control of the same value.
std::string displayText(std::string_view bytes);
// The same text handed to `sink` in pieces of at most displayPieceSize bytes, each of whole
// characters, for texts too long to copy.
inline constexpr std::size_t displayPieceSize = 1 << 14;
void displayText(std::string_view bytes, const TextSink& sink);

}  // namespace kavro
