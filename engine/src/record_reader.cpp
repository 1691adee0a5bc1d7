#include "record_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text.h"

namespace kavro {

namespace {

enum class QuoteState { OutsideQuotes, InsideQuotes, AfterClosingQuote };
enum class Ending { None, LineEnd, QuoteAfterQuote };

constexpr std::array<bool, 256> outsideSpecials = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\n', '\r', ' ', '"', ','}) table[c] = true;
    return table;
}();

// Function objects, not functions, so that the scans inline them.
constexpr auto isOutsideSpecial = [](char c) {
    return outsideSpecials[static_cast<unsigned char>(c)];
};
constexpr auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };

// The line breaks in the bytes: every CR, and every LF that does not follow a CR (a CR LF
// pair counts once). `from` is a record's first byte, so a LF there follows no CR of it.
std::int64_t countLineBreaks(const char* from, const char* to) {
    std::int64_t count = 0;
    for (const char* at = from; at < to; ++count, ++at) {
        at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(to - at)));
        if (at == nullptr) break;
    }
    for (const char* at = from; at < to; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(to - at)));
        if (at == nullptr) break;
        if (at == from || at[-1] != '\r') ++count;
    }
    return count;
}

constexpr std::size_t keptOfRejected = 1 << 16;

// Where a stored field's text lies: a run of the kept input bytes, or an owned text. Left
// unset until stored: a reader is made for every record.
struct StoredText {
    std::size_t begin;
    std::size_t end;
    bool owned;
};

// One call of readRecord. It scans the input block by block. A field's text is normally a run
// of the input's bytes and is kept as offsets into them, so nothing is copied; only a text
// with a byte dropped inside it is gathered in a buffer of its own. Offsets count from the
// input's kept bytes, which the input may move while it reads more.
class RecordReader {
  public:
    RecordReader(InputSource& input, RecordState& state)
        : input_(input), state_(state), fieldText_(state.fieldText) {}

    bool read();

  private:
    void keepLineStart();
    bool readPlainRecord();
    void countLinesInsideQuotes();
    bool haveByte();
    std::size_t offsetOf(const char* at) const { return static_cast<std::size_t>(at - base_); }
    std::size_t linePosition(const char* at) const { return prefix_.size() + offsetOf(at); }

    bool textEmpty() const { return owned_ ? fieldText_.empty() : textBegin_ == textEnd_; }
    char lastTextByte() const { return owned_ ? fieldText_.back() : base_[textEnd_ - 1]; }
    void appendText(const char* from, const char* to);
    void gatherTextInBuffer();
    void startField(std::size_t at);

    Ending scanOutsideQuotes();
    Ending scanInsideQuotes();
    Ending scanAfterClosingQuote();
    Ending endLine(const char* terminator);
    void takeLineFeedAfterCarriageReturn();
    inline void completeField(const char* separator);
    void storeField(std::size_t end);
    void logField(std::size_t end);
    std::string_view fieldTextAtHand() const {
        return owned_ ? std::string_view(fieldText_)
                      : std::string_view(base_ + textBegin_, textEnd_ - textBegin_);
    }
    void reportTextAfterQuote();
    void reportQuoteAfterQuote();
    void skipRestOfLine();
    bool heldTooLong() const;
    void skipTooLongRecord();
    bool skipToLineEnd(bool afterCarriageReturn);
    void takeLineFeedOnly();
    bool rejectTooLong();
    bool endOfRecord();
    void publish();

    InputSource& input_;
    RecordState& state_;
    std::string& fieldText_;
    std::string prefix_;  // what currentLine held before, when it is not the bytes just read
    const char* base_ = nullptr;  // the input's kept bytes, where the offsets count from
    std::uint64_t fieldNumber_ = 1;
    QuoteState quoteState_ = QuoteState::OutsideQuotes;
    const char* next_ = nullptr;   // next byte to take
    const char* end_ = nullptr;    // end of the buffered bytes
    std::size_t fieldBegin_ = 0;   // in currentLine
    std::size_t lineEnd_ = 0;      // in currentLine
    std::size_t recordBegin_ = 0;  // in the kept bytes
    bool endedByLineEnd_ = false;
    // More of the record was held than the longest record allows: the reading stopped.
    bool tooLong_ = false;
    std::size_t textBegin_ = 0;  // in the kept bytes
    std::size_t textEnd_ = 0;
    bool owned_ = false;
    std::size_t storedFields_ = 0;
    std::array<StoredText, fieldCount> stored_;  // the first storedFields_ are set
};

