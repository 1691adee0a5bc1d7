// Writes records in the import's format: commas between the fields, the catalogue's quoted
// fields quoted with \" for a quote inside, CR LF after each record.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "change_counts.h"
#include "damage_log.h"
#include "kavro/convert.h"
#include "output_buffer.h"
#include "record_scanner.h"

namespace kavro::conversion {

// The damage that a spreadsheet program did to the value of the field, if any.
std::optional<DamageKind> damageOfValue(const FieldSpec& field, std::string_view value);

class ImportWriter {
  public:
    // `padded`: the input's rows are padded with empty fields, which are left out past the
    // 31st.
    ImportWriter(OutputBuffer& out, char separator, QuoteStyle style, bool padded,
                 ChangeCounts& counts, DamageLog& damage);

    // Writes the record that the scanner found, with CR LF for whatever line end it had.
    // Returns false for a blank record, which is written as it stood, and for an empty row of
    // 31 fields or more, which is left out.
    bool writeRecord(std::string_view record, const RecordFields& found);
    // Leaves out the first field of every record that is not blank: an index column.
    void dropFirstField(bool drop) { dropFirstField_ = drop; }

  private:
    struct SlotRule {
        bool quoted = false;  // the catalogue quotes the field
        bool number = false;  // an integer or decimal field
        bool bit = false;
        bool vin = false;
        bool identifier = false;  // the VIN or the stock number
        bool inspected = false;   // its value is looked at for words, quotes or damage
        bool text = false;        // quoted and not inspected: most of a record's fields
    };

    bool writePlainText(std::size_t slot, std::string_view record, const FieldBytes& field,
                        bool afterComma);

    void writeField(std::size_t slot, std::string_view record, const FieldBytes& field);
    bool writeBooleanWord(std::size_t slot, std::string_view value);
    void noteDamage(const SlotRule& rule, std::size_t slot, std::string_view value);
    void writeQuotedInput(std::size_t slot, std::string_view record, const FieldBytes& field);
    void writeUnquotedInput(std::size_t slot, std::string_view value, const FieldBytes& field);
    void writeQuoted(std::size_t slot, std::string_view content, bool doubledPairs);
    void writeQuotedAsIs(std::size_t slot, std::string_view content);
    bool writeDecimalPoint(std::size_t slot, std::string_view value);
    void countLineEnd(LineEnd lineEnd);
    std::size_t fieldsToWrite(const RecordFields& found);

    OutputBuffer& out_;
    char separator_;
    QuoteStyle style_;
    bool semicolons_;
    bool padded_;
    bool dropFirstField_ = false;
    ChangeCounts& counts_;
    DamageLog& damage_;
    std::array<SlotRule, fieldSlots> rules_{};
};

}  // namespace kavro::conversion
