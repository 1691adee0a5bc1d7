// What a conversion changed, counted as it goes, and the list of changes made from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kavro/check.h"
#include "kavro/convert.h"

namespace kavro::conversion {

// One slot a field of the catalogue, and one more for every field past the 31st.
inline constexpr std::size_t fieldSlots = fieldCount + 1;
inline constexpr std::size_t pastLastField = fieldCount;

using FieldCounts = std::array<std::uint64_t, fieldSlots>;

struct ChangeCounts {
    char separator = ',';
    std::uint64_t separatorsReplaced = 0;
    bool byteOrderMark = false;
    HeaderRow headerRemoved = HeaderRow::None;
    std::uint64_t indexColumnRemoved = 0;
    std::uint64_t quotesReescaped = 0;
    FieldCounts fieldQuoted{};
    FieldCounts valueQuoted{};
    FieldCounts decimalComma{};
    FieldCounts booleanWords{};
    FieldCounts numbersUnquoted{};
    FieldCounts trailingBackslash{};
    std::uint64_t lineFeedEnds = 0;
    std::uint64_t carriageReturnEnds = 0;
    bool lineEndAdded = false;
    std::uint64_t paddingRemoved = 0;
    std::uint64_t emptyRowsRemoved = 0;
    std::uint64_t wrongFieldCount = 0;
    std::optional<std::uint64_t> unclosedQuoteLine;
    // Of workbooks.
    FieldCounts numbersInTextFields{};
    FieldCounts datesWritten{};
    FieldCounts errorCells{};
    FieldCounts charactersReplaced{};
    std::array<std::vector<std::uint64_t>, fieldSlots> replacedRows;  // the first few, each once
};

// How many rows a change line of replaced characters names.
inline constexpr std::size_t namedReplacedRows = 10;

// The changes in the order of ChangeKind, then of the fields, each with its text.
std::vector<Change> listChanges(const ChangeCounts& counts);

// 1234567 as "1,234,567".
std::string groupedNumber(std::uint64_t number);

}  // namespace kavro::conversion