bool RecordReader::read() {
    ++state_.recordNumber;
    ++state_.lineNumber;
    state_.quoteAfterQuote = false;
    state_.recordProblems.clear();
    state_.emptyLine = false;
    state_.textPastLastField = false;
    state_.recordTooLong = false;
    state_.firstLine = state_.lineNumber;
    keepLineStart();
    base_ = input_.kept();
    next_ = input_.cursor();
    end_ = input_.end();
    state_.recordOffset = input_.offsetOf(next_);
    fieldBegin_ = linePosition(next_);
    recordBegin_ = offsetOf(next_);
    startField(recordBegin_);
    if (state_.plainRecordShortcut && prefix_.empty() && haveByte()) {
        if (readPlainRecord()) {
            input_.advance(next_);
            state_.currentLine = {base_, static_cast<std::size_t>(next_ - base_)};
            state_.recordLength = state_.currentLine.size();
            return state_.recordLength > state_.longestRecord ? rejectTooLong() : true;
        }
        state_.clearRecordFields();
    }

    Ending ending = Ending::None;
    while (ending == Ending::None && haveByte()) {
        switch (quoteState_) {
            case QuoteState::OutsideQuotes:
                ending = scanOutsideQuotes();
                break;
            case QuoteState::InsideQuotes:
                ending = scanInsideQuotes();
                break;
            case QuoteState::AfterClosingQuote:
                ending = scanAfterClosingQuote();
                break;
        }
    }
    if (tooLong_) {
        skipTooLongRecord();
        return rejectTooLong();
    }
    input_.advance(next_);
    if (ending == Ending::None) lineEnd_ = linePosition(next_);
    countLinesInsideQuotes();
    const bool wellFormed = ending != Ending::QuoteAfterQuote && endOfRecord();
    publish();
    // A record that ended within the bytes at hand is measured only now.
    if (state_.recordLength > state_.longestRecord) return rejectTooLong();
    return wellFormed;
}

// The stops of a plain record's scan, found through the masks of the 64 bytes at hand: one
// classification of a chunk serves every value in it.
class ChunkCursor {
  public:
    ChunkCursor(const ByteScanner& scanner, const char* from, const char* end)
        : scanner_(scanner), end_(end) {
        load(from);
    }

    const char* end() const { return end_; }
    // The first byte from `from` on that ends an unquoted value, or the end.
    const char* nextValueEnd(const char* from) { return next(from, &ChunkMasks::valueEnds); }
    // The first quote, CR or LF from `from` on, or the end.
    const char* nextQuoteOrLineBreak(const char* from) {
        return next(from, &ChunkMasks::quotesAndLineBreaks);
    }

  private:
    static constexpr std::size_t chunkSize = 64;

    // `from` lies in the chunk at hand or right after it: the scan moves on by at most a byte
    // past a stop.
    const char* next(const char* from, std::uint64_t ChunkMasks::*stops) {
        for (;;) {
            const auto offset = static_cast<std::size_t>(from - chunk_);
            if (offset < chunkSize) {
                const std::uint64_t ahead = (masks_.*stops) >> offset;
                if (ahead != 0) return from + countTrailingZeros(ahead);
            }
            const char* following = chunk_ + chunkSize;
            if (following >= end_) return end_;
            load(following);
            // Nothing stopped the scan up to there.
            from = std::max(from, following);
        }
    }

    // The last bytes at hand are classified from a copy padded with NULs, which stop nothing.
    void load(const char* at) {
        chunk_ = at;
        if (static_cast<std::size_t>(end_ - at) >= chunkSize) {
            masks_ = scanner_.classify(at);
            return;
        }
        std::array<char, chunkSize> padded{};
        std::memcpy(padded.data(), at, static_cast<std::size_t>(end_ - at));
        masks_ = scanner_.classify(padded.data());
    }

    static int countTrailingZeros(std::uint64_t bits) { return __builtin_ctzll(bits); }

