/*
 * Keeps what a RejectsGatherer is given of each finding, up to its limit. The numbers are packed
 * into three 64-bit words held in memory. The three texts go to a temporary spill file, each as a
 * 32-bit length followed by its bytes. A TextReader reads the texts back in the order the rows
 * were kept, so a row's index and the place of its texts in the file match. After a failed spill
 * write nothing more is kept, but total() still counts every finding.
 */
#include "rejects_findings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "workbook/xml_text.h"

namespace kavro {

namespace fs = std::filesystem;

namespace {

// The first word: offset (48 bits), kind (6) and three flags; the second: record (40) and
// length (24); the third: line (40) and field number (16).
constexpr int kindShift = 48;
constexpr std::uint64_t hasOffset = std::uint64_t{1} << 54;
constexpr std::uint64_t hasRecord = std::uint64_t{1} << 55;
constexpr std::uint64_t hasLine = std::uint64_t{1} << 56;
constexpr std::uint64_t bits40 = (std::uint64_t{1} << 40) - 1;
constexpr std::uint64_t bits48 = (std::uint64_t{1} << 48) - 1;
constexpr std::uint32_t noText = 0xFFFFFFFF;

std::uint64_t kindIndex(FindingKind kind) { return static_cast<std::uint64_t>(kind); }

// Each number is clamped to its field's width, so one value can't spill into the next field. For
// example, offset 1000 with a kind of index 3 and a record gives first = 1000 | 3 << 48 |
// hasOffset | hasRecord. The flags tell a missing value apart from a stored 0.
RejectsGatherer::State::PackedRow packed(const Finding& finding) {
    std::uint64_t first = std::min(finding.offset.value_or(0), bits48) | kindIndex(finding.kind)
                                                                             << kindShift;
    if (finding.offset) first |= hasOffset;
    if (finding.record) first |= hasRecord;
    if (finding.line) first |= hasLine;
    const std::uint64_t length = std::min(finding.length.value_or(0), rejects::lengthLimit);
    const auto field = static_cast<std::uint64_t>(std::clamp(finding.fieldNumber, 0, 0xFFFF));
    return {first, std::min(finding.record.value_or(0), bits40) | length << 40,
            std::min(finding.line.value_or(0), bits40) | field << 40};
}

// A missing text is written as the length noText. A present but empty text is written as length 0,
// so the reader can tell the two apart.
void appendText(std::string& blob, const std::optional<std::string_view>& text) {
    const std::string fitted = text ? workbook::fitToCell(displayText(*text)) : std::string();
    const std::uint32_t length = text ? static_cast<std::uint32_t>(fitted.size()) : noText;
    char bytes[sizeof length];
    std::memcpy(bytes, &length, sizeof length);
    blob.append(bytes, sizeof bytes);
    blob.append(fitted);
}

// A file of its own in the folder, made here: never one that another program put there.
fs::path createSpill(const fs::path& folder, std::FILE*& file) {
    // The name joins the process id, a random number and a counter shared by all threads, so
    // concurrent gatherers pick different names.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            folder / ("kavro-rejects-" + std::to_string(files::processId()) + "-" +
                      std::to_string(random()) + "-" + std::to_string(counter++) + ".tmp");
        file = files::createNew(candidate);
        if (file != nullptr) return candidate;
        std::error_code error;
        // A new name is tried only when the candidate already exists. symlink_status counts a
        // dangling link as existing too. Any other failure ends the search, and the caller sees a
        // null file and an empty path.
        if (!fs::exists(fs::symlink_status(candidate, error))) break;
    }
    return {};
}

// An empty folder means the system's temporary folder. If that can't be found, the current
// directory is used.
fs::path temporaryFolder(const fs::path& folder) {
    if (!folder.empty()) return folder;
    std::error_code error;
    const fs::path system = fs::temp_directory_path(error);
    return error ? fs::path(".") : system;
}

}  // namespace

