// Finds the fields of one record of ordinary CSV, in bytes that may arrive block by block.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kavro/byte_classes.h"
#include "kavro/convert.h"

namespace kavro::conversion {

inline constexpr std::size_t noQuote = static_cast<std::size_t>(-1);

// Where one field lies, in offsets from the record's first byte.
struct FieldBytes {
    std::size_t begin = 0;  // the byte after the separator before it
    std::size_t end = 0;    // its separator or line end
    // A quoted value: its opening quote (after blanks at most) and its closing quote. An
    // unclosed quote runs to the end of the input, where `closing` then lies.
    std::size_t quote = noQuote;
    std::size_t closing = 0;
    bool closed = true;
    // Whether a quote stands in the value: inside the quotes of a quoted one. Of an unquoted
    // value also whether a comma does.
    bool holdsQuote = false;
    bool holdsComma = false;

    bool quoted() const { return quote != noQuote; }
};

enum class LineEnd { CrLf, Lf, Cr, None };

// What a scan found of one record: its first fields, at most RecordScanner::keptFieldLimit of
// them, and what is known of all of them.
struct RecordFields {
    const FieldBytes* kept = nullptr;
    std::size_t keptCount = 0;
    std::size_t fieldCount = 0;
    // Fields up to the last one that holds anything: quotes, or a byte between its separators.
    std::size_t filledFieldCount = 0;
    bool blank = false;  // every field unquoted and blank as the check's trimming sees it
    bool empty = false;  // every field blank so, or quoted around nothing but blanks
    LineEnd lineEnd = LineEnd::None;
};

// Reads a record as a spreadsheet program writes it: a value whose first byte other than a
// space is a quote is quoted, and runs to a quote followed by nothing but spaces before a
// separator or line end; any other quote is text, the two of "" being one. In the Backslash
// style a quote after a backslash is text instead and any other quote closes the value, as
// the import reads it.
class RecordScanner {
  public:
    enum class Result { Record, NeedMore };

    RecordScanner(char separator, QuoteStyle style);
    RecordScanner(const RecordScanner&) = delete;
    RecordScanner& operator=(const RecordScanner&) = delete;

    // `bytes` begins at the record's first byte and holds every byte at hand; `atEnd` says
    // that no more follow. After NeedMore, call again with the same bytes and more after
    // them: the scan goes on where it stopped.
    Result scan(std::string_view bytes, bool atEnd);
    // Prepares for the record after the one found.
    void reset();

    // Of the record found: its first fields, at most keptFieldLimit of them, and what is known
    // of all of them. A FieldWalk finds the others again, so that a record of millions of
    // fields takes no memory for each.
    const std::vector<FieldBytes>& keptFields() const { return fields_; }
    std::size_t fieldCount() const { return fieldCount_; }
    // Fields up to the last one that holds anything: quotes, or a byte between its separators.
    std::size_t filledFieldCount() const { return filledFieldCount_; }
    // Every field unquoted and blank as the check's trimming sees it.
    bool blank() const { return blank_; }
    // Every field blank so, or quoted around nothing but blanks.
    bool empty() const { return empty_; }
    RecordFields found() const {
        return {fields_.data(), fields_.size(), fieldCount_, filledFieldCount_,
                blank_,         empty_,         lineEnd_};
    }
    const FieldBytes& lastField() const {
        return fieldCount_ <= keptFieldLimit ? fields_.back() : lastField_;
    }
    std::size_t length() const { return length_; }  // its line end included
    LineEnd lineEnd() const { return lineEnd_; }

    static constexpr std::size_t keptFieldLimit = 256;

    // The field that begins at `begin` of the whole `record` that a scan found.
    FieldBytes fieldAt(std::string_view record, std::size_t begin);

  private:
    enum class State { FieldStart, Unquoted, Quoted, AfterValue };
    enum class Step { Continue, NeedMore, Done };

    Step fieldStart();
    Step unquoted();
    std::size_t nextStop(std::size_t from);
    void noteQuoteAndComma(bool quote, bool comma);
    void loadChunk(std::size_t at);
    Step quotedDoubled();
    Step quotedBackslash();
    Step closeAt(std::size_t quote);
    Step afterValue();
    Step endRecord(std::size_t at, LineEnd lineEnd, std::size_t lineEndSize);
    Step endAtInputEnd();
    Step endUnclosed();
    void startField(std::size_t at);
    [[gnu::always_inline]] void completeField();
    void noteEmptiness();

    char separator_;
    QuoteStyle style_;
    bool special_[256] = {};  // the separator, CR and LF
    // The masks of the 64 bytes of bytes_ from chunkBegin_, while chunkValid_: one
    // classification serves every value in them.
    DelimitedClassifier classify_;
    DelimitedMasks masks_;
    std::size_t chunkBegin_ = 0;
    bool chunkValid_ = false;
    std::string_view bytes_;
    bool atEnd_ = false;
    State state_ = State::FieldStart;
    std::size_t at_ = 0;
    FieldBytes* field_ = nullptr;  // the one being read: in fields_, or lastField_
    std::vector<FieldBytes> fields_;
    std::size_t fieldCount_ = 0;
    std::size_t filledFieldCount_ = 0;
    bool blank_ = true;
    bool empty_ = true;
    FieldBytes lastField_;   // past the kept ones, and in fieldAt()
    bool oneField_ = false;  // fieldAt(): the scan ends with the field
    std::size_t length_ = 0;
    LineEnd lineEnd_ = LineEnd::None;
};

// The length, its line end included, of the row of nothing but 30 separators or more that
// `bytes` begin with, or 0 when they begin otherwise or the row's end is not at hand. Such a row
// is a spreadsheet's formatted empty row, which the scanner would find empty too: this finds it
// without the work of a field each, since a file may hold millions of them.
std::size_t emptyRowLength(std::string_view bytes, char separator, bool atEnd);

// The fields of the record that a scanner found, in order: those it kept, then the others
// scanned again from the record's bytes.
class FieldWalk {
  public:
    FieldWalk(const RecordFields& found, std::string_view record, char separator, QuoteStyle style)
        : kept_(found.kept),
          keptCount_(found.keptCount),
          record_(record),
          separator_(separator),
          style_(style) {}

    const FieldBytes& next() {
        if (index_ < keptCount_) return kept_[index_++];
        if (!rescan_) rescan_.emplace(separator_, style_);
        const std::size_t begin = index_ == 0 ? 0 : previous().end + 1;
        current_ = rescan_->fieldAt(record_, begin);
        ++index_;
        return current_;
    }

  private:
    const FieldBytes& previous() const {
        return index_ == keptCount_ ? kept_[keptCount_ - 1] : current_;
    }

    const FieldBytes* kept_;
    std::size_t keptCount_;
    std::string_view record_;
    char separator_;
    QuoteStyle style_;
    std::size_t index_ = 0;
    FieldBytes current_;
    std::optional<RecordScanner> rescan_;
};

}  // namespace kavro::conversion
