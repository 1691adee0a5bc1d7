// A workbook's sheets read row by row, as typed cells: Office Open XML (.xlsx, .xlsm) and
// OpenDocument (.ods). The rows stream from the inflating sheet; only the shared strings and
// the number formats are held.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zip_archive.h"

namespace kavro::workbook {

// How a number is shown: with at least `integerDigits` digits before the point and exactly
// `decimals` after it (Fixed), as a date, or in the general way.
struct NumberFormat {
    enum class Kind { General, Fixed, Date } kind = Kind::General;
    int integerDigits = 1;
    int decimals = 0;
};

enum class CellKind { Empty, Text, Number, Boolean, Date, Error };

// A cell's text is held by its reader: its shared strings for as long as the workbook is open,
// the row's own texts until the next row starts.
struct Cell {
    std::uint32_t column = 0;  // from 0
    CellKind kind = CellKind::Empty;
    std::string_view text;   // Text, Error, Date (yyyy-mm-dd) and Boolean ("1" or "0")
    bool textLasts = false;  // held as long as the workbook, not only until the next row
    double number = 0;
    NumberFormat format;
};

// The texts of one row's cells, kept for as long as the row is read: the strings are reused
// row after row, so that a row's cells take no allocation once the first rows have been read.
class RowTexts {
  public:
    void clear() { used_ = 0; }
    std::string_view keep(std::string_view text) {
        if (used_ == held_.size()) held_.emplace_back();
        std::string& kept = held_[used_++];
        kept.assign(text.data(), text.size());
        return kept;
    }

  private:
    std::deque<std::string> held_;  // a deque, whose strings stay where they are as it grows
    std::size_t used_ = 0;
};

// The most a sheet may have, as the spreadsheet programs allow; past it the file is refused.
inline constexpr std::uint64_t mostRows = 1048576;
inline constexpr std::uint32_t mostColumns = 16384;
inline constexpr std::size_t longestCell = 32767;  // characters

// Whether the UTF-8 text has more characters than a cell may hold: only one of more bytes can,
// so that most texts are never counted.
inline bool holdsTooMany(std::string_view utf8) {
    if (utf8.size() <= longestCell) return false;
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count > longestCell;
}

// Told each row that holds a value, in order; returns false to stop (a cancel).
using RowSink = std::function<bool(std::uint64_t rowNumber, const std::vector<Cell>& cells)>;

struct ReadOutcome {
    bool ok = true;
    bool cancelled = false;
    std::string failure;  // the cause, for a sentence that names the file
};

class Workbook {
  public:
    virtual ~Workbook() = default;
    // The sheets' names in the workbook's order.
    virtual const std::vector<std::string>& sheetNames() const = 0;
    // The index of the first sheet that holds a value, or of the first sheet.
    virtual std::size_t firstSheetWithData(ReadOutcome& outcome) = 0;
    virtual ReadOutcome readSheet(std::size_t index, const RowSink& sink,
                                  const std::function<bool(std::uint64_t)>& progress) = 0;
    // Waits for what the workbook reads in the background (an .xlsx's shared strings, beside the
    // sheet) and tells why it cannot be read, or nothing. readSheet and firstSheetWithData tell it
    // first themselves; a caller that refuses for a cause of its own asks it first, so that the
    // workbook's fault is named as it would be had everything been read at the start.
    virtual std::string backgroundFailure() { return {}; }
};

// Opens the workbook; nothing with `failure` set when it is none that can be read.
std::unique_ptr<Workbook> openWorkbook(const std::filesystem::path& path, std::string& failure);

// Why a file that starts as an OLE2 compound file cannot be read: encrypted or an old workbook.
std::string oleRefusal(const std::filesystem::path& path);

// Days since the date system's start as yyyy-mm-dd (and hh:mm:ss when there is a time of day).
std::string serialDateText(double serial, bool from1904);

}  // namespace kavro::workbook
