// A seeded generator of realistic vehicle-inventory records, shared by the file generator and
// the micro-benchmarks. The same seed and fault rate always give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace kavro::bench {

// What is wrong with a generated record. Every faulty record carries exactly one fault.
enum class Fault {
    None,
    MissingField,    // 30 fields
    ExtraField,      // 32 fields
    TextAfterQuote,  // a word after the closing quote of ExteriorColor
    DoubledQuote,    // a quote inside AdNotes written as "" instead of \"
    OverlongVin,     // 30 characters where 25 are allowed
    OverlongTrim,    // more than 255 characters
    LettersInMiles,
    NegativePrice,  // SalePrice below zero
    EmptyRequired,  // one required field left empty
};
inline constexpr std::size_t faultKindCount = 10;  // including Fault::None

std::string_view faultName(Fault fault);

using FaultCounts = std::array<std::uint64_t, faultKindCount>;

// How a record's VIN and stock number are made.
enum class Identities {
    Valid,   // a VIN with its check digit and the Year's code, a stock number of its own
    Random,  // random characters and numbers, as the stored spreadsheet fixtures were made
};

class InventoryGenerator {
  public:
    static constexpr std::size_t fieldsPerRecord = 31;

    // faultRate is the probability, from 0 to 1, that a record is faulty.
    InventoryGenerator(std::uint64_t seed, double faultRate,
                       Identities identities = Identities::Valid);

    // Appends one record with its CR LF line end to `out` and returns its fault.
    Fault appendRecord(std::string& out);
    // The same record as a spreadsheet program saves it with `separator` (ordinary_csv.h),
    // with LF line ends; the same seed gives the same records in either form.
    Fault appendOrdinaryRecord(std::string& out, char separator);
    // The bytes that appendRecord gave or would have given for the last record.
    std::size_t importRecordSize() const;

    const FaultCounts& faultCounts() const { return faultCounts_; }
    std::uint64_t records() const { return records_; }

  private:
    std::size_t pick(std::size_t count);
    std::size_t between(std::size_t low, std::size_t high);
    bool chance(double probability);
    template <std::size_t N>
    std::string_view pickFrom(const std::array<std::string_view, N>& choices) {
        return choices[pick(N)];
    }

    void fillFields();
    void fillIdentity();
    void fillDescription();
    void fillPrices();
    void fillBookValue();
    void fillReserved();
    void appendVin(std::string& out, std::size_t length);
    void appendAdNotes(std::string& out);
    void appendAdWord(std::string& out, bool capitalise);
    void appendOptions(std::string& out);
    void appendImages(std::string& out);
    void appendPrice(std::string& out, std::uint64_t low, std::uint64_t high);
    std::string& startQuoted(std::size_t index);
    void setQuoted(std::size_t index, std::string_view text);
    void setNumber(std::size_t index, std::uint64_t value);

    Fault chooseFault();
    void applyFault(Fault fault);
    void insertDoubledQuote(std::string& notes);
    void emptyRequiredField();
    Fault nextRecord();
    // Writes the fields, with the missing or extra field of a fault, through `writeField`.
    template <typename WriteField>
    void writeFields(std::string& out, char separator, WriteField writeField) const;

    std::mt19937_64 random_;
    double faultRate_;
    Identities identities_;
    std::array<std::string, fieldsPerRecord> fields_;
    bool missingField_ = false;
    std::size_t missingIndex_ = 0;
    bool extraField_ = false;
    std::size_t extraIndex_ = 0;
    FaultCounts faultCounts_{};
    std::uint64_t records_ = 0;
};

struct GeneratedInventory {
    std::string bytes;
    std::uint64_t records = 0;
    FaultCounts faultCounts{};
};

// Generates whole records until at least `size` bytes are there.
GeneratedInventory generateInventory(std::uint64_t seed, double faultRate, std::size_t size);

}  // namespace kavro::bench
