// Finds the fields of one record of ordinary CSV, in bytes that may arrive block by block.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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

    bool quoted() const { return quote != noQuote; }
};

enum class LineEnd { CrLf, Lf, Cr, None };

// Reads a record as a spreadsheet program writes it: a value whose first byte other than a
// space is a quote is quoted, and runs to a quote followed by nothing but spaces before a
// separator or line end; any other quote is text, the two of "" being one. In the Backslash
// style a quote after a backslash is text instead and any other quote closes the value, as
// the import reads it.
class RecordScanner {
  public:
    enum class Result { Record, NeedMore };

    RecordScanner(char separator, QuoteStyle style);

    // `bytes` begins at the record's first byte and holds every byte at hand; `atEnd` says
    // that no more follow. After NeedMore, call again with the same bytes and more after
    // them: the scan goes on where it stopped.
    Result scan(std::string_view bytes, bool atEnd);
    // Prepares for the record after the one found.
    void reset();

    const std::vector<FieldBytes>& fields() const { return fields_; }
    std::size_t length() const { return length_; }  // its line end included
    LineEnd lineEnd() const { return lineEnd_; }

  private:
    enum class State { FieldStart, Unquoted, Quoted, AfterValue };
    enum class Step { Continue, NeedMore, Done };

    Step fieldStart();
    Step unquoted();
    Step quotedDoubled();
    Step quotedBackslash();
    Step closeAt(std::size_t quote);
    Step afterValue();
    Step endRecord(std::size_t at, LineEnd lineEnd, std::size_t lineEndSize);
    Step endAtInputEnd();
    Step endUnclosed();
    void startField(std::size_t at);

    char separator_;
    QuoteStyle style_;
    bool special_[256] = {};  // the separator, CR and LF
    std::string_view bytes_;
    bool atEnd_ = false;
    State state_ = State::FieldStart;
    std::size_t at_ = 0;
    FieldBytes field_;
    std::vector<FieldBytes> fields_;
    std::size_t length_ = 0;
    LineEnd lineEnd_ = LineEnd::None;
};

}  // namespace kavro::conversion