    const ByteScanner& scanner_;
    const char* const end_;
    const char* chunk_ = nullptr;
    ChunkMasks masks_;
};

// The closing quote of the quoted value that opens at `quote`, or null when it is not in the
// bytes at hand. A quote right after a backslash is part of the value. Adds the line breaks
// inside the value to `lineBreaks`: a CR, a LF, or a CR LF pair once.
const char* closingQuote(ChunkCursor& cursor, const char* quote, std::int64_t& lineBreaks) {
    for (const char* at = quote + 1;; ++at) {
        at = cursor.nextQuoteOrLineBreak(at);
        if (at == cursor.end()) return nullptr;
        // The byte before is at least the opening quote.
        const char before = at[-1];
        switch (*at) {
            case '"':
                if (before != '\\') return at;
                break;
            case '\r':
                ++lineBreaks;
                break;
            default:
                if (before != '\r') ++lineBreaks;
                break;
        }
    }
}

// Most records are plain: no blank outside quotes, no quote inside an unquoted value, a
// separator or the line end right after each closing quote, 31 fields, and all of it in the
// bytes at hand. The state machine reads such a record to the same fields, spans and line;
// this reads it at a fraction of the cost, each value being the run of bytes between its
// separators. Anything else is left to the state machine, from the record's start.
bool RecordReader::readPlainRecord() {
    std::int64_t lineBreaks = 0;
    const char* at = next_;
    ChunkCursor cursor(*state_.scanner, at, end_);
    for (std::size_t slot = 0; slot < fieldCount; ++slot) {
        const char* const begin = at;
        if (at == end_) return false;
        if (*at == '"') {
            at = closingQuote(cursor, at, lineBreaks);
            if (at == nullptr || ++at == end_) return false;
        } else {
            at = cursor.nextValueEnd(at);
            if (at == end_) return false;
        }
        const char separator = *at;
        if (separator != ',' && separator != '\r' && separator != '\n') return false;
        state_.recordFields[slot] = {begin, static_cast<std::size_t>(at - begin)};
        state_.fieldSpans[slot] = {offsetOf(begin), offsetOf(at)};
        if (separator == ',') {
            ++at;
            continue;
        }
        if (slot + 1 != fieldCount) return false;
        if (separator == '\r') {
            // Whether a LF follows may be in bytes not yet read.
            if (at + 1 == end_) return false;
            if (at[1] == '\n') ++at;
        }
        endedByLineEnd_ = true;
        next_ = at + 1;
        // Outside quotes a line break ends the record: all the others were inside them.
        state_.lineNumber += lineBreaks;
        return true;
    }
    return false;
}

// A line break inside quotes starts a new input line: a CR, a LF, or a CR LF pair once.
// Outside quotes a line break ends the record, so every one that the record took before its
// line end was inside quotes: one scan of the record counts them all.
void RecordReader::countLinesInsideQuotes() {
    state_.lineNumber += countLineBreaks(base_ + recordBegin_, next_) - (endedByLineEnd_ ? 1 : 0);
}

// The record's bytes are added to what currentLine holds; they stay in the input's buffer
// when currentLine is empty or is the bytes just before them.
void RecordReader::keepLineStart() {
    const std::string_view line = state_.currentLine;
    const char* cursor = input_.cursor();
    const bool continuesLine = !line.empty() && cursor != nullptr && line.data() == input_.kept() &&
                               line.data() + line.size() == cursor;
    if (continuesLine) return;
    if (!line.empty()) prefix_.assign(line);
    input_.keepFrom(cursor);
}

bool RecordReader::haveByte() {
    if (next_ != end_) return true;
    // The record is not read further: as if the input ended here, which stops every scan.
    if (tooLong_ || heldTooLong()) {
        tooLong_ = true;
        return false;
    }
    input_.advance(next_);
    // Even a fill that finds nothing may have moved the kept bytes.
    const bool filled = input_.fill();
    base_ = input_.kept();
    next_ = input_.cursor();
    end_ = input_.end();
    return filled;
}

// The buffer is not emptied: gatherTextInBuffer assigns it before it is used.
void RecordReader::startField(std::size_t at) {
    textBegin_ = textEnd_ = at;
    owned_ = false;
}

