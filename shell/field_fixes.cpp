#include "field_fixes.h"

#include "kavro/check.h"
#include "kavro/convert.h"

namespace kavro::shell {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The raw text without the blanks around it.
std::string_view trimmed(std::string_view raw) {
    while (!raw.empty() && isBlank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && (isBlank(raw.back()) || raw.back() == '\0')) raw.remove_suffix(1);
    return raw;
}

bool isQuoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// The value that the text stands for: inside its quotes, or as it is.
std::string_view valueOf(std::string_view raw) {
    const std::string_view text = trimmed(raw);
    return isQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

const FieldSpec* catalogueEntryOf(int fieldNumber) {
    if (fieldNumber < 1 || fieldNumber > fieldCount) return nullptr;
    return &fieldCatalogue[static_cast<std::size_t>(fieldNumber - 1)];
}

// Every quote of the value that is not written \" yet, written so.
std::string escapedQuotes(std::string_view value) {
    std::string escaped;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '\\' && at + 1 < value.size() && value[at + 1] == '"') {
            escaped += "\\\"";
            ++at;
        } else if (c == '"') {
            escaped += "\\\"";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> quoted(int fieldNumber, std::string_view raw) {
    const std::string_view text = trimmed(raw);
    const FieldSpec* entry = catalogueEntryOf(fieldNumber);
    // A text opened by a quote is the business of re-escaping: quoting it again would take
    // the fields after it in.
    if (!text.empty() && text.front() == '"') return std::nullopt;
    const bool wanted = entry != nullptr && entry->quoted;
    // A comma or quote outside quotes splits the field or breaks the record.
    const bool needed = text.find_first_of(",\"") != std::string_view::npos;
    if (!wanted && !needed) return std::nullopt;
    return "\"" + escapedQuotes(text) + "\"";
}

// Where a quote at `at` stands before nothing but blanks and then a comma or the end: there it
// closes the value.
bool closesValue(std::string_view text, std::size_t at) {
    std::size_t next = at + 1;
    while (next < text.size() && isBlank(text[next])) ++next;
    return next == text.size() || text[next] == ',';
}

// A value opened by a quote, its quotes inside written \" whether they were doubled or bare,
// up to the quote that closes it; what follows that is kept as it is. The rest may be more
// fields: a doubled quote ends the check's reading of a record, so the field ran to its end.
std::optional<std::string> reescaped(std::string_view raw) {
    std::size_t open = 0;
    while (open < raw.size() && isBlank(raw[open])) ++open;
    if (open == raw.size() || raw[open] != '"') return std::nullopt;
    std::string fixed(raw.substr(0, open + 1));
    std::size_t at = open + 1;
    for (; at < raw.size(); ++at) {
        const char c = raw[at];
        const bool pair = at + 1 < raw.size() && raw[at + 1] == '"';
        if ((c == '\\' || c == '"') && pair) {
            fixed += "\\\"";
            ++at;
        } else if (c == '"' && closesValue(raw, at)) {
            break;
        } else {
            fixed += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
    }
    fixed += raw.substr(at);
    if (fixed == raw) return std::nullopt;
    return fixed;
}

std::optional<std::string> bitOf(int fieldNumber, std::string_view raw) {
    const FieldSpec* entry = catalogueEntryOf(fieldNumber);
    if (entry == nullptr || entry->type != FieldType::Bit) return std::nullopt;
    const char bit = conversion::bitOfBooleanWord(trimmed(valueOf(raw)));
    if (bit == 0) return std::nullopt;
    return std::string(1, bit);
}

bool digitsOnly(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

std::optional<std::string> withDecimalPoint(int fieldNumber, std::string_view raw) {
    const FieldSpec* entry = catalogueEntryOf(fieldNumber);
    if (entry == nullptr || entry->type != FieldType::Decimal) return std::nullopt;
    std::string_view value = trimmed(valueOf(raw));
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos || !digitsOnly(value.substr(0, comma)) ||
        !digitsOnly(value.substr(comma + 1))) {
        return std::nullopt;
    }
    return std::string(negative ? "-" : "") + std::string(value.substr(0, comma)) + "." +
           std::string(value.substr(comma + 1));
}

}  // namespace

std::optional<std::string> applyFieldFix(FieldFix fix, int fieldNumber, std::string_view raw) {
    switch (fix) {
        case FieldFix::Quote:
            return quoted(fieldNumber, raw);
        case FieldFix::ReescapeQuotes:
            return reescaped(raw);
        case FieldFix::BooleanToBit:
            return bitOf(fieldNumber, raw);
        case FieldFix::DecimalPoint:
            return withDecimalPoint(fieldNumber, raw);
    }
    return std::nullopt;
}

std::vector<FieldFix> fixesFor(int fieldNumber, std::string_view raw) {
    std::vector<FieldFix> fixes;
    for (const FieldFix fix : allFieldFixes) {
        if (applyFieldFix(fix, fieldNumber, raw)) fixes.push_back(fix);
    }
    return fixes;
}

}  // namespace kavro::shell
