// The advice on a check's accepted records: what the import takes but the sales channels that
// take its records are known to refuse. It is given to the observer as findings of severity
// Advice, after the record's own findings, and changes nothing else the check does.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicate_values.h"
#include "kavro/check.h"
#include "record_state.h"

namespace kavro {

// The catalogue's fields that the advice reads, as indexes into a record's fields.
struct AdviceFields {
    std::optional<std::size_t> vin;
    std::optional<std::size_t> modelYear;
    std::optional<std::size_t> stockNumber;
};
const AdviceFields& adviceFields();

// An earlier record's value, read back from the input, and the line where that record starts.
struct EarlierValue {
    std::string value;
    std::uint64_t firstLine = 0;
};

class RecordAdvice {
  public:
    explicit RecordAdvice(CheckObserver& observer);
    ~RecordAdvice();
    RecordAdvice(const RecordAdvice&) = delete;
    RecordAdvice& operator=(const RecordAdvice&) = delete;

    // The duplicate advice needs the earlier records' values, which it reads again from the
    // input: it is given only for an input that can be read again (a regular file).
    void readBackFrom(const std::filesystem::path& input);
    // A record as the check judged it (its fields trimmed, quotes removed): advice is given
    // on the records the check accepts, after their own findings.
    void consider(const RecordState& record);

  private:
    // Where the reader can start again: every 4th accepted record, and one after a long run
    // of rejected bytes, so that reading back one value reads few records.
    struct ReadBackPoint {
        std::uint64_t record = 0;
        std::uint64_t firstLine = 0;
        std::uint64_t offset = 0;
    };

    void adviseOnVin(std::string_view vin, std::string_view year, const Finding& place);
    void adviseOnDuplicate(DuplicateSet& set, std::size_t field, FindingKind kind,
                           std::string_view value, const Finding& place);
    void notePlace(const Finding& place);
    std::optional<EarlierValue> readBack(std::uint64_t record, std::size_t field);
    struct ReadBack {
        std::optional<EarlierValue> value;
        bool cut = false;
    };
    ReadBack readBackWithin(const ReadBackPoint& point, std::uint64_t end, std::uint64_t record,
                            std::size_t field, bool partial);
    std::string_view bytesBetween(std::uint64_t from, std::uint64_t to);
    void give(FindingKind kind, std::size_t field, std::string_view value,
              const std::string& message, const Finding& place);

    CheckObserver& observer_;
    std::filesystem::path input_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> reread_{nullptr, std::fclose};
    bool canReadBack_ = false;
    DuplicateSet vins_;
    DuplicateSet stockNumbers_;
    std::vector<ReadBackPoint> points_;
    std::uint64_t accepted_ = 0;  // records considered so far
    std::uint64_t lastOffsetEnd_ = 0;
    std::uint64_t currentOffset_ = 0;
    std::optional<EarlierValue> lastReadBack_;
    struct LastRead {
        std::uint64_t record = 0;
        std::optional<EarlierValue> value;
    };
    LastRead lastVin_;
    LastRead lastStockNumber_;
    std::unique_ptr<char[]> buffer_;  // the bytes read back
    std::size_t bufferSize_ = 0;
    std::uint64_t currentRecord_ = 0;
};

}  // namespace kavro
