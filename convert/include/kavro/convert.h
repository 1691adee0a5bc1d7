// Converting a spreadsheet program's CSV into the import's format: the command line and the
// desktop windows call it. It depends on the standard library and the engine's field
// catalogue only, and may run on any thread.
//
// The input's format is what readFeedFormat (kavro/feed_format.h) finds on its start: the
// separator that splits most of its first 100 records into 31 fields, its quoting style, and a
// header row or index column, which are left out. The output has 31 fields a record as the
// input has them, the catalogue's quoted fields quoted with \" inside, commas as separators and
// CR LF line ends; no byte is converted to another character set.
//
// A workbook (.xlsx, .xlsm, .ods) is read cell by cell instead: one of its sheets, each cell
// written by the catalogue's field it falls in, its text as UTF-8 or Windows-1252.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kavro/feed_format.h"

namespace kavro {

// One kind of change, in the order a conversion lists them.
enum class ChangeKind {
    Separator,           // the separator replaced by commas; count: separators replaced
    ByteOrderMark,       // a UTF-8 byte-order mark removed
    HeaderRemoved,       // the first record named the columns; `fromText` says how
    IndexColumnRemoved,  // a first column of row numbers; count: records it was removed from
    QuotesReescaped,     // quotes inside values written \" instead of "" or bare
    FieldQuoted,         // values of a quoted field that lacked their quotes, empty ones as ""
    ValueQuoted,         // values of another field quoted to keep a comma or quote inside
    DecimalComma,        // digits,digits in a number field of a ";" file written digits.digits
    BooleanWord,         // true/false, yes/no and their German, French and Spanish words in a
                         // bit field written 1/0
    NumberUnquoted,      // a quoted value of a number or bit field written without its quotes
    TrailingBackslash,   // a space put between a value's last backslash and its closing quote
    LineEnds,            // record ends that were LF or CR alone; `fromText` says which
    LineEndAdded,        // the last record had no line end
    PaddingRemoved,      // records whose empty fields past the 31st were a spreadsheet's padding
    EmptyRowsRemoved,    // rows of 31 fields or more, every one empty, left out
    FieldCount,          // records without 31 fields, written with the fields they have
    UnclosedQuote,       // a quote never closed, which ran to the end of the input
    // Of workbooks: values whose cells were not text where the field wants text, or that the
    // output's encoding cannot hold.
    NumberInTextField,  // a number cell in a quoted field: leading zeros may have been lost
    DateWritten,        // a date cell written yyyy-mm-dd
    ErrorCell,          // an error cell (#N/A, #VALUE!) written as its text
    CharacterReplaced,  // characters outside the chosen encoding written as '?'; `rows`
};

inline constexpr ChangeKind allChangeKinds[] = {
    ChangeKind::Separator,          ChangeKind::ByteOrderMark,     ChangeKind::HeaderRemoved,
    ChangeKind::IndexColumnRemoved, ChangeKind::QuotesReescaped,   ChangeKind::FieldQuoted,
    ChangeKind::ValueQuoted,        ChangeKind::DecimalComma,      ChangeKind::BooleanWord,
    ChangeKind::NumberUnquoted,     ChangeKind::TrailingBackslash, ChangeKind::LineEnds,
    ChangeKind::LineEndAdded,       ChangeKind::PaddingRemoved,    ChangeKind::EmptyRowsRemoved,
    ChangeKind::FieldCount,         ChangeKind::UnclosedQuote,     ChangeKind::NumberInTextField,
    ChangeKind::DateWritten,        ChangeKind::ErrorCell,         ChangeKind::CharacterReplaced,
};

// A stable kebab-case identifier, as the JSON output names the kind.
std::string_view changeKindId(ChangeKind kind);

struct Change {
    ChangeKind kind = ChangeKind::Separator;
    std::uint64_t count = 0;
    // The field it is about, numbered from 1 (32 stands for any field past the 31st); 0 for
    // changes of whole records or of the file.
    int fieldNumber = 0;
    // UnclosedQuote: the physical line of the quote, counting from 1.
    std::uint64_t line = 0;
    // Separator and LineEnds: what was there before ("';'", "tab", "LF", "CR"); HeaderRemoved:
    // what the header held ("field names", "field numbers", "column letters").
    std::string fromText;
    // CharacterReplaced: the first rows of the sheet where it was done, from 1.
    std::vector<std::uint64_t> rows;
    // The line that the command prints for it, e.g. "1,234 quotes re-escaped" or
    // "200 × Trim quoted" (UTF-8).
    std::string text;
};

// Damage that a spreadsheet program did to a value and that no program can undo: the value is
// written as it is, and the conversion names where it stands.
enum class DamageKind {
    ScientificNotation,  // a VIN or stock number written as a number, e.g. 1.00009876543121E+016
    DigitsOnlyVin,       // a VIN of 17 digits and no letter: a number that lost its letters' place
    TooManyDigits,       // more than 15 significant digits in a number field, past a double's
};

inline constexpr DamageKind allDamageKinds[] = {
    DamageKind::ScientificNotation,
    DamageKind::DigitsOnlyVin,
    DamageKind::TooManyDigits,
};

// A stable kebab-case identifier, as the JSON output names the kind.
std::string_view damageKindId(DamageKind kind);

// Where one damaged value stands in IN.
struct DamageSite {
    int fieldNumber = 0;  // from 1
    // The record's number, counting every record from 1 as kavro-check does, blank ones too,
    // and the physical line on which it starts.
    std::uint64_t record = 0;
    std::uint64_t line = 0;
};

// How many sites of one kind a conversion keeps: the first ones. A file damaged throughout
// must not fill the memory with them; `count` goes on counting.
inline constexpr std::size_t keptDamageSites = 100;

struct Damage {
    DamageKind kind = DamageKind::ScientificNotation;
    std::uint64_t count = 0;
    std::vector<DamageSite> sites;  // the first min(count, keptDamageSites), in input order
    // The line that the command prints for it (UTF-8), which names the first sites.
    std::string text;
};

enum class ConvertStatus {
    Converted,         // OUT written in full
    Cancelled,         // stopped by the cancel flag; OUT left as it was
    SameFile,          // OUT is IN, under whatever name: refused
    Utf16Input,        // refused: the input is UTF-16 text
    WorkbookInput,     // refused: a workbook that cannot be read (encrypted, .xls, .xlsb,
                       // damaged, a ZIP bomb, absurd dimensions) or no such sheet
    NoSeparator,       // refused: no separator splits a sampled record into 31 fields
    InputUnreadable,   // IN could not be opened or read
    OutputUnwritable,  // OUT could not be written or put in place; OUT left as it was
};

struct ConversionResult {
    ConvertStatus status = ConvertStatus::Converted;
    // For any status but Converted and Cancelled: one sentence that says what went wrong.
    std::string message;
    char separator = ',';  // the input's, once found
    QuoteStyle quoteStyle = QuoteStyle::Doubled;
    std::uint64_t records = 0;  // non-blank records written
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    // Of a workbook: the sheet converted, and every sheet's name in the workbook's order.
    bool workbook = false;
    std::string sheet;
    std::vector<std::string> sheets;
    // Every change made, one element a kind (and a field, for the kinds of one field), in the
    // order of ChangeKind and then of the fields. Empty unless Converted.
    std::vector<Change> changes;
    // Every kind of damage found, in the order of DamageKind. Empty unless Converted.
    std::vector<Damage> damage;
};

struct ConvertControl {
    // Set from any thread to stop the conversion; it stops within a few milliseconds, removes
    // its temporary file and leaves OUT as it was.
    const std::atomic<bool>* cancel = nullptr;
    // Told the bytes of the input read so far and its size when the conversion began, from the
    // conversion's thread after every block read and once at the end.
    std::function<void(std::uint64_t bytesRead, std::uint64_t fileSize)> progress;
    // Told the result, its changes listed, when OUT is whole and about to be put in place. A
    // caller whose account of it could not be passed on (standard output failed) returns false:
    // OUT then stays as it was, as after a cancel.
    std::function<bool(const ConversionResult& result)> beforePlacing;
};

// The text encoding of a workbook's text in OUT. A CSV input's bytes are kept as they are.
enum class TextEncoding { Utf8, Windows1252 };

struct ConvertOptions {
    // A workbook's sheet: its name, or its number from 1; empty for the first that holds data.
    std::string sheet;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Converts IN into OUT. OUT is written under a temporary name beside it and renamed into place
// when whole, so it is either the whole conversion or as it was. Only std::bad_alloc escapes.
ConversionResult convertFile(const std::filesystem::path& in, const std::filesystem::path& out,
                             const ConvertControl& control = {});
ConversionResult convertFile(const std::filesystem::path& in, const std::filesystem::path& out,
                             const ConvertControl& control, const ConvertOptions& options);

// The sheets of a workbook, in its order, and the one converted when none is asked for.
struct SheetListing {
    bool ok = false;
    std::string message;  // when not ok: names the file and the cause
    std::vector<std::string> names;
    std::size_t firstWithData = 0;
};
SheetListing listSheets(const std::filesystem::path& workbook);

// Whether the file's start is a workbook's: a ZIP archive or an OLE2 compound file.
bool isWorkbookFile(const std::filesystem::path& path);

// The exit status that kavro-convert gives for the result: 0 converted, 3 an unreadable or
// refused input or an unwritable output, 64 refusing to write over the input, 130 cancelled.
int exitStatusOf(const ConversionResult& result);

// The name that is proposed for the converted file: NAME.import.csv beside NAME.EXT.
std::filesystem::path importPathFor(const std::filesystem::path& input);

namespace conversion {
// '1' or '0' for a word for yes or no as spreadsheet programs write them, blanks around it
// passed over; else 0.
char bitOfBooleanWord(std::string_view value);
}  // namespace conversion

}  // namespace kavro
