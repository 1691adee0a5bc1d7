#include "format_detection.h"

#include <array>

namespace kavro::conversion {
namespace {

constexpr std::size_t recordFieldCount = 31;
constexpr std::size_t utf16ProbeBytes = 64;

struct SampledRecord {
    // Fields on each of the candidate separators, counting only those outside quotes.
    std::array<std::size_t, candidateSeparators.size()> fields = {1, 1, 1, 1};
    // The fields up to the last one that holds anything, on each separator.
    std::array<std::size_t, candidateSeparators.size()> filledFields = {0, 0, 0, 0};
    bool doubledQuote = false;
    bool backslashQuote = false;
    bool blank = true;
    bool complete = false;  // ended by a line end, or by the end of the whole input
};

// Reads records as an ordinary CSV reader does, leniently: a quoted value may span lines, and
// both "" and \" stand for a quote inside it. Quotes inside an unquoted value, or after a
// closing quote, are text.
class SampleReader {
  public:
    // Without `backslashEscapes`, \" is a backslash and then a quote, as a spreadsheet program
    // reads it.
    SampleReader(std::string_view text, std::string_view fieldSeparators, bool wholeFile,
                 bool backslashEscapes = true)
        : text_(text),
          fieldSeparators_(fieldSeparators),
          wholeFile_(wholeFile),
          backslashEscapes_(backslashEscapes) {}

    std::optional<SampledRecord> nextNonBlank() {
        std::optional<SampledRecord> record = next();
        while (record && record->blank) record = next();
        return record;
    }

  private:
    enum class State { FieldStart, Unquoted, Quoted };

    std::optional<SampledRecord> next();
    bool holds(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }
    bool isFieldSeparator(char c) const {
        return fieldSeparators_.find(c) != std::string_view::npos;
    }
    bool endsValue(std::size_t at) const {
        return at >= text_.size() || isFieldSeparator(text_[at]) || text_[at] == '\r' ||
               text_[at] == '\n';
    }
    void skipLineEnd() {
        const bool carriageReturn = text_[at_++] == '\r';
        if (carriageReturn && holds(at_, '\n')) ++at_;
    }
    void readOutsideQuotes(SampledRecord& record);
    void readInsideQuotes(SampledRecord& record);

    std::string_view text_;
    std::string_view fieldSeparators_;
    bool wholeFile_;
    bool backslashEscapes_;
    std::size_t at_ = 0;
    State state_ = State::FieldStart;
};

void noteValueCharacter(SampledRecord& record, char c) {
    if (c != ' ' && c != '\t' && c != '\0') record.blank = false;
    record.filledFields = record.fields;
}

std::optional<SampledRecord> SampleReader::next() {
    if (at_ >= text_.size()) return std::nullopt;
    SampledRecord record;
    state_ = State::FieldStart;
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (state_ == State::Quoted) {
            readInsideQuotes(record);
        } else if (c == '\r' || c == '\n') {
            skipLineEnd();
            record.complete = true;
            return record;
        } else {
            readOutsideQuotes(record);
        }
    }
    record.complete = wholeFile_;
    return record;
}

void SampleReader::readOutsideQuotes(SampledRecord& record) {
    const char c = text_[at_++];
    const std::size_t separator = candidateSeparators.find(c);
    if (separator != std::string_view::npos) ++record.fields[separator];
    if (isFieldSeparator(c)) {
        state_ = State::FieldStart;
    } else if (c == '"' && state_ == State::FieldStart) {
        record.filledFields = record.fields;
        state_ = State::Quoted;
    } else {
        noteValueCharacter(record, c);
        state_ = State::Unquoted;
    }
}

void SampleReader::readInsideQuotes(SampledRecord& record) {
    const char c = text_[at_];
    if (c == '\\' && backslashEscapes_ && holds(at_ + 1, '"')) {
        const bool doubled = holds(at_ + 2, '"') && !endsValue(at_ + 3);
        record.blank = false;
        (doubled ? record.doubledQuote : record.backslashQuote) = true;
        at_ += doubled ? 3 : 2;
    } else if (c == '"' && holds(at_ + 1, '"')) {
        record.blank = false;
        record.doubledQuote = true;
        at_ += 2;
    } else if (c == '"') {
        state_ = State::Unquoted;
        ++at_;
    } else {
        noteValueCharacter(record, c);
        ++at_;
    }
}

// ASCII as UTF-16 has a NUL in every other byte and none between.
bool alternatesWithNul(std::string_view probe, std::size_t nulParity) {
    if (probe.size() < 4) return false;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        if ((probe[i] == '\0') != (i % 2 == nulParity)) return false;
    }
    return true;
}

}  // namespace

bool looksLikeUtf16(std::string_view head) {
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") return true;
    const std::string_view probe = head.substr(0, utf16ProbeBytes & ~std::size_t{1});
    return alternatesWithNul(probe, 0) || alternatesWithNul(probe, 1);
}

// Where a value ends in a backslash, \" before its closing quote is no escape: when reading
// \" as one finds no separator, reading it as a spreadsheet program does may.
SeparatorSearch findSeparator(std::string_view text, bool wholeFile) {
    SeparatorSearch search;
    for (const bool backslashEscapes : {true, false}) {
        const std::optional<SampledRecord> record =
            SampleReader(text, candidateSeparators, wholeFile, backslashEscapes).nextNonBlank();
        search.decided = !record || record->complete;
        if (!record || !search.decided) return search;
        for (std::size_t i = 0; i < candidateSeparators.size(); ++i) {
            const std::size_t fields = record->fields[i];
            const bool padded =
                fields > recordFieldCount && record->filledFields[i] <= recordFieldCount;
            if (fields == recordFieldCount || padded) {
                search.separator = candidateSeparators[i];
                search.paddedWidth = padded ? fields : 0;
                return search;
            }
        }
    }
    return search;
}

QuoteStyle findQuoteStyle(std::string_view text, char separator, bool wholeFile) {
    SampleReader reader(text, std::string_view(&separator, 1), wholeFile);
    bool backslashSeen = false;
    for (std::size_t sampled = 0; sampled < styleSampleRecords; ++sampled) {
        const std::optional<SampledRecord> record = reader.nextNonBlank();
        if (!record) break;
        if (record->doubledQuote) return QuoteStyle::Doubled;
        backslashSeen = backslashSeen || record->backslashQuote;
    }
    return backslashSeen ? QuoteStyle::Backslash : QuoteStyle::Doubled;
}

}  // namespace kavro::conversion
