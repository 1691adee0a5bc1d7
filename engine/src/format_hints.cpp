#include "format_hints.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kavro {
namespace {

constexpr std::size_t recordFieldCount = 31;

constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 2> utf16ByteOrderMarks = {"\xFF\xFE", "\xFE\xFF"};

// A spreadsheet program doubles every quote of every value, so in a feed it saved most records
// that quote anything at all show doubled quotes. Typing mistakes stay at a few records in a
// hundred: one in 34 in examples/stock.csv, about one in 180 in a 5%-faulty generated feed. One
// sampled record in ten, and never fewer than two records, lies clear of both and still
// catches a feed where only every fifth ad quotes a word.
constexpr std::size_t doubledQuoteShareDivisor = 10;
constexpr std::size_t doubledQuoteMinimumRecords = 2;

// The separators that feeds come with, the comma (the import's) first.
constexpr std::string_view separators = ",;\t|";
constexpr std::array<std::string_view, separators.size()> separatorNames = {
    "commas", "semicolons", "tabs", "vertical bars"};
constexpr std::size_t comma = 0;

struct SampledRecord {
    // On each of the separators, counting only those outside quotes.
    std::array<std::size_t, separators.size()> fields = {1, 1, 1, 1};
    bool doubledQuote = false;
    bool blank = true;
    bool complete = false;  // ended by a line end, or by the end of the whole file
};

// Reads records as an ordinary CSV reader does: a quoted value may span lines, and both "" and
// \" stand for a quote inside it. Quotes inside an unquoted value, or after the closing quote,
// are text.
class SampleReader {
  public:
    // A value, and so a quoted value, starts after any of `fieldSeparators`.
    SampleReader(std::string_view text, std::string_view fieldSeparators, bool wholeFile)
        : text_(text), fieldSeparators_(fieldSeparators), wholeFile_(wholeFile) {}

    // The next record, or nothing at the end of the text.
    std::optional<SampledRecord> next();
    std::optional<SampledRecord> nextNonBlank();

  private:
    enum class State { FieldStart, Unquoted, Quoted };

    bool holds(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }
    bool isFieldSeparator(char c) const {
        return fieldSeparators_.find(c) != std::string_view::npos;
    }
    bool endsValue(std::size_t at) const;
    bool takeOrdinaryRun(SampledRecord& record, const std::array<bool, 256>& special);
    void skipLineEnd();
    void readOutsideQuotes(SampledRecord& record);
    void readInsideQuotes(SampledRecord& record);

