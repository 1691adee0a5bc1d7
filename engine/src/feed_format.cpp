#include "kavro/feed_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/check.h"

namespace kavro {
namespace {

constexpr std::size_t candidates = feedSeparators.size();
constexpr std::size_t recordWidth = fieldCount;
constexpr std::size_t indexedWidth = fieldCount + 1;
// The header's cells and one more, so that a cell past them is seen.
constexpr std::size_t capturedCells = indexedWidth + 1;
constexpr std::size_t utf16ProbeBytes = 64;

constexpr std::string_view zipSignature = "PK\x03\x04";
constexpr std::string_view ole2Signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

struct SampledRecord {
    // On each candidate separator, counting only those outside quotes.
    std::array<std::size_t, candidates> fields = {1, 1, 1, 1};
    // The fields up to the last one that holds anything, on each candidate separator.
    std::array<std::size_t, candidates> filledFields = {0, 0, 0, 0};
    // Where the first field ends on each candidate separator, if it splits the record at all.
    std::array<std::size_t, candidates> firstFieldEnd = {0, 0, 0, 0};
    std::size_t begin = 0;
    std::size_t end = 0;  // past its line end
    bool doubledQuote = false;
    bool backslashQuote = false;
    bool blank = true;      // no value: nothing but blanks, separators and empty quotes
    bool complete = false;  // ended by a line end, or by the end of the whole file
};

// The bytes that a value's text cannot hold without a second look: runs of the others are
// taken at once, so that a long blank line or value costs little.
constexpr std::array<bool, 256> byteTable(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> outsideQuotesSpecial = byteTable(",;\t|\"\r\n");

// The candidate that `c` is, or `candidates`.
std::size_t candidateOf(char c) {
    switch (c) {
        case ',':
            return 0;
        case ';':
            return 1;
        case '\t':
            return 2;
        case '|':
            return 3;
        default:
            return candidates;
    }
}

bool isNonBlank(char c) { return c != ' ' && c != '\t' && c != '\0'; }

// Reads records as an ordinary CSV reader does: a quoted value may span lines, and "" stands for
// a quote inside it, and so does \" with `backslashEscapes`. Quotes inside an unquoted value, or
// after the closing quote, are text.
class SampleReader {
  public:
    // A value, and so a quoted value, starts after any of `fieldSeparators`. Without
    // `backslashEscapes`, \" is a backslash and a quote, as a spreadsheet program reads it.
    SampleReader(std::string_view text, std::string_view fieldSeparators, bool wholeFile,
                 bool backslashEscapes)
        : text_(text),
          fieldSeparators_(byteTable(fieldSeparators)),
          wholeFile_(wholeFile),
          backslashEscapes_(backslashEscapes) {}

    std::optional<SampledRecord> nextNonBlank() {
        std::optional<SampledRecord> record = next();
        while (record && record->blank) record = next();
        return record;
    }

    // From now on keeps the first `cells` fields of each record, quotes and blanks included.
    void keepCells(std::size_t cells) { cellLimit_ = cells; }
    const std::vector<std::string_view>& cells() const { return cells_; }

  private:
    enum class State { FieldStart, Unquoted, Quoted };

    std::optional<SampledRecord> next();
    bool holds(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }
    bool isFieldSeparator(char c) const { return fieldSeparators_[static_cast<unsigned char>(c)]; }
    bool endsValue(std::size_t at) const {
        return at >= text_.size() || isFieldSeparator(text_[at]) || text_[at] == '\r' ||
               text_[at] == '\n';
    }
    bool takeOrdinaryRun(SampledRecord& record, const char* to);
    const char* outsideQuotesRunEnd() const;
    const char* insideQuotesRunEnd();
    void endRecord(SampledRecord& record);
    void endCell(std::size_t at) {
        if (cells_.size() < cellLimit_) cells_.push_back(text_.substr(cellStart_, at - cellStart_));
        cellStart_ = at + 1;
    }
    void readOutsideQuotes(SampledRecord& record);
    void readInsideQuotes(SampledRecord& record);

    std::string_view text_;
    std::array<bool, 256> fieldSeparators_;
    bool wholeFile_;
    bool backslashEscapes_;
    std::size_t at_ = 0;
    State state_ = State::FieldStart;
    std::size_t nextQuote_ = 0;
    bool nextQuoteKnown_ = false;
    std::size_t cellLimit_ = 0;
    std::size_t cellStart_ = 0;
    std::vector<std::string_view> cells_;
};

std::optional<SampledRecord> SampleReader::next() {
    if (at_ >= text_.size()) return std::nullopt;
    SampledRecord record;
    record.begin = cellStart_ = at_;
    cells_.clear();
    state_ = State::FieldStart;
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (state_ == State::Quoted) {
            if (!takeOrdinaryRun(record, insideQuotesRunEnd())) readInsideQuotes(record);
        } else if (takeOrdinaryRun(record, outsideQuotesRunEnd())) {
            state_ = State::Unquoted;
        } else if (c == '\r' || c == '\n') {
            endRecord(record);
            record.complete = true;
            return record;
        } else {
            readOutsideQuotes(record);
        }
    }
    endCell(at_);
    record.end = at_;
    record.complete = wholeFile_;
    return record;
}

void SampleReader::endRecord(SampledRecord& record) {
    endCell(at_);
    const bool carriageReturn = text_[at_++] == '\r';
    if (carriageReturn && holds(at_, '\n')) ++at_;
    record.end = at_;
}

const char* SampleReader::outsideQuotesRunEnd() const {
    return std::find_if(text_.data() + at_, text_.data() + text_.size(),
                        [](char c) { return outsideQuotesSpecial[static_cast<unsigned char>(c)]; });
}

// Quoted values are long, ads for one, and hold nothing that needs a look but quotes and
// backslashes. The next quote is looked for once, however many backslashes come before it.
const char* SampleReader::insideQuotesRunEnd() {
    const char* const from = text_.data() + at_;
    if (!nextQuoteKnown_ || nextQuote_ < at_) {
        const void* const quote = std::memchr(from, '"', text_.size() - at_);
        nextQuote_ = quote == nullptr
                         ? text_.size()
                         : static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
        nextQuoteKnown_ = true;
    }
    const char* const to = text_.data() + nextQuote_;
    if (!backslashEscapes_) return to;
    const void* const backslash = std::memchr(from, '\\', static_cast<std::size_t>(to - from));
    return backslash == nullptr ? to : static_cast<const char*>(backslash);
}

// Takes the run of ordinary bytes from `at_` to `to`, if any; returns whether there was one.
bool SampleReader::takeOrdinaryRun(SampledRecord& record, const char* to) {
    const char* const from = text_.data() + at_;
    if (to == from) return false;
    if (record.blank && std::any_of(from, to, isNonBlank)) record.blank = false;
    record.filledFields = record.fields;
    at_ += static_cast<std::size_t>(to - from);
    return true;
}

void SampleReader::readOutsideQuotes(SampledRecord& record) {
    const char c = text_[at_++];
    const std::size_t separator = candidateOf(c);
    if (separator != candidates) {
        // To the other candidates it is a value's byte.
        const std::size_t filled = record.filledFields[separator];
        record.filledFields = record.fields;
        record.filledFields[separator] = filled;
        if (record.fields[separator]++ == 1) record.firstFieldEnd[separator] = at_ - 1;
    }
    if (isFieldSeparator(c)) {
        endCell(at_ - 1);
        state_ = State::FieldStart;
    } else if (c == '"' && state_ == State::FieldStart) {
        record.filledFields = record.fields;
        state_ = State::Quoted;
    } else {
        if (isNonBlank(c)) record.blank = false;
        record.filledFields = record.fields;
        state_ = State::Unquoted;
    }
}

void SampleReader::readInsideQuotes(SampledRecord& record) {
    const char c = text_[at_];
    if (c == '\\' && backslashEscapes_ && holds(at_ + 1, '"')) {
        // \"" is what a spreadsheet program makes of \" when it saves a feed again, unless the
        // third quote closes the value.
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
        if (isNonBlank(c)) record.blank = false;
        ++at_;
    }
}

// Its fields on the candidate, not counting empty ones past `width`: a spreadsheet program pads
// every row with empty cells to the width of its widest row.
bool splitsInto(const SampledRecord& record, std::size_t candidate, std::size_t width) {
    const std::size_t fields = record.fields[candidate];
    return fields == width || (fields > width && record.filledFields[candidate] <= width);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A cell's text without the blanks around it and the quotes of the CSV's syntax.
std::string_view cellText(std::string_view cell) {
    while (!cell.empty() && isBlank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && isBlank(cell.back())) cell.remove_suffix(1);
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        cell = cell.substr(1, cell.size() - 2);
    }
    return cell;
}

bool isIndexHeading(std::string_view cell) {
    const std::string_view text = cellText(cell);
    return text.empty() || text == "Unnamed: 0";
}

std::optional<std::uint64_t> integerOf(std::string_view cell) {
    const std::string_view text = cellText(cell);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The votes of the sampled records for each candidate separator, read one way.
struct Votes {
    std::array<std::size_t, candidates> records{};
    std::size_t sampled = 0;
};

// A record votes for a candidate that splits it into 31 fields, or into 32 where the first is
// an index column: its heading on the first record, a row number on the others.
Votes countVotes(std::string_view text, bool wholeFile, bool backslashEscapes) {
    SampleReader reader(text, feedSeparators, wholeFile, backslashEscapes);
    Votes votes;
    std::array<bool, candidates> indexHeading{};
    while (votes.sampled < feedSampleRecords) {
        const std::optional<SampledRecord> record = reader.nextNonBlank();
        if (!record || !record->complete) break;
        for (std::size_t i = 0; i < candidates; ++i) {
            const auto first = [&] {
                return text.substr(record->begin, record->firstFieldEnd[i] - record->begin);
            };
            const bool indexed = splitsInto(*record, i, indexedWidth) &&
                                 (votes.sampled == 0 ? isIndexHeading(first())
                                                     : indexHeading[i] && integerOf(first()));
            if (votes.sampled == 0) indexHeading[i] = indexed;
            if (indexed || splitsInto(*record, i, recordWidth)) ++votes.records[i];
        }
        ++votes.sampled;
    }
    return votes;
}

std::string squeezed(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (isBlank(c)) continue;
        result += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return result;
}

// The n-th column's name, from 0: as spreadsheets name them (Z, AA, AB) and as data scripts do
// (z, aa, bb).
std::string spreadsheetLetters(std::size_t n) {
    return n < 26 ? std::string(1, char('A' + n))
                  : std::string(1, char('A' + n / 26 - 1)) + char('A' + n % 26);
}
std::string scriptLetters(std::size_t n) { return std::string(n / 26 + 1, char('a' + n % 26)); }

bool allCells(const std::vector<std::string_view>& cells, std::size_t first,
              bool (*matches)(std::string_view text, std::size_t n, std::size_t base),
              std::size_t base) {
    for (std::size_t n = 0; n < recordWidth; ++n) {
        if (!matches(cellText(cells[first + n]), n, base)) return false;
    }
    return true;
}

bool isFieldName(std::string_view text, std::size_t n, std::size_t) {
    return squeezed(text) == squeezed(fieldCatalogue[n].name);
}
bool isFieldNumber(std::string_view text, std::size_t n, std::size_t base) {
    return text == std::to_string(n + base);
}
bool isSpreadsheetColumn(std::string_view text, std::size_t n, std::size_t) {
    return text == spreadsheetLetters(n);
}
bool isScriptColumn(std::string_view text, std::size_t n, std::size_t) {
    return text == scriptLetters(n);
}

// `cells` holds the first record's cells, its header from `first` on.
HeaderRow headerOf(const std::vector<std::string_view>& cells, std::size_t first) {
    if (cells.size() < first + recordWidth) return HeaderRow::None;
    if (allCells(cells, first, isFieldName, 0)) return HeaderRow::FieldNames;
    if (allCells(cells, first, isFieldNumber, 0) || allCells(cells, first, isFieldNumber, 1)) {
        return HeaderRow::FieldNumbers;
    }
    if (allCells(cells, first, isSpreadsheetColumn, 0) ||
        allCells(cells, first, isScriptColumn, 0)) {
        return HeaderRow::ColumnLetters;
    }
    return HeaderRow::None;
}

// What the sample says when read on the separator found, as the converter will read it.
class SeparatorReading {
  public:
    SeparatorReading(FeedFormat& format, std::size_t candidate, std::size_t offset)
        : format_(format), candidate_(candidate), offset_(offset) {}

    void read(std::string_view text, bool wholeFile, bool backslashEscapes);

  private:
    void first(const SampledRecord& record, const std::vector<std::string_view>& cells);
    void following(const SampledRecord& record, const std::vector<std::string_view>& cells);

    FeedFormat& format_;
    std::size_t candidate_;
    std::size_t offset_;  // of the text in the bytes read
    bool indexHeading_ = false;
    bool headerAfterIndex_ = false;
    std::optional<std::uint64_t> nextRowNumber_;
    bool backslashQuotes_ = false;
    std::size_t indexedRecords_ = 0;
};

void SeparatorReading::read(std::string_view text, bool wholeFile, bool backslashEscapes) {
    SampleReader reader(text, feedSeparators.substr(candidate_, 1), wholeFile, backslashEscapes);
    reader.keepCells(capturedCells);
    while (format_.sampledRecords < feedSampleRecords) {
        const std::optional<SampledRecord> record = reader.nextNonBlank();
        if (!record || !record->complete) break;
        if (format_.sampledRecords == 0) {
            first(*record, reader.cells());
        } else {
            following(*record, reader.cells());
        }
        ++format_.sampledRecords;
        if (record->doubledQuote) ++format_.recordsWithDoubledQuotes;
        backslashQuotes_ = backslashQuotes_ || record->backslashQuote;
    }
    format_.indexColumn = indexHeading_ && indexedRecords_ + 1 == format_.sampledRecords &&
                          format_.sampledRecords > 1;
    // Names after a first cell are a header only where that cell heads an index column.
    if (headerAfterIndex_ && !format_.indexColumn) format_.headerRow = HeaderRow::None;
    format_.quoteStyle = format_.recordsWithDoubledQuotes == 0 && backslashQuotes_
                             ? QuoteStyle::Backslash
                             : QuoteStyle::Doubled;
}

void SeparatorReading::first(const SampledRecord& record,
                             const std::vector<std::string_view>& cells) {
    indexHeading_ = splitsInto(record, candidate_, indexedWidth) && isIndexHeading(cells[0]);
    const std::size_t width = indexHeading_ ? indexedWidth : recordWidth;
    if (splitsInto(record, candidate_, width)) {
        format_.headerRow = headerOf(cells, indexHeading_ ? 1 : 0);
        headerAfterIndex_ = indexHeading_;
    }
    if (format_.headerRow != HeaderRow::None) {
        format_.headerOffset = offset_ + record.begin;
        format_.headerLength = record.end - record.begin;
    }
    following(record, cells);
}

// Row numbers count from 0 or 1 on the record after the heading, one up on each record.
void SeparatorReading::following(const SampledRecord& record,
                                 const std::vector<std::string_view>& cells) {
    const std::size_t fields = record.fields[candidate_];
    const std::size_t width = indexHeading_ ? indexedWidth : recordWidth;
    if (fields > width && record.filledFields[candidate_] <= width && format_.paddedWidth == 0) {
        format_.paddedWidth = fields;
    }
    if (!indexHeading_ || format_.sampledRecords == 0) return;
    const std::optional<std::uint64_t> number = integerOf(cells[0]);
    const bool counts = number && (nextRowNumber_ ? *number == *nextRowNumber_ : *number <= 1);
    if (counts) {
        ++indexedRecords_;
        nextRowNumber_ = *number + 1;
    } else {
        nextRowNumber_ = std::nullopt;
        indexHeading_ = false;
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

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool looksLikeUtf16(std::string_view head) {
    if (startsWith(head, "\xFF\xFE") || startsWith(head, "\xFE\xFF")) return true;
    const std::string_view probe = head.substr(0, utf16ProbeBytes & ~std::size_t{1});
    return alternatesWithNul(probe, 0) || alternatesWithNul(probe, 1);
}

// The candidate with the most votes, the earlier one of a tie, and whether reading \" as an
// escape gave them: where a value ends in a backslash, \" before its closing quote is none.
struct Choice {
    std::optional<std::size_t> candidate;
    bool backslashEscapes = true;
};

Choice chooseSeparator(const Votes& escaped, const Votes& literal) {
    Choice choice;
    std::size_t best = 0;
    for (std::size_t i = 0; i < candidates; ++i) {
        for (const Votes* votes : {&escaped, &literal}) {
            if (votes->records[i] <= best) continue;
            best = votes->records[i];
            choice.candidate = i;
            choice.backslashEscapes = votes == &escaped;
        }
    }
    return choice;
}

}  // namespace

FeedFormat readFeedFormat(std::string_view head, bool wholeFile) {
    FeedFormat format;
    format.utf16 = looksLikeUtf16(head);
    format.workbook = startsWith(head, zipSignature) || startsWith(head, ole2Signature);
    if (format.utf16 || format.workbook) {
        format.decided = true;
        return format;
    }
    format.byteOrderMark = startsWith(head, utf8ByteOrderMark);
    const std::size_t offset = format.byteOrderMark ? utf8ByteOrderMark.size() : 0;
    const std::string_view text = head.substr(offset);

    const Votes escaped = countVotes(text, wholeFile, true);
    format.decided = wholeFile || escaped.sampled == feedSampleRecords;
    const Choice choice = chooseSeparator(escaped, countVotes(text, wholeFile, false));
    if (!choice.candidate) return format;
    format.separator = feedSeparators[*choice.candidate];
    SeparatorReading(format, *choice.candidate, offset)
        .read(text, wholeFile, choice.backslashEscapes);
    return format;
}

}  // namespace kavro
