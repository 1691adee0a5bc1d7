/*
 * Saves a corrected copy of a checked input, together with a CSV list of its field changes. The
 * input is copied block by block, and each edited record's bytes take the place of the range
 * [offset, offset + length). Both files are written through WholeFile and committed only after the
 * input is confirmed to match the version that was checked. Refusals and failures come back as a
 * SaveOutcome with a sentence for the window.
 */
#include "corrected_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "findings_table.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "wording.h"

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

// Unedited bytes go across in blocks of this size: large enough that the copy runs at the
// disk's pace, small enough to stay far from the window's memory limit.
constexpr std::size_t copyBlock = std::size_t{8} << 20;
// The UTF-8 byte order mark, written at the head of the change list.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool sameFile(const fs::path& a, const fs::path& b) {
    // An error, such as a target that does not exist yet, counts as not the same file.
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Copies the input's bytes from where it stands up to `end` (or its end), block by block.
class BlockCopier {
  public:
    BlockCopier(std::FILE* input, files::WholeFile& out) : input_(input), out_(out) {}

    // Reads at most copyBlock bytes at a time. Running out of input succeeds only when copying to
    // noEnd. Example: with position_ 0 and end 20 MiB, it reads 8, 8, then 4 MiB.
    bool copyUpTo(std::uint64_t end) {
        while (position_ < end) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(copyBlock, end - position_));
            const std::size_t got = std::fread(buffer_.data(), 1, want, input_);
            if (got == 0) return std::feof(input_) != 0 && end == noEnd;
            position_ += got;
            copied_ += got;
            if (!out_.write(std::string_view(buffer_.data(), got))) return false;
        }
        return true;
    }
    bool skipTo(std::uint64_t offset) {
        // Moves past the replaced record's old bytes; these never count in copied_.
        position_ = offset;
        return files::seekTo(input_, offset);
    }
    bool copyRest() { return copyUpTo(noEnd); }
    std::uint64_t copied() const { return copied_; }

  private:
    // Serves as "the input's end", so copyRest() runs to end-of-file.
    static constexpr std::uint64_t noEnd = ~std::uint64_t{0};
    std::FILE* input_;
    files::WholeFile& out_;
    std::vector<char> buffer_ = std::vector<char>(copyBlock);
    std::uint64_t position_ = 0;
    std::uint64_t copied_ = 0;
};