    std::string_view text_;
    std::string_view fieldSeparators_;
    bool wholeFile_;
    std::size_t at_ = 0;
    State state_ = State::FieldStart;
};

void noteValueCharacter(SampledRecord& record, char c) {
    if (c != ' ' && c != '\t' && c != '\0') record.blank = false;
}

void noteQuoteInValue(SampledRecord& record, bool doubled) {
    record.blank = false;
    record.doubledQuote = record.doubledQuote || doubled;
}

// The bytes that a value's text cannot hold without a second look: runs of the others are
// taken at once, so that a long blank line or value costs little.
constexpr std::array<bool, 256> byteTable(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> outsideQuotesSpecial = byteTable(",;\t|\"\r\n");
constexpr std::array<bool, 256> insideQuotesSpecial = byteTable("\"\\");

bool isNonBlank(char c) { return c != ' ' && c != '\t' && c != '\0'; }

// Takes the run of ordinary bytes at `at`, if any; returns whether there was one.
bool SampleReader::takeOrdinaryRun(SampledRecord& record, const std::array<bool, 256>& special) {
    const char* const from = text_.data() + at_;
    const char* const end = text_.data() + text_.size();
    const char* const to = std::find_if(
        from, end, [&special](char c) { return special[static_cast<unsigned char>(c)]; });
    if (to == from) return false;
    if (record.blank && std::any_of(from, to, isNonBlank)) record.blank = false;
    at_ += static_cast<std::size_t>(to - from);
    return true;
}

std::optional<SampledRecord> SampleReader::next() {
    if (at_ >= text_.size()) return std::nullopt;
    SampledRecord record;
    state_ = State::FieldStart;
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (state_ == State::Quoted) {
            if (!takeOrdinaryRun(record, insideQuotesSpecial)) readInsideQuotes(record);
        } else if (takeOrdinaryRun(record, outsideQuotesSpecial)) {
            state_ = State::Unquoted;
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

std::optional<SampledRecord> SampleReader::nextNonBlank() {
    std::optional<SampledRecord> record = next();
    while (record && record->blank) record = next();
    return record;
}

bool SampleReader::endsValue(std::size_t at) const {
    return at >= text_.size() || isFieldSeparator(text_[at]) || text_[at] == '\r' ||
           text_[at] == '\n';
}

void SampleReader::skipLineEnd() {
    const bool carriageReturn = text_[at_] == '\r';
    ++at_;
    if (carriageReturn && holds(at_, '\n')) ++at_;
}

void SampleReader::readOutsideQuotes(SampledRecord& record) {
    const char c = text_[at_++];
    const std::size_t separator = separators.find(c);
    if (separator != std::string_view::npos) ++record.fields[separator];
    if (isFieldSeparator(c)) {
        state_ = State::FieldStart;
    } else if (c == '"' && state_ == State::FieldStart) {
        state_ = State::Quoted;
    } else {
        noteValueCharacter(record, c);
        state_ = State::Unquoted;
    }
}

void SampleReader::readInsideQuotes(SampledRecord& record) {
    const char c = text_[at_];
    if (c == '\\' && holds(at_ + 1, '"')) {
        // \"" is what a spreadsheet program makes of \" when it saves a feed again, unless the
        // third quote closes the value.
        const bool doubled = holds(at_ + 2, '"') && !endsValue(at_ + 3);
        noteQuoteInValue(record, doubled);
        at_ += doubled ? 3 : 2;
    } else if (c == '"' && holds(at_ + 1, '"')) {
        noteQuoteInValue(record, true);
        at_ += 2;
    } else if (c == '"') {
        state_ = State::Unquoted;
        ++at_;
    } else {
        noteValueCharacter(record, c);
        ++at_;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isUtf16(std::string_view head) {
    for (const std::string_view mark : utf16ByteOrderMarks) {
        if (startsWith(head, mark)) return true;
    }
    return false;
}

// The separator other than the comma that splits the first non-blank record into 31 fields
// where the comma gives fewer. Quotes open after any of the separators there: the semicolons
// in a comma file's quoted values are hidden only by the quotes after its commas, and the
// commas in a semicolon file's by the quotes after its semicolons.
std::optional<std::size_t> foreignSeparator(std::string_view text, bool wholeFile) {
    const std::optional<SampledRecord> record =
        SampleReader(text, separators, wholeFile).nextNonBlank();
    if (!record || !record->complete || record->fields[comma] >= recordFieldCount) {
        return std::nullopt;
    }
    for (std::size_t separator = comma + 1; separator < separators.size(); ++separator) {
        if (record->fields[separator] == recordFieldCount) return separator;
    }
    return std::nullopt;
}

bool quotesDoubled(std::string_view text, std::size_t separator, bool wholeFile) {
    SampleReader reader(text, separators.substr(separator, 1), wholeFile);
    std::size_t sampled = 0;
    std::size_t doubled = 0;
    while (sampled < hintSampleRecords) {
        const std::optional<SampledRecord> record = reader.nextNonBlank();
        if (!record || !record->complete) break;
        ++sampled;
        if (record->doubledQuote) ++doubled;
    }
    return doubled >= doubledQuoteMinimumRecords && doubled * doubledQuoteShareDivisor >= sampled;
}

FormatHint separatorHint(std::size_t separator) {
    return {HintKind::Separator, "The fields are separated by " +
                                     std::string(separatorNames[separator]) +
                                     " instead of commas; save the file again with commas as "
                                     "the separator."};
}

FormatHint byteOrderMarkHint() {
    return {HintKind::ByteOrderMark,
            "The file starts with an invisible UTF-8 byte-order mark that makes the first record "
            "fail; save the file again without it."};
}

FormatHint utf16Hint() {
    return {HintKind::Utf16,
            "The file is UTF-16 text, which spreadsheet programs write as \"Unicode text\"; it "
            "must be saved as 8-bit text (CSV) instead."};
}

FormatHint doubledQuotesHint() {
    return {HintKind::DoubledQuotes,
            "Quotes inside values are written doubled (\"\"), as spreadsheet programs write "
            "them, but the import expects a quote inside a value written as \\\"; replace each "
            "\"\" and each \\\"\" inside a value with \\\"."};
}

}  // namespace

std::vector<FormatHint> detectFormatHints(std::string_view head, bool wholeFile) {
    if (head.size() > hintSampleBytes) {
        head = head.substr(0, hintSampleBytes);
        wholeFile = false;
    }
    if (isUtf16(head)) return {utf16Hint()};
    const bool byteOrderMark = startsWith(head, utf8ByteOrderMark);
    if (byteOrderMark) head.remove_prefix(utf8ByteOrderMark.size());

    std::vector<FormatHint> hints;
    const std::optional<std::size_t> separator = foreignSeparator(head, wholeFile);
    if (separator) hints.push_back(separatorHint(*separator));
    if (byteOrderMark) hints.push_back(byteOrderMarkHint());
    if (quotesDoubled(head, separator.value_or(comma), wholeFile)) {
        hints.push_back(doubledQuotesHint());
    }
    return hints;
}

}  // namespace kavro