inline void RecordReader::appendText(const char* from, const char* to) {
    if (!owned_) {
        const std::size_t begin = offsetOf(from);
        // Blanks dropped before the text move its start.
        if (textBegin_ == textEnd_) {
            textBegin_ = begin;
            textEnd_ = offsetOf(to);
            return;
        }
        if (begin == textEnd_) {
            textEnd_ = offsetOf(to);
            return;
        }
        gatherTextInBuffer();
    }
    if (from == to) return;
    // A rejected record's field texts are never judged, so past a length no check needs the
    // reader keeps no more of one, only its last byte, which tells an escaped quote: a field
    // full of text-after-quote errors costs no second copy of the record. A logged field is
    // shown, so it is kept whole.
    if (fieldText_.size() >= keptOfRejected && !state_.recordProblems.empty() &&
        state_.fieldLog == nullptr) {
        fieldText_.back() = to[-1];
        return;
    }
    fieldText_.append(from, static_cast<std::size_t>(to - from));
}

void RecordReader::gatherTextInBuffer() {
    if (owned_) return;
    fieldText_.assign(base_ + textBegin_, textEnd_ - textBegin_);
    owned_ = true;
}

Ending RecordReader::scanOutsideQuotes() {
    const char* special = std::find_if(next_, end_, isOutsideSpecial);
    if (special != next_) appendText(next_, special);
    next_ = special;
    if (special == end_) return Ending::None;
    ++next_;
    switch (*special) {
        case '\n':
        case '\r':
            return endLine(special);
        case ' ':
            if (!textEmpty()) appendText(special, next_);
            break;
        case '"':
            appendText(special, next_);
            quoteState_ = QuoteState::InsideQuotes;
            break;
        default:
            completeField(special);
            break;
    }
    return Ending::None;
}

Ending RecordReader::scanInsideQuotes() {
    const auto* quote =
        static_cast<const char*>(std::memchr(next_, '"', static_cast<std::size_t>(end_ - next_)));
    if (quote == nullptr) quote = end_;
    if (quote != next_) appendText(next_, quote);
    next_ = quote;
    if (quote == end_) return Ending::None;
    ++next_;
    const bool escaped = !textEmpty() && lastTextByte() == '\\';
    appendText(quote, next_);
    if (!escaped) quoteState_ = QuoteState::AfterClosingQuote;
    return Ending::None;
}

Ending RecordReader::scanAfterClosingQuote() {
    const char* byte = next_++;
    switch (*byte) {
        case '\n':
        case '\r':
            return endLine(byte);
        case ' ':
            break;
        case ',':
            completeField(byte);
            break;
        case '"':
            reportQuoteAfterQuote();
            skipRestOfLine();
            return Ending::QuoteAfterQuote;
        default:
            // The byte stays out of the field, and the quote before it counts as text.
            gatherTextInBuffer();
            reportTextAfterQuote();
            quoteState_ = QuoteState::InsideQuotes;
            break;
    }
    return Ending::None;
}

Ending RecordReader::endLine(const char* terminator) {
    lineEnd_ = linePosition(terminator);
    endedByLineEnd_ = true;
    if (*terminator == '\r') takeLineFeedAfterCarriageReturn();
    return Ending::LineEnd;
}

void RecordReader::takeLineFeedAfterCarriageReturn() {
    if (haveByte() && *next_ == '\n') ++next_;
}

inline void RecordReader::completeField(const char* separator) {
    const std::size_t separatorPosition = linePosition(separator);
    storeField(separatorPosition);
    ++fieldNumber_;
    fieldBegin_ = separatorPosition + 1;
    startField(offsetOf(separator) + 1);
    quoteState_ = QuoteState::OutsideQuotes;
}

void RecordReader::storeField(std::size_t end) {
    if (state_.fieldLog != nullptr) logField(end);
    if (fieldNumber_ > fieldCount) {
        if (!isBlankAfterTrim(fieldTextAtHand())) state_.textPastLastField = true;
        return;
    }
    const std::size_t slot = fieldNumber_ - 1;
    stored_[slot] = {textBegin_, textEnd_, owned_};
    // Swapping hands the slot's buffer back for reuse.
    if (owned_) state_.ownedFields[slot].swap(fieldText_);
    state_.fieldSpans[slot] = {fieldBegin_, end};
    storedFields_ = slot + 1;
}