// A cell that a spreadsheet would run as a formula.
bool formulaLike(std::string_view text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

// A formula-like cell starts with a ' instead, which a spreadsheet shows as text.
void appendCell(std::string& line, std::string_view cell) {
    // Example: "-5" becomes "'-5". A comma goes before every cell except the first of a row, since
    // each row ends in "\r\n".
    const std::string text = formulaLike(cell) ? "'" + std::string(cell) : std::string(cell);
    if (!line.empty() && line.back() != '\n') line += ',';
    appendCsvField(line, text);
}

std::string fieldLabel(int number) {
    // Numbers outside 1..fieldCount get "Field n", e.g. "Field 0".
    if (number >= 1 && number <= fieldCount) return fieldNameByNumber(std::uint64_t(number));
    return "Field " + std::to_string(number);
}

// Writes one row per changed field, so a record with three changes gives three rows.
std::string changeList(const std::vector<EditedRecord>& edits) {
    std::string text(byteOrderMark);
    text += "Record,Line,Field,Before,After\r\n";
    for (const EditedRecord& edit : edits) {
        for (const FieldChange& change : edit.changes) {
            appendCell(text, std::to_string(edit.record));
            appendCell(text, std::to_string(edit.firstLine));
            appendCell(text, fieldLabel(change.number));
            appendCell(text, displayText(change.before));
            appendCell(text, displayText(change.after));
            text += "\r\n";
        }
    }
    return text;
}

CorrectedSave refused(SaveOutcome outcome, std::string sentence) {
    CorrectedSave save;
    save.outcome = outcome;
    save.sentence = std::move(sentence);
    return save;
}

bool inputAsChecked(const CheckedInput& input) {
    // Without a recorded version the input counts as changed, so the save is refused.
    return input.version && files::versionOf(input.path) == input.version;
}

// The input with the edited records in their places; false with the cause in `reason`.
bool writeCorrected(const CheckedInput& input, const std::vector<EditedRecord>& edits,
                    files::WholeFile& out, std::uint64_t& bytesWritten, std::string& reason) {
    // openForReading fills `reason`. When create() fails instead, the reason comes from `out`
    // later.
    const InputFile file(files::openForReading(input.path, &reason));
    if (!file) return false;
    if (!out.create()) return false;
    BlockCopier copier(file.get(), out);
    std::uint64_t editedBytes = 0;
    bool copying = true;
    // Edits are applied in the given order, so their offsets must ascend without overlapping. For
    // each edit, the input is copied up to its offset, its bytes are written, and the old record
    // is skipped.
    for (const EditedRecord& edit : edits) {
        copying = copier.copyUpTo(edit.offset) && out.write(edit.bytes) &&
                  copier.skipTo(edit.offset + edit.length);
        if (!copying) break;
        editedBytes += edit.bytes.size();
    }
    if (copying && copier.copyRest()) {
        // Example: a 1000-byte input with one edit at offset 100, length 50 and 60 new bytes gives
        // 950 + 60 = 1010.
        bytesWritten = copier.copied() + editedBytes;
        return true;
    }
    // When the output has not failed, the fault lay in reading the input.
    if (!out.failed()) reason = "the input could not be read";
    return false;
}

}  // namespace

// Example: "dir/data.csv" becomes "dir/data.fixed.csv".
fs::path correctedPathFor(const fs::path& input) {
    fs::path corrected = input.parent_path() / input.stem();
    corrected += ".fixed.csv";
    return corrected;
}

fs::path changesPathFor(const fs::path& corrected) {
    // Example: "data.fixed.csv" has the stem "data.fixed", which gives "data.fixed.changes.csv".
    fs::path changes = corrected.parent_path() / corrected.stem();
    changes += ".changes.csv";
    return changes;
}

CorrectedSave saveCorrectedFile(const CheckedInput& input, const std::vector<EditedRecord>& edits,
                                const fs::path& target) {
    const fs::path changesPath = changesPathFor(target);
    // Refuses when either written file is the input itself, which the copy reads from.
    for (const fs::path& written : {target, changesPath}) {
        if (sameFile(input.path, written)) {
            return refused(SaveOutcome::SameAsInput, wording::correctedIsInput(written));
        }
    }
    // Checked before anything is written, and again after, since the input could change during the
    // copy.
    if (!inputAsChecked(input)) {
        return refused(SaveOutcome::InputChanged, wording::inputChangedSinceCheck(input.path));
    }
    files::WholeFile corrected(target);
    files::WholeFile changes(changesPath);
    std::string reason;
    std::uint64_t bytesWritten = 0;
    const bool written = writeCorrected(input, edits, corrected, bytesWritten, reason) &&
                         changes.create() && changes.write(changeList(edits));
    // The input may have changed while it was read: what was copied is then no longer it.
    if (written && !inputAsChecked(input)) {
        return refused(SaveOutcome::InputChanged, wording::inputChangedSinceCheck(input.path));
    }
    if (written && corrected.commit() && changes.commit()) {
        CorrectedSave save;
        save.changes = changesPath;
        save.bytesWritten = bytesWritten;
        return save;
    }
    // Prefers the change list's failure over the corrected file's. When neither file failed,
    // `reason` keeps what writeCorrected set.
    const files::WholeFile& failed = changes.failed() ? changes : corrected;
    if (failed.failed()) reason = failed.failure();
    return refused(SaveOutcome::Failed, wording::correctedNotSaved(failed.target(), reason));
}

}  // namespace kavro::shell
