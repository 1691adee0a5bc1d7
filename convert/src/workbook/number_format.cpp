/*
 * Turns spreadsheet number-format codes and built-in format ids into a NumberFormat (general,
 * fixed digits or date) and writes a double as text by it. formatOfCode looks only at the first
 * section, cleaned by significantPart. numberText writes through generalText, which gives at most
 * 15 significant digits and no exponent; fixedText rounds that text's digits, so both ways work on
 * the same 15 digits.
 */
#include "number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kavro::workbook {
namespace {

// Any of these letters left in the significant part makes the whole code a date.
bool isDateLetter(char c) {
    switch (c) {
        case 'd':
        case 'D':
        case 'm':
        case 'M':
        case 'y':
        case 'Y':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            return false;
    }
}

// The first section's characters that stand for digits or dates: quoted text, escaped
// characters, [colours and locales] and the padding and spacing characters left out.
std::string significantPart(std::string_view code) {
    std::string kept;
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        // Only the first section, the one for positive numbers, counts.
        if (c == ';') break;
        if (c == '"') {
            const std::size_t close = code.find('"', at + 1);
            // An unclosed quote or bracket ends the part, as if the rest were inside it.
            if (close == std::string_view::npos) break;
            at = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Skips the character after a backslash, underscore or asterisk, as well as the sign
            // itself.
            ++at;
        } else if (c == '[') {
            const std::size_t close = code.find(']', at + 1);
            if (close == std::string_view::npos) break;
            at = close;
        } else {
            kept += c;
        }
    }
    return kept;
}

}  // namespace

NumberFormat formatOfCode(std::string_view code) {
    const std::string part = significantPart(code);
    NumberFormat format;
    for (const char c : part) {
        if (isDateLetter(c)) {
            format.kind = NumberFormat::Kind::Date;
            return format;
        }
    }
    // Exponents, percentages and fractions keep the general format.
    if (part.find_first_of("eE%/?") != std::string::npos) return format;
    const std::size_t point = part.find('.');
    const std::string integer = part.substr(0, point);
    // Zeros before the point give the fewest integer digits; a # alone still marks a digit place.
    // For "#,##0.00" the integer part "#,##0" gives one zero, and the decimals below give 2.
    int zeros = 0;
    bool digitPlace = false;
    for (const char c : integer) {
        if (c == '0') ++zeros;
        if (c == '0' || c == '#') digitPlace = true;
    }
    int decimals = 0;
    if (point != std::string::npos) {
        for (std::size_t at = point + 1; at < part.size(); ++at) {
            if (part[at] == '0') {
                ++decimals;
            } else if (part[at] == '#' || part[at] == '?') {
                return format;  // optional decimals: shown as the number has them
            }
        }
    }
    // A code with no digit place at all, such as "@", stays general.
    if (!digitPlace && decimals == 0) return format;
    format.kind = NumberFormat::Kind::Fixed;
    format.integerDigits = zeros;
    format.decimals = decimals;
    return format;
}

NumberFormat builtInFormat(int id) {
    switch (id) {
        case 1:
            return formatOfCode("0");
        case 2:
            return formatOfCode("0.00");
        case 3:
            return formatOfCode("#,##0");
        case 4:
            return formatOfCode("#,##0.00");
        case 37:
        case 38:
            return formatOfCode("#,##0");
        case 39:
        case 40:
            return formatOfCode("#,##0.00");
        default:
            break;
    }
    // Ids in these ranges are dates; ids not listed here and in no range give the default format.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58)) {
        NumberFormat date;
        date.kind = NumberFormat::Kind::Date;
        return date;
    }
    return {};
}

namespace {

// At most 15 significant digits, written out in full without an exponent.
std::string generalText(double value) {
    // NaN and infinities are shown as 0.
    if (value == 0 || !std::isfinite(value)) return "0";
    // Most numbers of a feed are whole, and shown as they are.
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[64];
    // %.14e gives one digit, a point, 14 digits and the exponent: 15 significant digits. For 0.1
    // it gives "1.00000000000000e-01": the mantissa trims to "1", exponent -1, pointAt 0, so the
    // result is "0." + "1" = "0.1".
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const std::string text = buffer;
    const bool negative = text[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t e = text.find('e');
    // The first digit and the 14 after the point, without the point itself.
    std::string mantissa = text.substr(start, 1) + text.substr(start + 2, e - start - 2);
    const int exponent = std::atoi(text.c_str() + e + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    std::string digits;
    const int pointAt = exponent + 1;  // digits before the point
    if (pointAt <= 0) {
        digits = "0." + std::string(std::size_t(-pointAt), '0') + mantissa;
    } else if (std::size_t(pointAt) >= mantissa.size()) {
        // The point lies past the mantissa: 1.5e20 gives mantissa "15", pointAt 21, and 19 zeros
        // follow.
        digits = mantissa + std::string(std::size_t(pointAt) - mantissa.size(), '0');
    } else {
        digits =
            mantissa.substr(0, std::size_t(pointAt)) + "." + mantissa.substr(std::size_t(pointAt));
    }
    return (negative ? "-" : "") + digits;
}

// Rounded as spreadsheet programs round what they show: half away from zero, on the 15
// significant digits they hold, so that 1.005 shows as 1.01.
std::string fixedText(double value, int integerDigits, int decimals) {
    // For 1.005 with 2 decimals, generalText gives "1.005" because the 15 digits drop the binary
    // error; wanted is 4, digits[4] is '5', and "1.00" rounds up to "1.01".
    std::string digits = generalText(value);
    const bool negative = digits[0] == '-';
    if (negative) digits.erase(0, 1);
    std::size_t point = digits.find('.');
    if (point == std::string::npos) {
        point = digits.size();
        digits += '.';
    }
    const std::size_t wanted = point + 1 + std::size_t(decimals);
    const bool roundUp = digits.size() > wanted && digits[wanted] >= '5';
    digits.resize(wanted, '0');
    if (roundUp) {
        std::size_t at = digits.size();
        // The carry runs leftwards over the point. For 9.96 with one decimal, "9.9" carries to
        // "0.0", and the carry out of the first digit puts a leading 1 before it: "10.0".
        while (at-- > 0) {
            if (digits[at] == '.') continue;
            if (digits[at] != '9') {
                ++digits[at];
                break;
            }
            digits[at] = '0';
            if (at == 0) {
                digits.insert(0, 1, '1');
                ++point;
            }
        }
    }
    if (decimals == 0) digits.pop_back();  // the point
    const std::size_t integer = std::min(digits.find('.'), digits.size());
    // Pads with zeros up to the fewest integer digits: 5 with 3 integer digits gives "005".
    if (integer < std::size_t(integerDigits)) digits.insert(0, integerDigits - integer, '0');
    // Where no integer digit is asked for, a lone leading zero goes: 0.5 with "#.00" gives ".50".
    if (integerDigits == 0 && integer == 1 && digits[0] == '0' && decimals > 0) digits.erase(0, 1);
    // A value that rounds to zero loses its minus sign: -0.001 with 2 decimals gives "0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

}  // namespace

std::string numberText(double value, const NumberFormat& format) {
    // From 1e15 up, even a fixed format is shown the general way.
    if (format.kind == NumberFormat::Kind::Fixed && std::fabs(value) < 1e15) {
        return fixedText(value, format.integerDigits, format.decimals);
    }
    return generalText(value);
}

}  // namespace kavro::workbook
