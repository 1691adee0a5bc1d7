// A workbook's sheets read row by row, as typed cells: Office Open XML (.xlsx, .xlsm) and
// OpenDocument (.ods). The rows stream from the inflating sheet; only the shared strings and
// the number formats are held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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

struct Cell {
    std::uint32_t column = 0;  // from 0
    CellKind kind = CellKind::Empty;
    std::string text;  // Text, Error, Date (yyyy-mm-dd) and Boolean ("1" or "0")
    double number = 0;
    NumberFormat format;
};

// The most a sheet may have, as the spreadsheet programs allow; past it the file is refused.
inline constexpr std::uint64_t mostRows = 1048576;
inline constexpr std::uint32_t mostColumns = 16384;
inline constexpr std::size_t longestCell = 32767;  // characters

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
};

// Opens the workbook; nothing with `failure` set when it is none that can be read.
std::unique_ptr<Workbook> openWorkbook(const std::filesystem::path& path, std::string& failure);

// Why a file that starts as an OLE2 compound file cannot be read: encrypted or an old workbook.
std::string oleRefusal(const std::filesystem::path& path);

// Days since the date system's start as yyyy-mm-dd (and hh:mm:ss when there is a time of day).
std::string serialDateText(double serial, bool from1904);

}  // namespace kavro::workbook
