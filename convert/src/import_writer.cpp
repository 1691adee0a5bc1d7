#include "import_writer.h"

#include <algorithm>
#include <cstring>

namespace kavro::conversion {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the comma of a "digits,digits" value stands, or npos.
std::size_t decimalCommaOf(std::string_view value) {
    const std::size_t comma = value.find(',');
    if (comma == 0 || comma == std::string_view::npos || comma + 1 == value.size()) {
        return std::string_view::npos;
    }
    const auto digitsOnly = [](std::string_view part) {
        for (const char c : part) {
            if (!isDigit(c)) return false;
        }
        return true;
    };
    if (!digitsOnly(value.substr(0, comma)) || !digitsOnly(value.substr(comma + 1))) {
        return std::string_view::npos;
    }
    return comma;
}

// Unquoted, such a value reads the same: nothing in it splits the field, ends the record or
// opens a quote. An empty one keeps its quotes, which the check reads as empty as well: without
// them a record of such values would become a blank one that the check passes over.
bool readsSameUnquoted(std::string_view content) {
    return !content.empty() && content.find_first_of(",\"\r\n") == std::string_view::npos;
}

// The value as the check judges it: blanks and tabs taken from the start, blanks and NULs from
// the end.
std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    std::size_t last = text.size();
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\0')) --last;
    return text.substr(first, last - first);
}

// The words for yes and no that spreadsheet programs and data scripts write in English,
// German, French and Spanish, in lower case.
struct BooleanWord {
    std::string_view word;
    char bit;
};
constexpr BooleanWord booleanWords[] = {
    {"true", '1'},   {"false", '0'}, {"yes", '1'},  {"no", '0'},        {"wahr", '1'},
    {"falsch", '0'}, {"vrai", '1'},  {"faux", '0'}, {"verdadero", '1'}, {"falso", '0'},
};

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

// '1' or '0' for a word of booleanWords, else 0.
char bitOfWord(std::string_view value) {
    for (const BooleanWord& entry : booleanWords) {
        if (equalsIgnoringCase(value, entry.word)) return entry.bit;
    }
    return 0;
}

std::size_t digitsFrom(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// [sign] digits [. digits] E [sign] digits, as a spreadsheet program writes a large number.
bool isScientificNotation(std::string_view value) {
    std::size_t at = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
    const std::size_t mantissa = at;
    at = digitsFrom(value, at);
    if (at == mantissa) return false;
    if (at < value.size() && value[at] == '.') at = digitsFrom(value, at + 1);
    if (at == value.size() || (value[at] != 'E' && value[at] != 'e')) return false;
    ++at;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) ++at;
    const std::size_t exponent = at;
    at = digitsFrom(value, at);
    return at > exponent && at == value.size();
}

constexpr std::size_t vinLength = 17;

bool isDigitsOnlyVin(std::string_view value) {
    return value.size() == vinLength && digitsFrom(value, 0) == vinLength;
}

// A double holds 15 significant digits for certain: a value with more, from its first digit
// other than 0 to its last, was made by arithmetic in binary or typed into a cell that kept
// only 15 of them. [sign] digits [. or , digits] only.
constexpr std::size_t mostSignificantDigits = 15;

bool hasTooManyDigits(std::string_view value) {
    if (value.size() <= mostSignificantDigits) return false;
    std::size_t at = value[0] == '+' || value[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    std::size_t significant = 0;  // up to the last digit other than 0
    bool point = false;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        if ((c == '.' || c == ',') && !point) {
            point = true;
        } else if (!isDigit(c)) {
            return false;
        } else if (c != '0' || digits > 0) {
            ++digits;
            if (c != '0') significant = digits;
        }
    }
    return significant > mostSignificantDigits;
}

}  // namespace

ImportWriter::ImportWriter(OutputBuffer& out, char separator, QuoteStyle style, bool padded,
                           ChangeCounts& counts, DamageLog& damage)
    : out_(out),
      separator_(separator),
      style_(style),
      semicolons_(separator == ';'),
      padded_(padded),
      counts_(counts),
      damage_(damage) {
    for (std::size_t slot = 0; slot < fieldCatalogue.size(); ++slot) {
        const FieldSpec& field = fieldCatalogue[slot];
        SlotRule& rule = rules_[slot];
        rule.quoted = field.quoted;
        rule.number = field.type == FieldType::Decimal || field.type == FieldType::SqlInt ||
                      field.type == FieldType::SmallInt || field.type == FieldType::TinyInt;
        rule.bit = field.type == FieldType::Bit;
        rule.vin = field.rule == FieldRule::VehicleId;
        // The identifiers that spreadsheet programs take for numbers.
        rule.identifier = rule.vin || field.name == "StockNumber";
        rule.inspected = rule.number || rule.bit || rule.identifier;
        rule.text = rule.quoted && !rule.inspected;
    }
}

