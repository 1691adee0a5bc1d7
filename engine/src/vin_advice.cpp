/*
 * Checks a VIN field against the VIN rules and a Year field, and turns each departure into advice
 * with a message. adviseOnVin first lets drawsNoAdvice settle the common case in one pass over the
 * weighed VIN, building no message. Otherwise a VIN that looks like a spreadsheet number gets that
 * advice alone, and any other gets length, letter, check-digit and model-year advice in that
 * order. The check digit and the model year are judged only for VINs starting with 1 to 5.
 */
#include "vin_advice.h"

#include <array>
#include <cstdint>
#include <string>

#include "text.h"

namespace kavro::vin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isExcludedLetter(char c) { return c == 'I' || c == 'O' || c == 'Q'; }

// The transliteration of 49 CFR 565.15: letters run 1-9 from A, J and S (S from 2), skipping
// I, O and Q. Digits stand for themselves. A table, as every accepted record's VIN is summed.
constexpr std::array<std::int8_t, 256> transliteration = [] {
    // Every other byte stays 0, which weighed reads as not a VIN character; '0' is the one real
    // character worth 0.
    std::array<std::int8_t, 256> values{};
    for (char c = '0'; c <= '9'; ++c) values[std::uint8_t(c)] = std::int8_t(c - '0');
    constexpr std::string_view letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
    constexpr std::array<std::int8_t, 23> letterValues = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4,
                                                          5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        values[std::uint8_t(letters[i])] = letterValues[i];
    }
    return values;
}();

// The weight 0 at the check digit's position keeps that digit out of its own sum.
constexpr std::array<int, length> weights = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::size_t checkDigitIndex = 8;
constexpr std::size_t yearCodeIndex = 9;

// The weighted sum's remainder by 11, with 10 written X.
char checkCharacterOf(int sum) {
    // A sum of 351 leaves 10 and gives X; a sum of 100 leaves 1 and gives 1.
    const int remainder = sum % 11;
    return remainder == 10 ? 'X' : char('0' + remainder);
}

// A 17-character VIN of VIN characters only, summed by the weights in the same pass; none for
// any other text. Every accepted record's VIN goes through here.
struct WeightedVin {
    int sum = 0;
    bool allDigits = true;
};
std::optional<WeightedVin> weighed(std::string_view vin) {
    if (vin.size() != length) return std::nullopt;
    WeightedVin weighted;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = std::uint8_t(vin[i]);
        // A zero value means the byte is outside the table, '0' aside; lower-case letters and I, O
        // and Q fail here.
        if (transliteration[c] == 0 && c != '0') return std::nullopt;  // not a VIN character
        weighted.allDigits = weighted.allDigits && isDigit(char(c));
        weighted.sum += transliteration[c] * weights[i];
    }
    return weighted;
}

bool isAllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// Digits, then a point or comma and digits, then E, a sign and digits: 1.0E+16, 1,2E016.
bool isScientificNotation(std::string_view text) {
    // 1.0E+16 passes: digits, point, digits, E, sign, digits, then the end. E5 fails for want of
    // leading digits, and 1.0 for want of an E.
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        return at > from;
    };
    if (!digits()) return false;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        if (!digits()) return false;
    }
    if (at >= text.size() || (text[at] != 'E' && text[at] != 'e')) return false;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    return digits() && at == text.size();
}

std::optional<VinAdvice> lengthAdvice(std::string_view vin) {
    if (vin.size() == length) return std::nullopt;
    return VinAdvice{FindingKind::VinLength, "The VIN " + quotedText(vin) + " has " +
                                                 std::to_string(vin.size()) +
                                                 " characters, not 17."};
}

std::optional<VinAdvice> lettersAdvice(std::string_view vin) {
    for (const char c : vin) {
        if (isExcludedLetter(c)) {
            return VinAdvice{FindingKind::VinLetters, "The VIN " + quotedText(vin) +
                                                          " holds the letter " + std::string(1, c) +
                                                          ", which no VIN holds."};
        }
    }
    // I, O and Q are named first; any other character outside digits and capitals gets the general
    // message, and a VIN of VIN characters only gets none.
    if (hasOnlyVinCharacters(vin)) return std::nullopt;
    return VinAdvice{
        FindingKind::VinLetters,
        "The VIN " + quotedText(vin) + " holds a character other than digits and capital letters."};
}

std::optional<VinAdvice> checkDigitAdvice(std::string_view vin) {
    if (!isNorthAmerican(vin)) return std::nullopt;
    // None when the VIN cannot be weighed, that is when its length or characters are wrong, which
    // the length and letter advice report instead.
    const std::optional<char> expected = expectedCheckDigit(vin);
    if (!expected || *expected == vin[checkDigitIndex]) return std::nullopt;
    return VinAdvice{FindingKind::VinCheckDigit,
                     "The VIN " + quotedText(vin) + " has the check digit " +
                         std::string(1, vin[checkDigitIndex]) +
                         " where its other characters give " + std::string(1, *expected) + "."};
}