// Reverses packed(): each value comes back only if its flag is set, and the kind is read from its
// 6 bits.
rejects::KeptFinding RejectsGatherer::State::at(std::size_t index) const {
    const PackedRow& row = rows[index];
    rejects::KeptFinding kept;
    kept.kind = static_cast<FindingKind>((row.offsetKindFlags >> kindShift) & 63);
    if (row.offsetKindFlags & hasOffset) kept.offset = row.offsetKindFlags & bits48;
    if (row.offsetKindFlags & hasRecord) kept.record = row.recordLength & bits40;
    if (row.offsetKindFlags & hasLine) kept.line = row.lineField & bits40;
    kept.length = row.recordLength >> 40;
    kept.fieldNumber = static_cast<int>(row.lineField >> 40);
    return kept;
}

RejectsGatherer::RejectsGatherer(const fs::path& folder, std::size_t limit)
    : state_(std::make_unique<State>()) {
    state_->limit = limit;
    state_->spillPath = createSpill(temporaryFolder(folder), state_->spill);
    // With no spill file, finding() only counts, and failure() says why.
    if (state_->spill == nullptr) {
        state_->failure =
            "no temporary file could be made for its findings: " + files::lastErrorText();
    }
}

RejectsGatherer::~RejectsGatherer() {
    if (state_->spill != nullptr) std::fclose(state_->spill);
    // The path stays set after a failed write closes the file, so the file is still removed here.
    if (!state_->spillPath.empty()) files::remove(state_->spillPath);
}

void RejectsGatherer::finding(const Finding& finding) {
    State& state = *state_;
    ++state.total;
    // A limit of 0 keeps nothing. Findings past the limit are counted but not stored.
    if (state.rows.size() >= state.limit || state.spill == nullptr) return;
    std::string blob;
    appendText(blob, finding.fieldName);
    appendText(blob, finding.value);
    appendText(blob, finding.message);
    // The texts are written before the row is pushed, so a failed write leaves the rows and the
    // spilled texts in step.
    if (std::fwrite(blob.data(), 1, blob.size(), state.spill) != blob.size()) {
        state.failure =
            "its findings could not be kept in a temporary file: " + files::lastErrorText();
        std::fclose(state.spill);
        state.spill = nullptr;
        return;
    }
    state.textBytes += blob.size();
    state.rows.push_back(packed(finding));
}

std::uint64_t RejectsGatherer::total() const { return state_->total; }
std::size_t RejectsGatherer::kept() const { return state_->rows.size(); }
const std::string& RejectsGatherer::failure() const { return state_->failure; }

namespace rejects {

TextReader::TextReader(const fs::path& spill) {
    file_ = files::openForReading(spill);
    failed_ = file_ == nullptr;
}

TextReader::~TextReader() {
    if (file_ != nullptr) std::fclose(file_);
}

bool TextReader::readText(std::string& text, bool& present) {
    std::uint32_t length = 0;
    // failed_ persists: after one short read, every later call returns false at once.
    if (failed_ || std::fread(&length, 1, sizeof length, file_) != sizeof length) {
        failed_ = true;
        return false;
    }
    present = length != noText;
    text.resize(present ? length : 0);
    if (!text.empty() && std::fread(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
    }
    return !failed_;
}

bool TextReader::next(FindingTexts& texts) {
    bool present = false;
    if (!readText(texts.fieldName, present)) return false;
    // The value is read into a local so that a missing value becomes nullopt. A missing field name
    // or message just becomes an empty string.
    std::string value;
    if (!readText(value, present)) return false;
    texts.value = present ? std::optional<std::string>(std::move(value)) : std::nullopt;
    return readText(texts.message, present);
}

bool TextReader::skip() {
    bool present = false;
    for (int text = 0; text < 3; ++text) {
        if (!readText(scratch_, present)) return false;
    }
    return true;
}

}  // namespace rejects

}  // namespace kavro
