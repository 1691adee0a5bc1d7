// The corrected file that the record editor's edits make: the input copied byte for byte except
// for the edited records, each written as the import reads it; and beside it the list of the
// changes made, for whoever keeps the feed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "record_editor.h"

namespace kavro::shell {

// NAME.fixed.csv beside NAME.EXT, as the save dialog proposes it.
std::filesystem::path correctedPathFor(const std::filesystem::path& input);
// The change list that goes with a corrected file: NAME.fixed.changes.csv beside
// NAME.fixed.csv (NAME.changes.csv beside any NAME.EXT).
std::filesystem::path changesPathFor(const std::filesystem::path& corrected);

enum class SaveOutcome {
    Saved,
    SameAsInput,   // the corrected file or its change list would be the input: refused
    InputChanged,  // the input is no longer as it was checked: refused
    Failed,        // a file could not be written or put in place; neither is
};

struct CorrectedSave {
    SaveOutcome outcome = SaveOutcome::Saved;
    // For anything but Saved: one sentence for the user that says what happened and why.
    std::string sentence;
    std::filesystem::path changes;   // where the change list went
    std::uint64_t bytesWritten = 0;  // of the corrected file
};

// Writes `target` from `input` and `edits` (in the input's order, as
// RecordEditor::editedRecords gives them), and its change list at changesPathFor(target): CSV
// of record, line, field, before and after, in UTF-8 with a byte-order mark and CR LF line
// ends, a cell that a spreadsheet would take for a formula (= + - @ first) after a '. Both are
// written under temporary names and put in place once both are whole, the corrected file
// first: a failure before that touches neither target, and a change list that cannot be put in
// place after it is named in the sentence. The input is never written: a target that is the input
// under any name is refused, and so is an input that changed since its check.
CorrectedSave saveCorrectedFile(const CheckedInput& input, const std::vector<EditedRecord>& edits,
                                const std::filesystem::path& target);

}  // namespace kavro::shell
