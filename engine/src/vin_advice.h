// What the sales channels are known to refuse in a VIN, judged on its text alone: pure
// functions for the advice on each accepted record.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kavro/check.h"

namespace kavro::vin {

inline constexpr std::size_t length = 17;

// The check digit that positions 1-8 and 10-17 call for ('0'-'9' or 'X'); none for a text that
// is not 17 digits and capital letters other than I, O and Q.
std::optional<char> expectedCheckDigit(std::string_view vin);

// The model years that a VIN's 10th character stands for, one in each 30-year cycle; none for
// a character that is no year code (I, O, Q, U, Z and 0).
struct YearCycles {
    int first = 0;
    int second = 0;
};
std::optional<YearCycles> modelYears(char code);

// A value that a spreadsheet made of a VIN it took for a number: scientific notation with a
// point or a comma, or nothing but digits.
bool looksSpreadsheetDamaged(std::string_view value);

// Digits and capital letters other than I, O and Q only.
bool hasOnlyVinCharacters(std::string_view value);

// North American VINs (first character 1 to 5) carry a check digit and a year code; others
// need not.
bool isNorthAmerican(std::string_view vin);

// One piece of advice on a record's VIN: its kind and its message.
struct VinAdvice {
    FindingKind kind;
    std::string message;
};

// The advice on a VIN and the record's Year field, in kind order; none for an empty VIN, which
// the import's own rules cover. A value that a spreadsheet damaged gets that advice alone.
std::vector<VinAdvice> adviseOnVin(std::string_view vin, std::string_view year);

}  // namespace kavro::vin
