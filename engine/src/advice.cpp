#include "advice.h"

#include <algorithm>

#include "input_source.h"
#include "kavro/system_files.h"
#include "record_findings.h"
#include "record_step.h"
#include "text.h"
#include "vin_advice.h"

namespace kavro {

namespace {

constexpr std::uint64_t pointEvery = 4;
// A read-back point also follows a run of bytes at least this long since the last accepted
// record, so that what is read back stays short however many records were rejected.
constexpr std::uint64_t farApart = 64 * 1024;
// The duplicate sets are sized after this many accepted records, for at most mostExpected.
constexpr std::uint64_t sizingSample = 1024;
constexpr std::uint64_t mostExpected = std::uint64_t(1) << 20;

std::optional<std::size_t> fieldWithRole(FieldRole role) {
    for (std::size_t i = 0; i < fieldCatalogue.size(); ++i) {
        if (fieldCatalogue[i].role == role) return i;
    }
    return std::nullopt;
}

std::string_view fieldOr(const std::array<std::string_view, fieldCount>& fields,
                         std::optional<std::size_t> index) {
    return index ? fields[*index] : std::string_view();
}

std::string duplicateMessage(FindingKind kind, std::string_view value, std::uint64_t line) {
    const char* what = kind == FindingKind::DuplicateVin ? "The VIN " : "The stock number ";
    return what + quotedText(value) + " is also in the record on line " + std::to_string(line) +
           ".";
}

}  // namespace

const AdviceFields& adviceFields() {
    static const AdviceFields fields{fieldWithRole(FieldRole::Vin),
                                     fieldWithRole(FieldRole::ModelYear),
                                     fieldWithRole(FieldRole::StockNumber)};
    return fields;
}

RecordAdvice::RecordAdvice(CheckObserver& observer) : observer_(observer), roles_(adviceFields()) {}
RecordAdvice::~RecordAdvice() = default;

void RecordAdvice::readBackFrom(const std::filesystem::path& input, std::uint64_t inputSize) {
    input_ = input;
    inputSize_ = inputSize;
    canReadBack_ = true;
}

void RecordAdvice::prepare(const RecordState& record) {
    if (!canReadBack_) return;
    prepared_.record = record.recordNumber;
    if (roles_.vin) {
        prepared_.vin = DuplicateSet::fingerprintOf(record.recordFields[*roles_.vin]);
        vins_.prefetch(prepared_.vin);
    }
    if (roles_.stockNumber) {
        prepared_.stockNumber =
            DuplicateSet::fingerprintOf(record.recordFields[*roles_.stockNumber]);
        stockNumbers_.prefetch(prepared_.stockNumber);
    }
}

RecordAdvice::Lookup RecordAdvice::lookupOf(const RecordState& record,
                                            std::optional<std::size_t> field,
                                            std::uint32_t prepared) const {
    const std::string_view value = record.recordFields[*field];
    const bool isPrepared = prepared_.record == record.recordNumber;
    return {value, isPrepared ? prepared : DuplicateSet::fingerprintOf(value)};
}

// The input's bytes from `from` to `to`, or fewer where it has changed meanwhile.
std::string_view RecordAdvice::bytesBetween(std::uint64_t from, std::uint64_t to) {
    if (!reread_) reread_.reset(files::openForReading(input_));
    if (!reread_ || !files::seekTo(reread_.get(), from)) return {};
    const auto size = std::size_t(to - from);
    if (size > bufferSize_) {
        buffer_.reset(new char[size]);  // not zeroed: the read fills what is used
        bufferSize_ = size;
    }
    return {buffer_.get(), std::fread(buffer_.get(), 1, size, reread_.get())};
}

void RecordAdvice::consider(const RecordState& record) {
    if (record.hasError) return;
    const std::array<std::string_view, fieldCount>& fields = record.recordFields;
    adviseOnVin(fieldOr(fields, roles_.vin), fieldOr(fields, roles_.modelYear), record);
    if (!canReadBack_) return;
    notePlace(record);
    if (roles_.vin) {
        adviseOnDuplicate(vins_, *roles_.vin, FindingKind::DuplicateVin,
                          lookupOf(record, roles_.vin, prepared_.vin), record);
    }
    if (roles_.stockNumber) {
        adviseOnDuplicate(stockNumbers_, *roles_.stockNumber, FindingKind::DuplicateStockNumber,
                          lookupOf(record, roles_.stockNumber, prepared_.stockNumber), record);
    }
}

void RecordAdvice::notePlace(const RecordState& record) {
    const std::uint64_t offset = record.recordOffset;
    currentOffset_ = offset;
    currentRecord_ = std::uint64_t(record.recordNumber);
    if (accepted_ % pointEvery == 0 || offset - lastOffsetEnd_ >= farApart) {
        points_.push_back({currentRecord_, std::uint64_t(record.firstLine), offset});
    }
    lastOffsetEnd_ = offset + record.recordLength;
    if (++accepted_ == sizingSample) sizeTheSets(lastOffsetEnd_);
}

// Once the first records have shown how many bytes an accepted record takes, the sets make room
// for the input's records at once, up to a bound that keeps a wrong guess cheap.
void RecordAdvice::sizeTheSets(std::uint64_t offset) {
    if (offset == 0 || inputSize_ <= offset) return;
    const std::uint64_t expected = std::min(inputSize_ / (offset / accepted_ + 1), mostExpected);
    vins_.expect(expected);
    stockNumbers_.expect(expected);
}

void RecordAdvice::adviseOnVin(std::string_view vin, std::string_view year,
                               const RecordState& record) {
    for (const vin::VinAdvice& advice : vin::adviseOnVin(vin, year)) {
        give(advice.kind, *roles_.vin, vin, advice.message, record);
    }
}

void RecordAdvice::adviseOnDuplicate(DuplicateSet& set, std::size_t field, FindingKind kind,
                                     const Lookup& lookup, const RecordState& record) {
    const std::string_view value = lookup.value;
    if (value.empty()) return;
    // A value repeated many times is read back once: the last one read is kept for each field.
    // Where the set finds the value, the last one read is the earlier record's.
    LastRead& last = field == roles_.vin ? lastVin_ : lastStockNumber_;
    const auto sameValue = [&](std::uint64_t record, std::string_view candidate) {
        if (last.record != record || !last.value) {
            last.record = record;
            last.value = readBack(record, field);
        }
        return last.value && last.value->value == candidate;
    };
    if (!set.findOrAdd(value, lookup.fingerprint, std::uint64_t(record.recordNumber), sameValue)) {
        return;
    }
    give(kind, field, value, duplicateMessage(kind, value, last.value->firstLine), record);
}

// Reads the records from the read-back point before the record again, as the check read them,
// and judges the record itself as the check judged it. First only as many bytes as the records
// up to it take on average, then, where it reaches past them, all up to the next point.
std::optional<EarlierValue> RecordAdvice::readBack(std::uint64_t record, std::size_t field) {
    const auto after = std::upper_bound(
        points_.begin(), points_.end(), record,
        [](std::uint64_t wanted, const ReadBackPoint& point) { return wanted < point.record; });
    if (after == points_.begin()) return std::nullopt;
    const ReadBackPoint& point = *(after - 1);
    const bool lastGroup = after == points_.end();
    const std::uint64_t end = lastGroup ? currentOffset_ : after->offset;
    if (end <= point.offset) return std::nullopt;
    const std::uint64_t records = (lastGroup ? currentRecord_ : after->record) - point.record;
    const std::uint64_t share = (end - point.offset) / std::max<std::uint64_t>(records, 1);
    const std::uint64_t guess = point.offset + share * (record - point.record + 1) + 4096;
    if (guess < end) {
        const ReadBack partial = readBackWithin(point, guess, record, field, true);
        if (!partial.cut) return partial.value;
    }
    return readBackWithin(point, end, record, field, false).value;
}

// Bytes that are `partial`, ending before the next point, are cut where the reader reaches their
// end before it has passed the record: it may have ended later. Up to the next point, the
// records end with the bytes.
RecordAdvice::ReadBack RecordAdvice::readBackWithin(const ReadBackPoint& point, std::uint64_t end,
                                                    std::uint64_t record, std::size_t field,
                                                    bool partial) {
    const std::string_view bytes = bytesBetween(point.offset, end);
    InputSource input(bytes);
    RecordState state;
    state.recordNumber = std::int64_t(point.record) - 1;
    state.lineNumber = std::int64_t(point.firstLine) - 1;
    // The record was accepted: a quoting error given once per check had been given by then.
    state.onceQuotingErrorGiven = true;
    while (input.good()) {
        const RecordRead read = readNextRecord(input, state);
        if (read == RecordRead::CutShort || std::uint64_t(state.recordNumber) > record) break;
        if (std::uint64_t(state.recordNumber) < record) continue;
        if (partial && input.offsetOf(input.cursor()) >= bytes.size()) return {std::nullopt, true};
        if (read == RecordRead::Blank) break;
        judgeReadRecord(state, read, false);
        if (state.hasError) break;
        return {
            EarlierValue{std::string(state.recordFields[field]), std::uint64_t(state.firstLine)},
            false};
    }
    return {std::nullopt, partial && !input.good()};
}

void RecordAdvice::give(FindingKind kind, std::size_t field, std::string_view value,
                        const std::string& message, const RecordState& record) {
    Finding finding = recordFinding(record, kind);  // the kinds table makes it advice
    finding.fieldNumber = int(field) + 1;
    finding.fieldName = fieldCatalogue[field].name;
    finding.value = value;
    finding.message = message;
    observer_.finding(finding);
}

namespace {

// A count's words, singular then plural, after the number.
struct CountWords {
    FindingKind kind;
    std::string_view one;
    std::string_view many;
};

constexpr CountWords countWords[] = {
    {FindingKind::VinLength, "VIN is not 17 characters long", "VINs are not 17 characters long"},
    {FindingKind::VinLetters, "VIN holds I, O, Q or a character other than digits and capitals",
     "VINs hold I, O, Q or a character other than digits and capitals"},
    {FindingKind::VinCheckDigit, "VIN fails its check digit", "VINs fail their check digit"},
    {FindingKind::VinModelYear, "VIN's year code differs from the Year field",
     "VINs' year codes differ from the Year field"},
    {FindingKind::VinSpreadsheetDamage, "VIN looks damaged by a spreadsheet",
     "VINs look damaged by a spreadsheet"},
    {FindingKind::DuplicateVin, "record repeats an earlier record's VIN",
     "records repeat an earlier record's VIN"},
    {FindingKind::DuplicateStockNumber, "record repeats an earlier record's StockNumber",
     "records repeat an earlier record's StockNumber"},
};

}  // namespace

std::string adviceCountText(FindingKind kind, std::uint64_t count) {
    std::string text = std::to_string(count) + " ";
    for (const CountWords& words : countWords) {
        if (words.kind == kind) return text += count == 1 ? words.one : words.many;
    }
    return text += count == 1 ? "finding" : "findings";
}

}  // namespace kavro
