// Micro-benchmarks of the record reader and the field validator on generated inventory data,
// driven record by record the way the check run drives them, without the side files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "field_validator.h"
#include "input_source.h"
#include "inventory_generator.h"
#include "options_splitter.h"
#include "record_reader.h"
#include "text.h"

namespace {

using kavro::bench::GeneratedInventory;

constexpr std::size_t sampleSize = 8 << 20;
constexpr double faultySampleRate = 0.05;

enum class Sample { Clean, Faulty };

const GeneratedInventory& sample(Sample which) {
    if (which == Sample::Clean) {
        static const GeneratedInventory clean =
            kavro::bench::generateInventory(11, 0.0, sampleSize);
        return clean;
    }
    static const GeneratedInventory faulty =
        kavro::bench::generateInventory(12, faultySampleRate, sampleSize);
    return faulty;
}

// A record as the run hands it to the validator: read correctly and trimmed.
struct TrimmedRecord {
    std::array<std::string, kavro::fieldCount> fields;
    std::string line;
};

struct PassCounts {
    std::uint64_t wellFormed = 0;
    std::uint64_t rejected = 0;  // by the reader or the validator
    std::uint64_t warned = 0;    // accepted with warnings
};

void trimFields(kavro::RecordState& state) {
    for (std::string_view& field : state.recordFields) field = kavro::trimmedView(field);
}

void endRecord(kavro::RecordState& state) { state.currentLine = {}; }

void countValidation(const kavro::RecordState& state, bool valid, PassCounts& counts) {
    if (!valid) {
        ++counts.rejected;
    } else if (state.hasWarning) {
        ++counts.warned;
    }
}

// The input's last line end is followed by one more read that finds nothing, as in the run.
PassCounts readPass(const std::string& bytes, kavro::RecordState& state) {
    kavro::InputSource input(bytes);
    PassCounts counts;
    while (input.good()) {
        kavro::beginRecord(state);
        const bool wellFormed = kavro::readRecord(input, state);
        counts.wellFormed += wellFormed;
        // The read that finds the end of the input is not a record.
        counts.rejected += !wellFormed && input.good();
        state.currentLine = {};
    }
    return counts;
}

PassCounts checkPass(const std::string& bytes, kavro::RecordState& state) {
    kavro::InputSource input(bytes);
    PassCounts counts;
    while (input.good()) {
        kavro::beginRecord(state);
        const bool wellFormed = kavro::readRecord(input, state);
        trimFields(state);
        if (wellFormed) {
            ++counts.wellFormed;
            const bool valid = !kavro::validateFields(state);
            if (valid) kavro::splitOptions(state);
            countValidation(state, valid, counts);
        }
        endRecord(state);
    }
    return counts;
}

std::vector<TrimmedRecord> readWellFormedRecords(const std::string& bytes) {
    std::vector<TrimmedRecord> records;
    kavro::RecordState state;
    kavro::InputSource input(bytes);
    while (input.good()) {
        kavro::beginRecord(state);
        const bool wellFormed = kavro::readRecord(input, state);
        trimFields(state);
        if (wellFormed) {
            TrimmedRecord record;
            std::copy(state.recordFields.begin(), state.recordFields.end(), record.fields.begin());
            record.line = std::string(state.currentLine);
            records.push_back(std::move(record));
        }
        state.currentLine = {};
    }
    return records;
}

void restoreRecord(const TrimmedRecord& record, kavro::RecordState& state) {
    state.hasError = false;
    state.hasWarning = false;
    for (std::size_t i = 0; i < record.fields.size(); ++i) state.recordFields[i] = record.fields[i];
    state.currentLine = record.line;
}

PassCounts validatePass(const std::vector<TrimmedRecord>& records, kavro::RecordState& state,
                        bool validate) {
    PassCounts counts;
    for (const TrimmedRecord& record : records) {
        restoreRecord(record, state);
        if (validate) countValidation(state, !kavro::validateFields(state), counts);
        endRecord(state);
    }
    counts.wellFormed = records.size();
    return counts;
}

std::uint64_t lineBytes(const std::vector<TrimmedRecord>& records) {
    std::uint64_t bytes = 0;
    for (const TrimmedRecord& record : records) bytes += record.line.size();
    return bytes;
}

// A clean sample must come through whole and without remarks, or the figures would measure
// the error paths instead of the common case.
bool acceptable(Sample which, const PassCounts& counts, std::uint64_t records) {
    if (which == Sample::Faulty) return counts.rejected > 0 || counts.wellFormed < records;
    return counts.wellFormed == records && counts.rejected == 0 && counts.warned == 0;
}

void reportRates(benchmark::State& benchState, std::uint64_t bytes, const PassCounts& counts) {
    const auto passes = static_cast<std::int64_t>(benchState.iterations());
    benchState.SetBytesProcessed(passes * static_cast<std::int64_t>(bytes));
    benchState.SetItemsProcessed(passes * static_cast<std::int64_t>(counts.wellFormed));
    benchState.counters["rejected"] = static_cast<double>(counts.rejected);
    benchState.counters["warned"] = static_cast<double>(counts.warned);
}

using WholePass = PassCounts (*)(const std::string& bytes, kavro::RecordState& state);

// Times whole passes over the sample, once its verdicts are known to fit it.
void runWholePasses(benchmark::State& benchState, Sample which, WholePass pass, const char* what) {
    const GeneratedInventory& data = sample(which);
    kavro::RecordState state;
    const PassCounts counts = pass(data.bytes, state);
    if (!acceptable(which, counts, data.records)) {
        benchState.SkipWithError(
            (std::string("the ") + what + "'s verdicts do not fit the sample").c_str());
    }
    for (auto _ : benchState) benchmark::DoNotOptimize(pass(data.bytes, state));
    reportRates(benchState, data.bytes.size(), counts);
}

void BM_ReadRecord(benchmark::State& benchState, Sample which) {
    runWholePasses(benchState, which, readPass, "reader");
}

// The reader with each form of its searches, and by its state machine alone: what the forms
// gain, on the same sample.
void BM_ReadRecordBy(benchmark::State& benchState, Sample which, const char* form) {
    kavro::RecordState state;
    state.plainRecordShortcut = std::string_view(form) != "state machine";
    for (const kavro::ByteScanner* scanner : kavro::availableByteScanners()) {
        if (scanner->name == std::string_view(form)) state.scanner = scanner;
    }
    if (state.plainRecordShortcut && state.scanner->name != std::string_view(form)) {
        benchState.SkipWithError("this processor lacks the form");
        return;
    }
    const GeneratedInventory& data = sample(which);
    const PassCounts counts = readPass(data.bytes, state);
    for (auto _ : benchState) benchmark::DoNotOptimize(readPass(data.bytes, state));
    reportRates(benchState, data.bytes.size(), counts);
}

void runValidatePasses(benchmark::State& benchState, Sample which, bool validate) {
    const std::vector<TrimmedRecord> records = readWellFormedRecords(sample(which).bytes);
    kavro::RecordState state;
    const PassCounts counts = validatePass(records, state, true);
    if (!acceptable(which, counts, records.size())) {
        benchState.SkipWithError("the validator's verdicts do not fit the sample");
    }
    for (auto _ : benchState) benchmark::DoNotOptimize(validatePass(records, state, validate));
    reportRates(benchState, lineBytes(records), counts);
}

// Each record's fields are copied back in before it is validated, since the validator changes
// them in place; BM_RestoreRecord measures that copy alone, to be subtracted.
void BM_ValidateFields(benchmark::State& benchState, Sample which) {
    runValidatePasses(benchState, which, true);
}

void BM_RestoreRecord(benchmark::State& benchState, Sample which) {
    runValidatePasses(benchState, which, false);
}

// Reader, trimming, validator and options splitter together: the run's work per record
// without the report and the side files.
void BM_CheckRecords(benchmark::State& benchState, Sample which) {
    runWholePasses(benchState, which, checkPass, "check");
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadRecord, clean, Sample::Clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRecord, faulty, Sample::Faulty)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRecordBy, clean_state_machine, Sample::Clean, "state machine")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRecordBy, clean_plain, Sample::Clean, "plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRecordBy, clean_sse2, Sample::Clean, "sse2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadRecordBy, clean_avx2, Sample::Clean, "avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValidateFields, clean, Sample::Clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValidateFields, faulty, Sample::Faulty)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreRecord, clean, Sample::Clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckRecords, clean, Sample::Clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckRecords, faulty, Sample::Faulty)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
