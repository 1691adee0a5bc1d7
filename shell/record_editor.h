// The record editor without a toolkit: the records of one check opened one at a time as a form
// of their fields, each edit judged at once by the engine, the converter's fixes, Next and
// Previous through the rejected records, and Undo and Redo across every edit of the session.
// A face draws form() and hands over what the user types; the session's edits are what the
// corrected file is written from (corrected_file.h).
//
// A field is edited as its raw text: the bytes between its separators, blanks and quotes
// included, so that a value that lacks its quotes, or holds "" where the import reads \", can
// be seen and mended as the import will read it. An edited record is written as the form shows
// it: its fields joined by commas, then CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "field_fixes.h"
#include "finding_order.h"
#include "finding_store.h"
#include "kavro/check.h"
#include "kavro/judge_record.h"
#include "kavro/system_files.h"

namespace kavro::shell {

// The input as it was checked: a changed input is refused, for opening a record and for
// saving, since the findings' offsets would no longer point at their records.
struct CheckedInput {
    std::filesystem::path path;
    std::optional<files::FileVersion> version;  // at the start of the check
};

// One finding of the record being edited, as its latest judgement gives it.
struct FieldMark {
    Severity severity = Severity::Error;
    FindingKind kind = FindingKind::TextAfterQuote;
    std::string message;  // UTF-8, as the report words it
};

// One row of the form.
struct EditorField {
    int number = 0;    // from 1; past 31 for the surplus fields of a record with too many
    std::string name;  // the catalogue's name; empty past the 31st
    std::string rule;  // the catalogue's rule in words; empty past the 31st
    std::string text;  // the raw text as UTF-8, quotes included
    // The input's record has this field. A record with too few fields shows the missing ones
    // empty; once it is edited they are written empty.
    bool present = true;
    bool edited = false;  // the text differs from the input's
    std::vector<FieldMark> marks;
    std::vector<FieldFix> fixes;  // those that apply to the text
};

// What the form shows.
struct EditorForm {
    bool open = false;
    std::uint64_t record = 0;     // its number, as the report counts records
    std::uint64_t firstLine = 0;  // the physical line where it starts in the input
    std::string heading;          // "Record 12, line 14"
    std::string position;         // "Rejected record 3 of 40"; empty for one not rejected
    RecordEditState state = RecordEditState::Unedited;
    std::string verdict;  // "Rejected: 2 errors", "Passes", "Passes with 1 warning"
    // False for a record that cannot be edited (too long, or unreadable); `notice` says why.
    bool editable = true;
    // Why the record cannot be opened or edited, or what an edit could not keep; else empty.
    std::string notice;
    std::vector<FieldMark> recordMarks;  // the findings about the whole record
    std::vector<EditorField> fields;     // 31 rows, and the surplus ones after them
    // Where a face puts the focus when the record is opened: the field of the finding it was
    // opened from, or of the step that Undo or Redo showed it for; else the first field with the
    // record's gravest finding. 0 when none applies.
    int focusField = 0;
    // Counts the openings, so that a face moves the focus at each one (the open record opened
    // again from another of its findings too) and leaves it where it is through an edit's redraw.
    std::uint64_t opening = 0;
};

// One field's change, as the change list gives it: raw bytes in the record's own encoding.
struct FieldChange {
    int number = 0;
    std::string before;
    std::string after;
    bool operator==(const FieldChange& other) const {
        return number == other.number && before == other.before && after == other.after;
    }
};

// A record that the session changed, for writing the corrected file.
struct EditedRecord {
    std::uint64_t record = 0;
    std::uint64_t firstLine = 0;
    std::uint64_t offset = 0;  // of the input's record, and its length with its line end
    std::uint64_t length = 0;
    std::string bytes;  // the record as the import reads it, ended by CR LF
    std::vector<FieldChange> changes;
};

class RecordEditor {
  public:
    // A record longer than this (its line end included) is shown, but cannot be edited.
    static constexpr std::uint64_t editableLength = 64 * 1024;

    // The records of `findings`, the findings of a finished check of `input`. The store must
    // outlive the editor.
    RecordEditor(CheckedInput input, const FindingStore& findings);

    // ---- Commands. Each redraws the form; false where nothing was done. -----------------------
    // Opens the record of the finding at `storeIndex`; a finding about the whole file opens
    // nothing. A changed input opens nothing either, and the notice says so.
    bool openFinding(std::size_t storeIndex);
    // Through the records that the check rejected, in the input's order, from the one open (or
    // from the start); edited records stay among them, whether they pass now or not.
    bool openNextRejected();
    bool openPreviousRejected();
    void close();

