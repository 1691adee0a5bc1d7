/*
 * Packs each finding into three 64-bit words and writes its texts to the spill file as one
 * length-prefixed blob, numbered by where that blob starts. add() counts every finding but keeps
 * rows only up to rowLimit, and textNumber() reuses the number of an identical recent blob.
 * finish() drops the writing state and opens the spill file for reading. After that, row() unpacks
 * the words and texts() reads one blob back, so no row may be read before finish().
 */
#include "finding_store.h"

#include <algorithm>
#include <cstring>

namespace kavro::shell {

namespace {

// The packed row: offset (48 bits), kind (6), field number (5) and three flags in the first
// word; record (40) and length (24) in the second; line (40) and text number (24) in the third.
constexpr int kindShift = 48;
// The field number sits at bits 54 to 58 and the presence flags at 59 to 61; a flag tells an
// absent value from a stored 0.
constexpr int fieldShift = 54;
constexpr std::uint64_t hasOffset = std::uint64_t{1} << 59;
constexpr std::uint64_t hasRecord = std::uint64_t{1} << 60;
constexpr std::uint64_t hasLine = std::uint64_t{1} << 61;
constexpr std::uint64_t bits40 = (std::uint64_t{1} << 40) - 1;
constexpr std::uint64_t bits48 = (std::uint64_t{1} << 48) - 1;

// Texts up to this size are looked up among recent ones; the dictionary of them is emptied
// when it reaches its limit, so that it stays within a few MiB.
constexpr std::size_t recentTextSize = 512;
constexpr std::size_t recentTextLimit = 8192;

// Written as a value length, this marks a finding without a value; no real length reaches it,
// since values are cut to valueLimit.
constexpr std::uint32_t noValue = 0xFFFFFFFF;

void appendLength(std::string& blob, std::uint32_t length) {
    char bytes[4];
    std::memcpy(bytes, &length, sizeof length);
    blob.append(bytes, sizeof bytes);
}

std::uint32_t takeLength(const std::string& blob, std::size_t& at) {
    std::uint32_t length = 0;
    // Too few bytes left gives length 0 and leaves `at` where it was.
    if (at + sizeof length > blob.size()) return 0;
    std::memcpy(&length, blob.data() + at, sizeof length);
    at += sizeof length;
    return length;
}

std::string takeText(const std::string& blob, std::size_t& at, std::uint32_t length) {
    const std::size_t size = std::min<std::size_t>(length, blob.size() - at);
    std::string text = blob.substr(at, size);
    at += size;
    return text;
}

}  // namespace

FindingStore::FindingStore(const std::filesystem::path& folder)
    : spillFile_(folder, "kavro-findings-") {
    // The leading 0 lets spill() number the first text 0: after it textStarts_ is {0, n} and size
    // minus 2 is 0.
    textStarts_.push_back(0);
}

void FindingStore::add(const Finding& finding) {
    // The total and per-kind counts include findings past rowLimit, though no row holds them.
    ++total_;
    ++kindCounts_[kindIndex(finding.kind)];
    if (rows_.size() >= rowLimit) return;
    const std::uint64_t text = textNumber(finding);
    // Offsets, records and lines beyond their bit widths are clamped to the largest value the
    // field holds.
    std::uint64_t first = std::min(finding.offset.value_or(0), bits48) |
                          static_cast<std::uint64_t>(kindIndex(finding.kind)) << kindShift |
                          static_cast<std::uint64_t>(finding.fieldNumber & 31) << fieldShift;
    if (finding.offset) first |= hasOffset;
    if (finding.record) first |= hasRecord;
    if (finding.line) first |= hasLine;
    const std::uint64_t length = std::min(finding.length.value_or(0), lengthLimit);
    rows_.push_back({first, std::min(finding.record.value_or(0), bits40) | length << 40,
                     std::min(finding.line.value_or(0), bits40) | text << 40});
}

std::uint32_t FindingStore::textNumber(const Finding& finding) {
    // Blob layout: a 4-byte name length and the name, then a 4-byte value length, at most
    // valueLimit value bytes and one byte that is 1 when the value was cut, or noValue alone; the
    // message runs to the blob's end without a length.
    blob_.clear();
    appendLength(blob_, static_cast<std::uint32_t>(finding.fieldName.size()));
    blob_.append(finding.fieldName);
    if (finding.value) {
        const std::string_view value = finding.value->substr(0, valueLimit);
        appendLength(blob_, static_cast<std::uint32_t>(value.size()));
        blob_.append(value);
        blob_ += static_cast<char>(finding.value->size() > valueLimit);
    } else {
        appendLength(blob_, noValue);
    }
    blob_.append(finding.message);
    // Larger blobs are spilled each time without a lookup, so the dictionary holds at most 8192
    // keys of at most 512 bytes each, about 4 MiB.
    if (blob_.size() > recentTextSize) return spill(blob_);
    const auto known = recentTexts_.find(blob_);
    if (known != recentTexts_.end()) return known->second;
    // Emptying the whole dictionary at its limit keeps it bounded; a text seen before the clear is
    // spilled again under a new number.
    if (recentTexts_.size() >= recentTextLimit) recentTexts_.clear();
    const std::uint32_t number = spill(blob_);
    recentTexts_.emplace(blob_, number);
    return number;
}

std::uint32_t FindingStore::spill(const std::string& blob) {
    spillFile_.out().write(blob.data(), static_cast<std::streamsize>(blob.size()));
    spilled_ += blob.size();
    textStarts_.push_back(spilled_);
    return static_cast<std::uint32_t>(textStarts_.size() - 2);
}

void FindingStore::finish() {
    // Assigning empty objects frees the dictionary and the buffer, which clear() alone may keep
    // allocated.
    recentTexts_ = {};
    blob_ = {};
    spillFile_.closeForReading();
    spillReader_.open(spillFile_.path(), std::ios::binary);
}

FindingKind FindingStore::kindAt(std::size_t index) const {
    return static_cast<FindingKind>((rows_[index].offsetKindField >> kindShift) & 63);
}

FindingRow FindingStore::row(std::size_t index) const {
    const PackedRow& packed = rows_[index];
    FindingRow row;
    row.kind = kindAt(index);
    row.severity = severityOf(row.kind);
    row.fieldNumber = static_cast<int>((packed.offsetKindField >> fieldShift) & 31);
    if (packed.offsetKindField & hasOffset) row.offset = packed.offsetKindField & bits48;
    if (packed.offsetKindField & hasRecord) row.record = packed.recordLength & bits40;
    if (packed.offsetKindField & hasLine) row.line = packed.lineText & bits40;
    row.length = packed.recordLength >> 40;
    return row;
}

FindingTexts FindingStore::texts(std::size_t index) const {
    const std::size_t number = static_cast<std::size_t>(rows_[index].lineText >> 40);
    const std::uint64_t start = textStarts_[number];
    std::string blob(static_cast<std::size_t>(textStarts_[number + 1] - start), '\0');
    // clear() resets an eof or fail state left by an earlier read, which would otherwise make
    // seekg and read do nothing.
    spillReader_.clear();
    spillReader_.seekg(static_cast<std::streamoff>(start));
    spillReader_.read(blob.data(), static_cast<std::streamsize>(blob.size()));
    // If the file yields fewer bytes than the span, the blob is cut to what was read, and the
    // parsing below clamps to it.
    blob.resize(static_cast<std::size_t>(std::max<std::streamsize>(spillReader_.gcount(), 0)));

    FindingTexts texts;
    std::size_t at = 0;
    texts.fieldName = takeText(blob, at, takeLength(blob, at));
    const std::uint32_t valueLength = takeLength(blob, at);
    if (valueLength != noValue) {
        texts.value = takeText(blob, at, valueLength);
        texts.valueCut = at < blob.size() && blob[at] != 0;
        // This steps over the cut byte; `at` may then pass the blob's end, which the min below
        // allows for.
        ++at;
    }
    texts.message = blob.substr(std::min(at, blob.size()));
    return texts;
}

}  // namespace kavro::shell