void RecordReader::logField(std::size_t end) {
    state_.fieldLog->push_back({{fieldBegin_, end}, std::string(fieldTextAtHand())});
}

// The texts become views only now, when the input will not move its bytes any more.
void RecordReader::publish() {
    const char* kept = base_;
    for (std::size_t slot = 0; slot < storedFields_; ++slot) {
        const StoredText& text = stored_[slot];
        state_.recordFields[slot] =
            text.owned ? std::string_view(state_.ownedFields[slot])
                       : std::string_view(kept + text.begin, text.end - text.begin);
    }
    const std::string_view taken(kept, static_cast<std::size_t>(next_ - kept));
    state_.recordLength = offsetOf(next_) - recordBegin_;
    if (prefix_.empty()) {
        state_.currentLine = taken;
    } else {
        state_.ownedLine = prefix_;
        state_.ownedLine.append(taken);
        state_.currentLine = state_.ownedLine;
    }
}

// Repeats in one field are counted, not spelled out again.
void RecordReader::reportTextAfterQuote() {
    std::vector<RecordProblem>& problems = state_.recordProblems;
    if (!problems.empty() && problems.back().kind == FindingKind::TextAfterQuote &&
        problems.back().fieldNumber == fieldNumber_) {
        ++problems.back().repeats;
        return;
    }
    problems.push_back({FindingKind::TextAfterQuote, fieldNumber_});
}

void RecordReader::reportQuoteAfterQuote() {
    state_.recordProblems.push_back({FindingKind::QuoteAfterQuote, fieldNumber_});
    state_.quoteAfterQuote = true;
}

// The rest of the physical line belongs to the broken record, so that the next record starts
// on its own line and keeps its line number.
void RecordReader::skipRestOfLine() {
    while (haveByte()) {
        const char* lineEnd = std::find_if(next_, end_, isLineEnd);
        next_ = lineEnd;
        if (lineEnd == end_) continue;
        ++next_;
        endedByLineEnd_ = true;
        if (*lineEnd == '\r') takeLineFeedAfterCarriageReturn();
        return;
    }
}

bool RecordReader::heldTooLong() const {
    return prefix_.size() + (offsetOf(next_) - recordBegin_) > state_.longestRecord;
}

// The record's bytes are let go, and the input is read on to the next line break. Quotes are
// not followed there: a quoted run that opened in so long a record may never close. The line
// breaks held so far were inside quotes (outside them one would have ended the record).
void RecordReader::skipTooLongRecord() {
    const char* const recordStart = base_ + recordBegin_;
    const bool ended = endedByLineEnd_;
    state_.lineNumber += countLineBreaks(recordStart, next_) - (ended ? 1 : 0);
    const bool afterCarriageReturn = next_ != recordStart && next_[-1] == '\r';
    input_.advance(next_);
    input_.keepFrom(next_);
    if (!ended) {
        endedByLineEnd_ = skipToLineEnd(afterCarriageReturn);
    } else if (afterCarriageReturn) {
        // The CR that ended the record may have its LF in bytes not yet read.
        takeLineFeedOnly();
    }
    state_.recordLength = input_.offsetOf(input_.cursor()) - state_.recordOffset;
    base_ = input_.kept();
    next_ = end_ = input_.cursor();
}

// Reads on past the next line break, and the LF of a CR LF pair, keeping no byte. A LF right
// after a CR held before is that CR's pair. True when a line break ended the skip, false when
// the input did.
bool RecordReader::skipToLineEnd(bool afterCarriageReturn) {
    while (input_.fill()) {
        const char* at = input_.cursor();
        const char* const end = input_.end();
        if (afterCarriageReturn && *at == '\n') ++at;
        afterCarriageReturn = false;
        const char* const lineEnd = std::find_if(at, end, isLineEnd);
        const char* const after = lineEnd == end ? end : lineEnd + 1;
        input_.advance(after);
        input_.keepFrom(after);
        if (lineEnd == end) continue;
        if (*lineEnd == '\r') takeLineFeedOnly();
        return true;
    }
    return false;
}