    // The user changed field `number`'s text (UTF-8) of the open record; it is judged at once.
    // Changes to the same field one after another are one step for Undo until finishEdit().
    bool editField(int number, std::string_view text);
    // The user left the field: the next change starts a new step.
    void finishEdit();
    // Applies `fix` to field `number` of the open record, as one step.
    bool applyFix(int number, FieldFix fix);
    // Undoes or redoes the last step, opening its record if another one is open.
    bool undo();
    bool redo();

    // ---- State. ---------------------------------------------------------------------------------
    const EditorForm& form() const { return form_; }
    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    bool hasNextRejected() const;
    bool hasPreviousRejected() const;
    std::uint64_t rejectedRecords() const { return rejected_.size(); }
    // Records whose text differs from the input's now.
    std::uint64_t editedRecordCount() const;
    RecordEditState stateOf(std::uint64_t record) const;
    // Every record whose text differs from the input's, in the input's order.
    std::vector<EditedRecord> editedRecords() const;
    const CheckedInput& input() const { return input_; }
    // Whether the input is still as it was checked; `sentence`, where given, says so if not.
    bool inputUnchanged(std::string* sentence = nullptr) const;

    // The table's view of the edits.
    const RecordEditStates& editStates() const { return states_; }

  private:
    // Where a record of the check stands, from its findings.
    struct Place {
        std::uint64_t record = 0;
        std::uint64_t line = 0;  // its last line, as the findings give it
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::size_t firstFinding = 0;  // in the store
    };
    // A record opened at least once: its input text, the form's texts now and its latest
    // judgement.
    struct Session {
        Place place;
        std::uint64_t firstLine = 0;
        std::string bytes;  // as the input has it
        bool utf8 = true;   // else read as Windows-1252, and edits written so
        bool editable = true;
        bool replaced = false;  // the last edit had characters that Windows-1252 lacks
        std::string notice;
        std::vector<std::string> original;  // the input's raw fields
        std::vector<std::string> fields;    // the raw fields now
        RecordVerdict verdict;
        std::vector<std::pair<int, FieldMark>> marks;  // by field number, 0 for the record
        RecordEditState state = RecordEditState::Unedited;
    };
    // One step for Undo: the record's raw fields before and after it.
    struct Step {
        std::uint64_t record = 0;
        int number = 0;  // the field edited
        std::vector<std::string> before;
        std::vector<std::string> after;
        bool open = false;  // typing in the field goes on into this step
    };
    class States : public RecordEditStates {
      public:
        explicit States(const RecordEditor& editor) : editor_(editor) {}
        RecordEditState editStateOf(std::uint64_t record) const override {
            return editor_.stateOf(record);
        }

      private:
        const RecordEditor& editor_;
    };

    Place placeOf(std::size_t storeIndex) const;
    std::uint64_t rejectedRecordAt(std::size_t position) const;
    std::size_t firstRejectedFrom(std::uint64_t record) const;
    // `field`: the one to focus, 0 for the record's gravest finding.
    bool openPlace(const Place& place, int field);
    Session readSession(const Place& place) const;
    Session* openSession();
    void record(Step step);
    bool showRecordOf(const Step& step);
    void setFields(const std::vector<std::string>& fields);
    void judge(Session& session);
    void composeForm();
    void composeRows(const Session& session);

    static int rowCount(const Session& session);
    static bool edited(const Session& session);
    static std::string joined(const std::vector<std::string>& fields);
    static std::string recordBytes(const Session& session);
    static std::string textOf(const Session& session, std::string_view raw);
    static std::string rawOf(const Session& session, std::string_view text, bool& replaced);

    CheckedInput input_;
    const FindingStore& findings_;
    std::uint64_t firstRecord_ = 1;  // the first that is not blank, tested for a header row
    // The store's index of each rejected record's first finding, in the input's order: 4
    // bytes a record, since a file of millions of short records may reject them all.
    std::vector<std::uint32_t> rejected_;
    std::map<std::uint64_t, Session> sessions_;
    std::optional<std::uint64_t> openRecord_;
    int openedField_ = 0;  // the focus asked for at the last opening
    std::uint64_t openings_ = 0;
    std::vector<Step> steps_;
    std::size_t done_ = 0;  // steps_[0..done_) are done, the rest undone
    EditorForm form_;
    States states_{*this};
};

}  // namespace kavro::shell