bool ImportWriter::writeRecord(std::string_view record, const RecordFields& found) {
    // A spreadsheet's formatted empty row, which the check would reject for its missing dealer.
    if (found.empty && found.fieldCount >= fieldCount) {
        ++counts_.emptyRowsRemoved;
        return false;
    }
    countLineEnd(found.lineEnd);
    // A blank record stays blank, so that the check passes over it as before: quotes given to
    // its empty values would make it a record of empty values.
    const bool blank = found.blank;
    const std::size_t dropped = dropFirstField_ && !blank && found.fieldCount > 1 ? 1 : 0;
    const std::size_t count = blank ? found.fieldCount : fieldsToWrite(found) - dropped;
    FieldWalk fields(found, record, separator_, style_);
    if (dropped > 0) {
        fields.next();
        ++counts_.indexColumnRemoved;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const FieldBytes& field = fields.next();
        const std::size_t slot = std::min(i, pastLastField);
        if (!blank && writePlainText(slot, record, field, i > 0)) continue;
        if (i > 0) out_.put(',');
        if (blank) {
            out_.append(record.substr(field.begin, field.end - field.begin));
        } else {
            writeField(slot, record, field);
        }
    }
    out_.append("\r\n");
    if (counts_.separator != ',') counts_.separatorsReplaced += count - 1;
    if (!blank && count != fieldCount) ++counts_.wrongFieldCount;
    return !blank;
}

// An unquoted text value with neither quote nor final backslash, the commonest of all, is put
// between quotes in one step. False for any other.
inline bool ImportWriter::writePlainText(std::size_t slot, std::string_view record,
                                         const FieldBytes& field, bool afterComma) {
    if (!rules_[slot].text || style_ != QuoteStyle::Doubled || field.quoted() || field.holdsQuote ||
        (field.end > field.begin && record[field.end - 1] == '\\')) {
        return false;
    }
    ++counts_.fieldQuoted[slot];
    out_.appendQuoted(record.substr(field.begin, field.end - field.begin), afterComma);
    return true;
}

// Padding, the empty unquoted fields past the 31st up to the record's end, is left out.
std::size_t ImportWriter::fieldsToWrite(const RecordFields& found) {
    const std::size_t count = found.fieldCount;
    const std::size_t width = fieldCount + (dropFirstField_ ? 1 : 0);
    if (!padded_ || count <= width) return count;
    const std::size_t kept = std::max<std::size_t>(found.filledFieldCount, width);
    if (kept < count) ++counts_.paddingRemoved;
    return kept;
}

void ImportWriter::countLineEnd(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::CrLf:
            break;
        case LineEnd::Lf:
            ++counts_.lineFeedEnds;
            break;
        case LineEnd::Cr:
            ++counts_.carriageReturnEnds;
            break;
        case LineEnd::None:
            counts_.lineEndAdded = true;
            break;
    }
}

void ImportWriter::writeField(std::size_t slot, std::string_view record, const FieldBytes& field) {
    const SlotRule rule = rules_[slot];
    if (rule.inspected) {
        const std::string_view value =
            trimmed(field.quoted() ? record.substr(field.quote + 1, field.closing - field.quote - 1)
                                   : record.substr(field.begin, field.end - field.begin));
        if (rule.bit && writeBooleanWord(slot, value)) return;
        noteDamage(rule, slot, value);
    }
    if (field.quoted()) {
        writeQuotedInput(slot, record, field);
    } else {
        writeUnquotedInput(slot, record.substr(field.begin, field.end - field.begin), field);
    }
}

bool ImportWriter::writeBooleanWord(std::size_t slot, std::string_view value) {
    const char bit = bitOfWord(value);
    if (bit == 0) return false;
    out_.put(bit);
    ++counts_.booleanWords[slot];
    return true;
}

void ImportWriter::noteDamage(const SlotRule& rule, std::size_t slot, std::string_view value) {
    if (rule.identifier && isScientificNotation(value)) {
        damage_.note(DamageKind::ScientificNotation, slot);
    } else if (rule.vin && isDigitsOnlyVin(value)) {
        damage_.note(DamageKind::DigitsOnlyVin, slot);
    } else if (rule.number && hasTooManyDigits(value)) {
        damage_.note(DamageKind::TooManyDigits, slot);
    }
}