void RecordReader::takeLineFeedOnly() {
    if (!input_.fill()) return;
    const char* at = input_.cursor();
    if (*at != '\n') return;
    input_.advance(at + 1);
    input_.keepFrom(at + 1);
}

// An error of its own, in place of every other the record had: none of its fields is judged.
bool RecordReader::rejectTooLong() {
    state_.recordTooLong = true;
    state_.recordProblems.clear();
    state_.recordProblems.push_back({FindingKind::RecordTooLong, 0, 1, 0, state_.longestRecord});
    state_.clearRecordFields();
    state_.currentLine = {};
    return false;
}

bool RecordReader::endOfRecord() {
    if (fieldNumber_ == 1 && textEmpty()) {
        state_.emptyLine = true;
        return false;
    }
    storeField(lineEnd_);
    if (!state_.recordProblems.empty()) return false;
    if (fieldNumber_ < fieldCount) {
        state_.recordProblems.push_back({FindingKind::NotEnoughFields, 0, 1, fieldNumber_});
        return false;
    }
    if (fieldNumber_ > fieldCount) {
        state_.recordProblems.push_back({FindingKind::TooManyFields});
        return false;
    }
    return true;
}

}  // namespace

bool readRecord(InputSource& input, RecordState& state) {
    return RecordReader(input, state).read();
}

namespace {

constexpr auto isSpaceOrTab = [](char c) { return c == ' ' || c == '\t'; };

// The end of the blank line that starts at `from`, past its line break (the LF of a CR LF
// pair included), or null when its end is not in the bytes at hand or a byte of it is no
// blank. A CR as the last byte at hand may have its LF in the next bytes.
const char* blankLineEnd(const char* from, const char* end) {
    const char* at = std::find_if_not(from, end, isSpaceOrTab);
    if (at == end) return nullptr;
    if (*at == '\n') return at + 1;
    if (*at != '\r' || at + 1 == end) return nullptr;
    return at[1] == '\n' ? at + 2 : at + 1;
}

// The empty lines in the run of line breaks at `from`, which starts a line: each CR, and each
// LF that follows no CR, ends one. Returns the run's end. One branch per byte, taken until
// the run ends, so that a storm of CR and LF in any order costs a scan.
const char* skipEmptyLines(const char* from, const char* end, std::int64_t& lines) {
    constexpr unsigned char other = 0, lineFeed = 1, carriageReturn = 2;
    static constexpr std::array<unsigned char, 256> breakKind = [] {
        std::array<unsigned char, 256> table{};
        table['\n'] = lineFeed;
        table['\r'] = carriageReturn;
        return table;
    }();
    unsigned char before = other;
    const char* at = from;
    for (; at != end; ++at) {
        const unsigned char kind = breakKind[static_cast<unsigned char>(*at)];
        if (kind == other) break;
        lines += 1 - static_cast<int>((kind == lineFeed) & (before == carriageReturn));
        before = kind;
    }
    return at;
}

}  // namespace

bool skipBlankLines(InputSource& input, RecordState& state) {
    if (!state.currentLine.empty()) return false;
    const char* at = input.cursor();
    const char* const end = input.end();
    if (at == nullptr) return false;
    std::int64_t lines = 0;
    for (;;) {
        // Empty lines are at most 2 bytes long; a longer record limit than that is the rule.
        if (state.longestRecord >= 2) {
            const char* const run = skipEmptyLines(at, end, lines);
            // A CR as the last byte at hand may have its LF in the next bytes: its line is
            // left to readRecord.
            const bool lastIsCarriageReturn = run == end && run != at && run[-1] == '\r';
            lines -= lastIsCarriageReturn ? 1 : 0;
            at = lastIsCarriageReturn ? run - 1 : run;
        }
        const char* const after = blankLineEnd(at, end);
        // A longer one is rejected as too long, not passed over.
        if (after == nullptr || std::uint64_t(after - at) > state.longestRecord) break;
        at = after;
        ++lines;
    }
    if (lines == 0) return false;
    state.recordNumber += lines;
    state.lineNumber += lines;
    input.advance(at);
    input.keepFrom(at);
    return true;
}

}  // namespace kavro
