#include "record_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kavro/check.h"

namespace kavro::conversion {
namespace {

constexpr std::size_t chunkSize = 64;

// Blank as the check's trimming sees it, which takes spaces and tabs from a value's start and
// then spaces and NULs from its end: a NUL before a tab is text.
bool isBlank(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\0')) ++at;
    return at == text.size();
}

}  // namespace

RecordScanner::RecordScanner(char separator, QuoteStyle style)
    : separator_(separator), style_(style), classify_(fastestDelimitedClassifier()) {
    for (const char c : {separator, '\r', '\n'}) special_[static_cast<unsigned char>(c)] = true;
    // No growth moves the field being read.
    fields_.reserve(keptFieldLimit);
    reset();
}

void RecordScanner::reset() {
    fields_.clear();
    fieldCount_ = 0;
    filledFieldCount_ = 0;
    blank_ = true;
    empty_ = true;
    oneField_ = false;
    length_ = 0;
    lineEnd_ = LineEnd::None;
    startField(0);
}

// The field is read in its place among the kept ones: copied there whole from a value just
// written member by member, it would wait on those writes.
void RecordScanner::startField(std::size_t at) {
    if (!oneField_ && fieldCount_ < keptFieldLimit) {
        field_ = &fields_.emplace_back();
    } else {
        lastField_ = FieldBytes{};
        field_ = &lastField_;
    }
    field_->begin = at;
    at_ = at;
    state_ = State::FieldStart;
}

FieldBytes RecordScanner::fieldAt(std::string_view record, std::size_t begin) {
    oneField_ = true;
    startField(begin);
    scan(record, true);
    return lastField_;
}

// Called for every field of every record, so its usual path is short: the field kept, counted,
// and judged blank only while the fields before it were.
inline void RecordScanner::completeField() {
    if (oneField_) return;
    ++fieldCount_;
    if (field_->quoted() || field_->begin != field_->end) filledFieldCount_ = fieldCount_;
    if (empty_) noteEmptiness();
}

// Judged only while the fields before were empty, so a record's first value with text ends it.
void RecordScanner::noteEmptiness() {
    if (!field_->quoted()) {
        if (!isBlank(bytes_.substr(field_->begin, field_->end - field_->begin))) {
            blank_ = empty_ = false;
        }
        return;
    }
    // Quotes make the check read a value, an empty one too; a spreadsheet's empty cell as well.
    blank_ = false;
    const std::size_t content = field_->quote + 1;
    empty_ = field_->closed && isBlank(bytes_.substr(content, field_->closing - content));
}

RecordScanner::Result RecordScanner::scan(std::string_view bytes, bool atEnd) {
    bytes_ = bytes;
    atEnd_ = atEnd;
    // The bytes may have moved, or more come after those classified.
    chunkValid_ = false;
    for (;;) {
        Step step = Step::Continue;
        switch (state_) {
            case State::FieldStart:
                step = fieldStart();
                break;
            case State::Unquoted:
                step = unquoted();
                break;
            case State::Quoted:
                step = style_ == QuoteStyle::Doubled ? quotedDoubled() : quotedBackslash();
                break;
            case State::AfterValue:
                step = afterValue();
                break;
        }
        if (step == Step::Done) return Result::Record;
        if (step == Step::NeedMore) return Result::NeedMore;
    }
}

// Spaces before an opening quote leave the value quoted, as the import's reader takes it.
RecordScanner::Step RecordScanner::fieldStart() {
    std::size_t first = at_;
    while (first < bytes_.size() && bytes_[first] == ' ') ++first;
    if (first == bytes_.size() && !atEnd_) return Step::NeedMore;
    if (first < bytes_.size() && bytes_[first] == '"') {
        field_->quote = first;
        at_ = first + 1;
        state_ = State::Quoted;
    } else {
        state_ = State::Unquoted;
    }
    return Step::Continue;
}

// Unquoted values one after the other, as most of a spreadsheet's are, are read here without a
// step of the state machine each.
RecordScanner::Step RecordScanner::unquoted() {
    for (;;) {
        at_ = nextStop(at_);
        if (at_ == bytes_.size()) return atEnd_ ? endAtInputEnd() : Step::NeedMore;
        if (bytes_[at_] != separator_ || oneField_) break;
        field_->end = at_;
        completeField();
        startField(at_ + 1);
        // What fieldStart() would find: a value whose first byte is neither blank nor quote.
        if (at_ == bytes_.size() || bytes_[at_] == ' ' || bytes_[at_] == '"') {
            return Step::Continue;
        }
        state_ = State::Unquoted;
    }
    state_ = State::AfterValue;
    return afterValue();
}

// The first separator, CR or LF from `from` on, or the end of the bytes; the quotes and commas
// passed on the way are noted in the field. Unquoted values, and with a spreadsheet's quoting
// many long texts are, are most of the bytes read here.
std::size_t RecordScanner::nextStop(std::size_t from) {
    if (!chunkValid_ || from < chunkBegin_ || from >= chunkBegin_ + chunkSize) {
        if (from >= bytes_.size()) return bytes_.size();
        loadChunk(from);
    }
    const std::size_t offset = from - chunkBegin_;
    std::uint64_t stops = masks_.stops >> offset;
    std::uint64_t quotes = masks_.quotes >> offset;
    std::uint64_t commas = masks_.commas >> offset;
    bool quote = false;
    bool comma = false;
    std::size_t base = from;
    while (stops == 0) {
        quote = quote || quotes != 0;
        comma = comma || commas != 0;
        base = chunkBegin_ + chunkSize;
        if (base >= bytes_.size()) {
            noteQuoteAndComma(quote, comma);
            return bytes_.size();
        }
        loadChunk(base);
        stops = masks_.stops;
        quotes = masks_.quotes;
        commas = masks_.commas;
    }
    const auto passed = static_cast<std::size_t>(__builtin_ctzll(stops));
    const std::uint64_t before = (std::uint64_t{1} << passed) - 1;
    noteQuoteAndComma(quote || (quotes & before) != 0, comma || (commas & before) != 0);
    return base + passed;
}

void RecordScanner::noteQuoteAndComma(bool quote, bool comma) {
    field_->holdsQuote = field_->holdsQuote || quote;
    field_->holdsComma = field_->holdsComma || comma;
}

// The last bytes at hand are classified from a copy padded with NULs, which are no stop.
void RecordScanner::loadChunk(std::size_t at) {
    chunkBegin_ = at;
    chunkValid_ = true;
    if (bytes_.size() - at >= chunkSize) {
        classify_(bytes_.data() + at, separator_, masks_);
        return;
    }
    char padded[chunkSize] = {};
    std::memcpy(padded, bytes_.data() + at, bytes_.size() - at);
    classify_(padded, separator_, masks_);
}

RecordScanner::Step RecordScanner::quotedDoubled() {
    for (;;) {
        const auto* found =
            static_cast<const char*>(std::memchr(bytes_.data() + at_, '"', bytes_.size() - at_));
        if (found == nullptr) {
            at_ = bytes_.size();
            return atEnd_ ? endUnclosed() : Step::NeedMore;
        }
        const auto quote = static_cast<std::size_t>(found - bytes_.data());
        if (quote + 1 == bytes_.size() && !atEnd_) {
            at_ = quote;
            return Step::NeedMore;
        }
        if (quote + 1 < bytes_.size() && bytes_[quote + 1] == '"') {
            field_->holdsQuote = true;
            at_ = quote + 2;
            continue;
        }
        const Step step = closeAt(quote);
        if (state_ != State::Quoted || step != Step::Continue) return step;
        field_->holdsQuote = true;
        at_ = quote + 1;  // a quote inside the value, taken as text
    }
}

RecordScanner::Step RecordScanner::quotedBackslash() {
    for (;;) {
        const auto* found =
            static_cast<const char*>(std::memchr(bytes_.data() + at_, '"', bytes_.size() - at_));
        if (found == nullptr) {
            at_ = bytes_.size();
            return atEnd_ ? endUnclosed() : Step::NeedMore;
        }
        const auto quote = static_cast<std::size_t>(found - bytes_.data());
        if (bytes_[quote - 1] == '\\') {
            at_ = quote + 1;
            continue;
        }
        const Step step = closeAt(quote);
        if (state_ != State::Quoted || step != Step::Continue) return step;
        // Text after the closing quote: the import takes that quote as text and reads on
        // inside quotes, and so does this.
        std::size_t next = quote + 1;
        while (bytes_[next] == ' ') ++next;
        at_ = bytes_[next] == '"' ? next + 1 : next;
    }
}

// The quote closes the value when only spaces stand between it and a separator, a line end or
// the end of the input. Otherwise the state stays Quoted.
RecordScanner::Step RecordScanner::closeAt(std::size_t quote) {
    std::size_t next = quote + 1;
    while (next < bytes_.size() && bytes_[next] == ' ') ++next;
    if (next == bytes_.size()) {
        if (!atEnd_) {
            at_ = quote;
            return Step::NeedMore;
        }
        field_->closing = quote;
        at_ = next;
        return endAtInputEnd();
    }
    if (!special_[static_cast<unsigned char>(bytes_[next])]) return Step::Continue;
    field_->closing = quote;
    at_ = next;
    state_ = State::AfterValue;
    return Step::Continue;
}

// bytes_[at_] is the separator or a line end.
RecordScanner::Step RecordScanner::afterValue() {
    const char c = bytes_[at_];
    if (c == separator_) {
        field_->end = at_;
        completeField();
        if (oneField_) return Step::Done;
        startField(at_ + 1);
        return Step::Continue;
    }
    if (c == '\n') return endRecord(at_, LineEnd::Lf, 1);
    if (at_ + 1 == bytes_.size()) {
        // Whether a LF follows the CR is in bytes not yet read.
        if (!atEnd_) return Step::NeedMore;
        return endRecord(at_, LineEnd::Cr, 1);
    }
    if (bytes_[at_ + 1] == '\n') return endRecord(at_, LineEnd::CrLf, 2);
    return endRecord(at_, LineEnd::Cr, 1);
}

RecordScanner::Step RecordScanner::endRecord(std::size_t at, LineEnd lineEnd,
                                             std::size_t lineEndSize) {
    field_->end = at;
    completeField();
    lineEnd_ = lineEnd;
    length_ = at + lineEndSize;
    return Step::Done;
}

RecordScanner::Step RecordScanner::endUnclosed() {
    field_->closed = false;
    field_->closing = bytes_.size();
    return endAtInputEnd();
}

RecordScanner::Step RecordScanner::endAtInputEnd() {
    field_->end = bytes_.size();
    completeField();
    lineEnd_ = LineEnd::None;
    length_ = bytes_.size();
    return Step::Done;
}

std::size_t emptyRowLength(std::string_view bytes, char separator, bool atEnd) {
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == separator) ++at;
    if (at + 1 < fieldCount) return 0;
    if (at == bytes.size()) return atEnd ? at : 0;
    if (bytes[at] == '\n') return at + 1;
    if (bytes[at] != '\r') return 0;
    // Whether a LF follows the CR may be in bytes not yet read.
    if (at + 1 == bytes.size()) return atEnd ? at + 1 : 0;
    return bytes[at + 1] == '\n' ? at + 2 : at + 1;
}

}  // namespace kavro::conversion