std::optional<int> wellFormedYear(std::string_view year) {
    // Only exactly four digits count: a Year such as 95 or 1995a gives no year and so no advice.
    if (year.size() != 4 || !isAllDigits(year)) return std::nullopt;
    int value = 0;
    for (const char c : year) value = value * 10 + (c - '0');
    return value;
}

std::optional<VinAdvice> modelYearAdvice(std::string_view vin, std::string_view yearField) {
    if (!isNorthAmerican(vin) || !hasOnlyVinCharacters(vin) || vin.size() != length) {
        return std::nullopt;
    }
    const std::optional<YearCycles> years = modelYears(vin[yearCodeIndex]);
    const std::optional<int> year = wellFormedYear(yearField);
    // For code A and Year 1995 the cycles are 1980 and 2010 and neither matches, so advice is
    // given; Year 2010 draws none.
    if (!years || !year || *year == years->first || *year == years->second) return std::nullopt;
    return VinAdvice{FindingKind::VinModelYear,
                     "The VIN " + quotedText(vin) + " has the year code " +
                         std::string(1, vin[yearCodeIndex]) + " (" + std::to_string(years->first) +
                         " or " + std::to_string(years->second) + "), not the Year " +
                         std::string(yearField) + "."};
}

}  // namespace

bool hasOnlyVinCharacters(std::string_view value) {
    for (const char c : value) {
        if (!(isDigit(c) || isCapital(c)) || isExcludedLetter(c)) return false;
    }
    return true;
}

bool isNorthAmerican(std::string_view vin) {
    return !vin.empty() && vin.front() >= '1' && vin.front() <= '5';
}

std::optional<char> expectedCheckDigit(std::string_view vin) {
    const std::optional<WeightedVin> weighted = weighed(vin);
    if (!weighted) return std::nullopt;
    return checkCharacterOf(weighted->sum);
}

// Letters A-Y without I, O, Q and U stand for 1980-2000, digits 1-9 for 2001-2009; the codes
// come round again 30 years on.
std::optional<YearCycles> modelYears(char code) {
    constexpr std::string_view codes = "ABCDEFGHJKLMNPRSTVWXY123456789";
    // The position in this list gives the year: A is 0, so 1980 or 2010; Y is 20, so 2000 or 2030;
    // 1 is 21, so 2001 or 2031. Any other character, U among them, gives none.
    const std::size_t index = codes.find(code);
    if (index == std::string_view::npos) return std::nullopt;
    return YearCycles{1980 + int(index), 2010 + int(index)};
}

bool looksSpreadsheetDamaged(std::string_view value) {
    // A value of digits only, such as 12345678, or in exponent form counts as made by a
    // spreadsheet.
    return isAllDigits(value) || isScientificNotation(value);
}

namespace {

// What the advice below comes to for most VINs, found in one pass without making any of its
// texts.
bool drawsNoAdvice(std::string_view vin, std::string_view year) {
    // False whenever it is unsure, which sends the VIN down the full path in adviseOnVin: when the
    // VIN does not weigh, is all digits, or starts with 1 to 5 and has a different check digit.
    // Otherwise true only if the year code or Year is unreadable or matches.
    const std::optional<WeightedVin> weighted = weighed(vin);
    if (!weighted || weighted->allDigits) return false;
    if (!isNorthAmerican(vin)) return true;
    if (checkCharacterOf(weighted->sum) != vin[checkDigitIndex]) return false;
    const std::optional<YearCycles> years = modelYears(vin[yearCodeIndex]);
    const std::optional<int> given = wellFormedYear(year);
    return !years || !given || *given == years->first || *given == years->second;
}

}  // namespace

std::vector<VinAdvice> adviseOnVin(std::string_view vin, std::string_view year) {
    std::vector<VinAdvice> advice;
    if (vin.empty() || drawsNoAdvice(vin, year)) return advice;
    // Spreadsheet damage returns at once, so such a VIN gets no length, letter, check-digit or
    // year advice.
    if (looksSpreadsheetDamaged(vin)) {
        advice.push_back({FindingKind::VinSpreadsheetDamage,
                          "The VIN " + quotedText(vin) +
                              " looks like a number that a spreadsheet made of a VIN."});
        return advice;
    }
    // Each check gives at most one piece of advice, kept in this order.
    for (const std::optional<VinAdvice>& one :
         {lengthAdvice(vin), lettersAdvice(vin), checkDigitAdvice(vin),
          modelYearAdvice(vin, year)}) {
        if (one) advice.push_back(*one);
    }
    return advice;
}

}  // namespace kavro::vin
