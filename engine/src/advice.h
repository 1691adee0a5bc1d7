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
    // Its size tells the duplicate sets how large they will grow.
    void readBackFrom(const std::filesystem::path& input, std::uint64_t inputSize);
    // Starts loading what consider() will look up for the record, once its fields are trimmed:
    // the duplicate sets outgrow the caches, and the rest of the record's judging hides the wait.
    void prepare(const RecordState& record);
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

    void adviseOnVin(std::string_view vin, std::string_view year, const RecordState& record);
    // A record's values in the duplicate sets, and their fingerprints.
    struct Lookup {
        std::string_view value;
        std::uint32_t fingerprint = 0;
    };
    Lookup lookupOf(const RecordState& record, std::optional<std::size_t> field,
                    std::uint32_t prepared) const;
    void adviseOnDuplicate(DuplicateSet& set, std::size_t field, FindingKind kind,
                           const Lookup& lookup, const RecordState& record);
    void sizeTheSets(std::uint64_t offset);
    void notePlace(const RecordState& record);
    std::optional<EarlierValue> readBack(std::uint64_t record, std::size_t field);
    struct ReadBack {
        std::optional<EarlierValue> value;
        bool cut = false;
    };
    ReadBack readBackWithin(const ReadBackPoint& point, std::uint64_t end, std::uint64_t record,
                            std::size_t field, bool partial);
    std::string_view bytesBetween(std::uint64_t from, std::uint64_t to);
    void give(FindingKind kind, std::size_t field, std::string_view value,
              const std::string& message, const RecordState& record);

    CheckObserver& observer_;
    const AdviceFields& roles_;
    std::filesystem::path input_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> reread_{nullptr, std::fclose};
    bool canReadBack_ = false;
    std::uint64_t inputSize_ = 0;
    struct Prepared {
        std::int64_t record = -1;
        std::uint32_t vin = 0;
        std::uint32_t stockNumber = 0;
    };
    Prepared prepared_;
    DuplicateSet vins_;
    DuplicateSet stockNumbers_;
    std::vector<ReadBackPoint> points_;
    std::uint64_t accepted_ = 0;  // records considered so far
    std::uint64_t lastOffsetEnd_ = 0;
    std::uint64_t currentOffset_ = 0;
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