// The blanks around a quoted value are kept; the check's reader passes over them.
void ImportWriter::writeQuotedInput(std::size_t slot, std::string_view record,
                                    const FieldBytes& field) {
    const std::string_view before = record.substr(field.begin, field.quote - field.begin);
    const std::string_view content =
        record.substr(field.quote + 1, field.closing - field.quote - 1);
    const std::string_view after =
        field.closed ? record.substr(field.closing + 1, field.end - field.closing - 1) : "";
    out_.append(before);
    const SlotRule rule = rules_[slot];
    if (rule.number && semicolons_ && writeDecimalPoint(slot, content)) {
        // written as a number, without its quotes
    } else if ((rule.number || rule.bit) && field.closed && readsSameUnquoted(content)) {
        // The quotes were the input's syntax, not the value's.
        out_.append(content);
        ++counts_.numbersUnquoted[slot];
    } else if (style_ == QuoteStyle::Doubled) {
        // Most quoted values hold no quote, and need no search for one.
        if (field.holdsQuote) {
            writeQuoted(slot, content, true);
        } else {
            writeQuotedAsIs(slot, content);
        }
    } else if (field.closed) {
        out_.append(record.substr(field.quote, field.closing + 1 - field.quote));
    } else {
        out_.put('"');
        out_.append(content);
        if (!content.empty() && content.back() == '\\') out_.put(' ');
        out_.put('"');
    }
    out_.append(after);
}

void ImportWriter::writeUnquotedInput(std::size_t slot, std::string_view value,
                                      const FieldBytes& field) {
    const SlotRule rule = rules_[slot];
    if (rule.number && semicolons_ && field.holdsComma && writeDecimalPoint(slot, value)) return;
    if (rule.quoted && style_ == QuoteStyle::Doubled) {
        ++counts_.fieldQuoted[slot];
        if (field.holdsQuote) {
            writeQuoted(slot, value, false);
        } else {
            writeQuotedAsIs(slot, value);
        }
    } else if (field.holdsComma || field.holdsQuote) {
        // Unquoted, the comma would split the field and the quote open one.
        ++counts_.valueQuoted[slot];
        writeQuoted(slot, value, false);
    } else {
        out_.append(value);
    }
}

bool ImportWriter::writeDecimalPoint(std::size_t slot, std::string_view value) {
    const std::size_t comma = decimalCommaOf(value);
    if (comma == std::string_view::npos) return false;
    out_.append(value.substr(0, comma));
    out_.put('.');
    out_.append(value.substr(comma + 1));
    ++counts_.decimalComma[slot];
    return true;
}

// A value without a quote inside, between quotes.
void ImportWriter::writeQuotedAsIs(std::size_t slot, std::string_view content) {
    if (content.empty() || content.back() != '\\') {
        out_.appendQuoted(content);
        return;
    }
    out_.put('"');
    out_.append(content);
    if (!content.empty() && content.back() == '\\') {
        out_.put(' ');
        ++counts_.trailingBackslash[slot];
    }
    out_.put('"');
}

// Each quote inside becomes \", one already after a backslash staying as it is. In a doubled
// value "" stands for one quote. A backslash at the end gets a space after it, which the
// check's trimming removes, so that it does not escape the closing quote.
void ImportWriter::writeQuoted(std::size_t slot, std::string_view content, bool doubledPairs) {
    out_.put('"');
    std::size_t from = 0;
    for (;;) {
        const auto* found = static_cast<const char*>(
            std::memchr(content.data() + from, '"', content.size() - from));
        if (found == nullptr) break;
        const auto quote = static_cast<std::size_t>(found - content.data());
        const bool pair = doubledPairs && quote + 1 < content.size() && content[quote + 1] == '"';
        const bool afterBackslash = quote > 0 && content[quote - 1] == '\\';
        out_.append(content.substr(from, quote - from));
        out_.append(afterBackslash ? "\"" : "\\\"");
        if (pair || !afterBackslash) ++counts_.quotesReescaped;
        from = quote + (pair ? 2 : 1);
    }
    out_.append(content.substr(from));
    if (!content.empty() && content.back() == '\\') {
        out_.put(' ');
        ++counts_.trailingBackslash[slot];
    }
    out_.put('"');
}

}  // namespace kavro::conversion

namespace kavro::conversion {

char bitOfBooleanWord(std::string_view value) { return bitOfWord(trimmed(value)); }

std::optional<DamageKind> damageOfValue(const FieldSpec& field, std::string_view value) {
    value = trimmed(value);
    const bool vin = field.rule == FieldRule::VehicleId;
    const bool identifier = vin || field.name == "StockNumber";
    const bool number = field.type == FieldType::Decimal || field.type == FieldType::SqlInt ||
                        field.type == FieldType::SmallInt || field.type == FieldType::TinyInt;
    if (identifier && isScientificNotation(value)) return DamageKind::ScientificNotation;
    if (vin && isDigitsOnlyVin(value)) return DamageKind::DigitsOnlyVin;
    if (number && hasTooManyDigits(value)) return DamageKind::TooManyDigits;
    return std::nullopt;
}

}  // namespace kavro::conversion
