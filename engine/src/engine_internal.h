// Engine-internal interfaces shared by the engine's parts, its tests and its benchmarks.
// The command line and the desktop application include kavro/check.h only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kavro/check.h"

namespace kavro {

// Where a field's bytes lie in currentLine: from the first byte after the separator before it
// to the last byte before the separator or line end after it.
struct FieldSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The record-level state of one run. The texts are views: into the input's buffer while
// they are the bytes as read, into the owned buffers below once they are not. A view is valid
// until the next record is read; the run empties them all before each record.
struct RunState {
    std::array<std::string_view, fieldCount> recordFields;
    std::array<FieldSpan, fieldCount> fieldSpans;
    std::string_view currentLine;
    // Views into recordFields[29].
    std::array<std::string_view, optionSlotCount> optionValues;
    std::string reportStream;
    std::string errorStream;
    std::string warningStream;

    // Set by readRecord when a quote followed a closing quote: such a record is never blank.
    bool quoteAfterQuote = false;

    // Field texts that are no run of the input's bytes (a byte was dropped inside them).
    std::array<std::string, fieldCount> ownedFields;
    std::string fieldText;  // such a text while it is being read
    // The record's text once it is changed or is more than one run of the input's bytes.
    std::string ownedLine;

    // Replaces `length` bytes of currentLine at `at` by `text`.
    void replaceInLine(std::size_t at, std::size_t length, std::string_view text);
    void clearRecordFields() { recordFields.fill({}); }
};

// Reads a file in large blocks and tells a read error from the end of the input. The bytes
// from the kept position on stay in the buffer, so that a record is always one run of bytes;
// the buffer grows only for a record longer than a block.
class InputSource {
  public:
    static constexpr std::size_t blockSize = 1 << 20;

    explicit InputSource(std::FILE* file);
    // For tests and benchmarks: reads from memory, failing with a read error after
    // `failAfter` bytes when that is given.
    explicit InputSource(std::string_view bytes, std::size_t failAfter = SIZE_MAX);

    // Makes at least one byte available after the cursor; false at the end of the input or
    // after a read error. It may move the kept bytes: pointers into the buffer are then stale.
    bool fill();
    const char* cursor() const { return next_; }
    const char* end() const { return last_; }
    void advance(const char* to) { next_ = to; }
    // The bytes before `from` are no longer needed.
    void keepFrom(const char* from) { keep_ = from; }
    const char* kept() const { return keep_; }
    // False once a take has found no byte, as a stream's state turns bad at its end.
    bool good() const { return !endSeen_; }
    // A take found no byte because of a read error (not merely the end of the input).
    bool failed() const { return endSeen_ && failed_; }

  private:
    bool readMore();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // not zeroed: only bytes read are ever used
    std::size_t bufferSize_ = 0;
    std::string_view memory_;
    std::size_t failAfter_ = SIZE_MAX;
    const char* keep_ = nullptr;
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    bool atEnd_ = false;
    bool failed_ = false;
    bool endSeen_ = false;
};

// Resets the record's flags, field values, option slots and message, as a record begins.
void beginRecord(CheckContext& context, RunState& state);
// Reads one record into state.recordFields and state.currentLine.
bool readRecord(CheckContext& context, InputSource& input, RunState& state);
bool validateFields(CheckContext& context, RunState& state);
bool splitOptions(CheckContext& context, RunState& state);

void reportRecordError(CheckContext& context, RunState& state);
void reportFieldError(CheckContext& context, RunState& state);
void reportWarning(CheckContext& context, RunState& state, bool printLine);
void printWarningPreamble(CheckContext& context, RunState& state);
// The warning protocol shared by the validator and the options splitter, for a warning whose
// text is already in context.message.
void giveWarning(CheckContext& context, RunState& state, bool& onceFlag);

// A side file that is created only at its first write. It is written under a temporary name
// beside it and renamed into place by finish(), so a side file is whole or absent.
class LazyOutputFile {
  public:
    explicit LazyOutputFile(std::string fileName);
    ~LazyOutputFile();
    LazyOutputFile(const LazyOutputFile&) = delete;
    LazyOutputFile& operator=(const LazyOutputFile&) = delete;

    void write(std::string_view text);
    // Closes the file and renames it into place; false when its open, a write, the close or
    // the rename failed.
    bool finish();
    bool opened() const { return opened_; }
    const std::string& fileName() const { return fileName_; }

  private:
    void discard();

    std::string fileName_;
    std::string tempName_;
    std::FILE* output_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    bool opened_ = false;
    bool failed_ = false;
};

// True when trimLeft and then trimRight would leave the text empty.
bool isBlankAfterTrim(std::string_view text);
// The bytes that trimLeft and trimRight remove.
inline bool isLeadingBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isTrailingBlank(char c) { return c == ' ' || c == '\0'; }

// What trimLeft then trimRight would leave of the text. Inline: it runs for every field.
inline std::string_view trimmedView(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && isLeadingBlank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isTrailingBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// What stripQuotes would leave of the text.
inline std::string_view unquotedView(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    return trimmedView(text.substr(1, text.size() - 2));
}

}  // namespace kavro
