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
        return std::all_of(part.begin(), part.end(), isDigit);
    };
    if (!digitsOnly(value.substr(0, comma)) || !digitsOnly(value.substr(comma + 1))) {
        return std::string_view::npos;
    }
    return comma;
}

bool holdsCommaOrQuote(std::string_view value) {
    return value.find_first_of(",\"") != std::string_view::npos;
}

}  // namespace

ImportWriter::ImportWriter(OutputBuffer& out, char separator, QuoteStyle style, bool padded,
                           ChangeCounts& counts)
    : out_(out),
      separator_(separator),
      style_(style),
      semicolons_(separator == ';'),
      padded_(padded),
      counts_(counts) {
    for (std::size_t slot = 0; slot < fieldCatalogue.size(); ++slot) {
        const FieldSpec& field = fieldCatalogue[slot];
        rules_[slot].quoted = field.quoted;
        rules_[slot].number = field.type == FieldType::Decimal || field.type == FieldType::SqlInt ||
                              field.type == FieldType::SmallInt || field.type == FieldType::TinyInt;
    }
}

bool ImportWriter::writeRecord(std::string_view record, const RecordScanner& scanner) {
    countLineEnd(scanner.lineEnd());
    // A blank record stays blank, so that the check passes over it as before: quotes given to
    // its empty values would make it a record of empty values.
    const bool blank = scanner.blank();
    const std::size_t dropped = dropFirstField_ && !blank && scanner.fieldCount() > 1 ? 1 : 0;
    const std::size_t count = blank ? scanner.fieldCount() : fieldsToWrite(scanner) - dropped;
    FieldWalk fields(scanner, record, separator_, style_);
    if (dropped > 0) {
        fields.next();
        ++counts_.indexColumnRemoved;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out_.put(',');
        const FieldBytes& field = fields.next();
        if (blank) {
            out_.append(record.substr(field.begin, field.end - field.begin));
        } else {
            writeField(std::min(i, pastLastField), record, field);
        }
    }
    out_.append("\r\n");
    if (counts_.separator != ',') counts_.separatorsReplaced += count - 1;
    if (!blank && count != fieldCount) ++counts_.wrongFieldCount;
    return !blank;
}

// Padding, the empty unquoted fields past the 31st up to the record's end, is left out.
std::size_t ImportWriter::fieldsToWrite(const RecordScanner& scanner) {
    const std::size_t count = scanner.fieldCount();
    const std::size_t width = fieldCount + (dropFirstField_ ? 1 : 0);
    if (!padded_ || count <= width) return count;
    const std::size_t kept = std::max<std::size_t>(scanner.filledFieldCount(), width);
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
    if (field.quoted()) {
        writeQuotedInput(slot, record, field);
    } else {
        writeUnquotedInput(slot, record.substr(field.begin, field.end - field.begin));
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
    if (rules_[slot].number && semicolons_ && writeDecimalPoint(slot, content)) {
        // written as a number, without its quotes
    } else if (style_ == QuoteStyle::Doubled) {
        writeQuoted(slot, content, true);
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

void ImportWriter::writeUnquotedInput(std::size_t slot, std::string_view value) {
    const SlotRule rule = rules_[slot];
    if (rule.number && semicolons_ && writeDecimalPoint(slot, value)) return;
    if (rule.quoted && style_ == QuoteStyle::Doubled) {
        ++counts_.fieldQuoted[slot];
        writeQuoted(slot, value, false);
    } else if (holdsCommaOrQuote(value)) {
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
