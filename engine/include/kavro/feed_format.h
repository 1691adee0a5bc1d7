// What the start of a feed tells of its format: its encoding, whether it is text at all, its
// separator and quoting, and the header row and index column that spreadsheet programs and data
// scripts add. The check's hints and the converter both decide on it, so they cannot disagree.
// It depends on the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavro {

// How the input writes a quote inside a quoted value.
enum class QuoteStyle {
    Doubled,    // "" as spreadsheet programs write it: values are re-quoted for the import
    Backslash,  // \" as the import reads it: values are kept as they are
};

inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
// The separators that feeds come with, the import's comma first.
inline constexpr std::string_view feedSeparators = ",;\t|";
// How many non-blank records the separator and the quoting style are judged on.
inline constexpr std::size_t feedSampleRecords = 100;

enum class HeaderRow {
    None,
    FieldNames,     // the catalogue's names in order, in any case and spacing
    FieldNumbers,   // 0 to 30 or 1 to 31
    ColumnLetters,  // a to ee as data scripts name columns, or A to AE as spreadsheets do
};

struct FeedFormat {
    bool utf16 = false;          // a UTF-16 byte-order mark, or ASCII with a NUL beside every byte
    bool workbook = false;       // a ZIP (.xlsx, .ods) or an OLE2 compound file (.xls): not text
    bool byteOrderMark = false;  // a UTF-8 one; what follows is judged without it

    // The candidate that splits most sampled records into 31 fields outside quotes (32 with an
    // index column), empty fields past those not counting; none where no record splits so.
    std::optional<char> separator;
    // The width of the sampled records that a spreadsheet padded with empty fields, else 0.
    std::size_t paddedWidth = 0;
    // Doubled when a sampled record holds "" in a quoted value, Backslash when none does and
    // one holds \", Doubled again when neither is there. \"" counts as doubled (a spreadsheet
    // program's way of saving \"), except where its last quote closes the value.
    QuoteStyle quoteStyle = QuoteStyle::Doubled;

    // The first non-blank record names the columns; headerOffset is where it starts and
    // headerLength its bytes with its line end, counted from the start of the bytes read.
    HeaderRow headerRow = HeaderRow::None;
    std::uint64_t headerOffset = 0;
    std::uint64_t headerLength = 0;
    // A first column of row numbers (pandas' index): an empty or "Unnamed: 0" header cell, then
    // consecutive integers from 0 or 1 down the sampled records, with 31 fields after it.
    bool indexColumn = false;

    // The non-blank records read whole, and those among them with a doubled quote.
    std::size_t sampledRecords = 0;
    std::size_t recordsWithDoubledQuotes = 0;
    // More bytes cannot change the answer: the sample is full, or the bytes are the whole file.
    bool decided = false;
};

// Reads the format from the bytes at the file's start; `wholeFile` says that they are all of
// it, so that the last record is complete. Linear in the bytes it reads, which end after
// feedSampleRecords non-blank records.
FeedFormat readFeedFormat(std::string_view head, bool wholeFile);

}  // namespace kavro
