#include <algorithm>
#include <array>
#include <cstring>

#include "engine_internal.h"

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

std::int64_t countCarriageReturns(const char* from, const char* to) {
    std::int64_t count = 0;
    while (from < to) {
        const void* found = std::memchr(from, '\r', static_cast<std::size_t>(to - from));
        if (found == nullptr) break;
        ++count;
        from = static_cast<const char*>(found) + 1;
    }
    return count;
}

// One call of readRecord. It scans the input block by block and appends every byte that it
// takes to currentLine in runs, not byte by byte.
class RecordReader {
  public:
    RecordReader(CheckContext& context, InputSource& input, RunState& state)
        : context_(context), input_(input), state_(state), fieldText_(state.fieldText) {}

    bool read();

  private:
    bool haveByte();
    void flushTaken();
    std::size_t linePosition(const char* at) const {
        return state_.currentLine.size() + static_cast<std::size_t>(at - chunk_);
    }

    Ending scanOutsideQuotes();
    Ending scanInsideQuotes();
    Ending scanAfterClosingQuote();
    Ending endLine(const char* terminator);
    void takeLineFeedAfterCarriageReturn();
    void completeField(const char* separator);
    void storeField(std::size_t end);
    void reportTextAfterQuote();
    void reportQuoteAfterQuote();
    void skipRestOfLine();
    bool endOfRecord();

    CheckContext& context_;
    InputSource& input_;
    RunState& state_;
    std::string& fieldText_;
    std::uint64_t fieldNumber_ = 1;
    QuoteState quoteState_ = QuoteState::OutsideQuotes;
    const char* next_ = nullptr;   // next byte to take
    const char* end_ = nullptr;    // end of the buffered bytes
    const char* chunk_ = nullptr;  // first taken byte not yet in currentLine
    std::size_t fieldBegin_ = 0;
    std::size_t lineEnd_ = 0;
};

bool RecordReader::read() {
    ++context_.recordNumber;
    ++context_.lineNumber;
    context_.message.clear();
    fieldText_.clear();
    state_.quoteAfterQuote = false;
    next_ = chunk_ = input_.begin();
    end_ = input_.end();
    fieldBegin_ = state_.currentLine.size();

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
    flushTaken();
    input_.advance(next_);
    if (ending == Ending::QuoteAfterQuote) return false;
    if (ending == Ending::None) lineEnd_ = state_.currentLine.size();
    return endOfRecord();
}

bool RecordReader::haveByte() {
    if (next_ != end_) return true;
    flushTaken();
    input_.advance(next_);
    if (!input_.fill()) return false;
    next_ = chunk_ = input_.begin();
    end_ = input_.end();
    return true;
}

void RecordReader::flushTaken() {
    if (next_ != chunk_)
        state_.currentLine.append(chunk_, static_cast<std::size_t>(next_ - chunk_));
    chunk_ = next_;
}

Ending RecordReader::scanOutsideQuotes() {
    const char* special = std::find_if(next_, end_, isOutsideSpecial);
    fieldText_.append(next_, static_cast<std::size_t>(special - next_));
    next_ = special;
    if (special == end_) return Ending::None;
    ++next_;
    switch (*special) {
        case '\n':
        case '\r':
            return endLine(special);
        case ' ':
            if (!fieldText_.empty()) fieldText_.push_back(' ');
            break;
        case '"':
            fieldText_.push_back('"');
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
    // A CR inside quotes starts a new input line; a lone LF there does not.
    context_.lineNumber += countCarriageReturns(next_, quote);
    fieldText_.append(next_, static_cast<std::size_t>(quote - next_));
    next_ = quote;
    if (quote == end_) return Ending::None;
    ++next_;
    const bool escaped = !fieldText_.empty() && fieldText_.back() == '\\';
    fieldText_.push_back('"');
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
            reportTextAfterQuote();
            quoteState_ = QuoteState::InsideQuotes;
            break;
    }
    return Ending::None;
}

Ending RecordReader::endLine(const char* terminator) {
    lineEnd_ = linePosition(terminator);
    if (*terminator == '\r') takeLineFeedAfterCarriageReturn();
    return Ending::LineEnd;
}

void RecordReader::takeLineFeedAfterCarriageReturn() {
    if (haveByte() && *next_ == '\n') ++next_;
}

void RecordReader::completeField(const char* separator) {
    storeField(linePosition(separator));
    fieldText_.clear();
    ++fieldNumber_;
    fieldBegin_ = linePosition(separator) + 1;
    quoteState_ = QuoteState::OutsideQuotes;
}

void RecordReader::storeField(std::size_t end) {
    if (fieldNumber_ > fieldCount) return;
    const std::size_t slot = fieldNumber_ - 1;
    // Swapping hands the slot's buffer back for reuse; the caller clears fieldText.
    state_.recordFields[slot].swap(fieldText_);
    state_.fieldSpans[slot] = {fieldBegin_, end};
}

void RecordReader::reportTextAfterQuote() {
    const std::string name = fieldNameByNumber(fieldNumber_);
    std::string& message = context_.message;
    message += "There is text after a closing quote (\") in the Field: ";
    message += name;
    message += ".\r\nOr there is a quote (\") inside the Field.\r\n";
    if (name == "AdNotes" || name == "Options") {
        message +=
            "\r\nHINT: if you want to use a quote inside the AdNotes or Options, escape it: "
            "\\\"\r\nor if that isn't possible, remove it.";
    }
}

void RecordReader::reportQuoteAfterQuote() {
    std::string& message = context_.message;
    message += "There is a quote after an already quoted string in Field ";
    message += fieldNameByNumber(fieldNumber_);
    message +=
        ".\r\nMaybe the Field separator (,) is missing or there is a quote inside a quoted "
        "field.\r\n";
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
        if (*lineEnd == '\r') takeLineFeedAfterCarriageReturn();
        return;
    }
}

bool RecordReader::endOfRecord() {
    if (fieldNumber_ == 1 && fieldText_.empty()) {
        context_.message += "The line is empty.";
        return false;
    }
    storeField(lineEnd_);
    fieldText_.clear();
    if (!context_.message.empty()) return false;
    if (fieldNumber_ < fieldCount) {
        context_.message += "Not enough Fields in this record. Got ";
        context_.message += std::to_string(fieldNumber_);
        context_.message += " while expecting 31\r\n";
        return false;
    }
    if (fieldNumber_ > fieldCount) {
        context_.message += "Too many Fields in this record.\r\n";
        return false;
    }
    return true;
}

}  // namespace

bool readRecord(CheckContext& context, InputSource& input, RunState& state) {
    return RecordReader(context, input, state).read();
}

}  // namespace kavro
