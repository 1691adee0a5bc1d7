/*
 * Lets the user open the records that a check's findings point to, edit their fields and see each
 * edit judged again. The constructor lists the first finding of each record that has a located
 * error, and the rejected-record navigation binary-searches that list. Opening a record reads its
 * bytes once into a Session, kept per record number, and that session outlives closing. Each
 * change goes into the undo history in steps_ up to done_, judges the session again and rebuilds
 * form_. editedRecords and stateOf report on every session still held.
 */
#include "record_editor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "kavro/judge_record.h"
#include "kavro/record_fields.h"
#include "record_text.h"
#include "wording.h"

namespace kavro::shell {

namespace {

// Line breaks as the check counts them: CR LF, LF and CR alone each one.
std::uint64_t lineBreaks(std::string_view bytes) {
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // An LF counts only when no CR comes right before it, so "a\r\nb\rc\n" gives 3: the CR LF
        // pair, the lone CR and the final LF.
        if (bytes[at] == '\r' || (bytes[at] == '\n' && (at == 0 || bytes[at - 1] != '\r'))) {
            ++count;
        }
    }
    return count;
}

// The breaks inside a record, its own line end left out: its last line less these is its first.
std::uint64_t breaksWithin(std::string_view record) {
    // Only one trailing break is dropped, so "x\r\n\r\n" still counts 1.
    if (record.size() >= 2 && record.substr(record.size() - 2) == "\r\n") {
        record.remove_suffix(2);
    } else if (!record.empty() && (record.back() == '\n' || record.back() == '\r')) {
        record.remove_suffix(1);
    }
    return lineBreaks(record);
}

// Windows-1252 as displayText reads it, byte by byte, and back.
class Windows1252 {
  public:
    // Each of the 128 high bytes gets the UTF-8 text that displayText gives it. Bytes below 0x80
    // pass through unchanged in both directions.
    Windows1252() {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            texts_[byte - 0x80] = displayText(std::string(1, static_cast<char>(byte)));
        }
    }
    std::string text(std::string_view bytes) const {
        std::string text;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            text += byte < 0x80 ? std::string(1, c) : texts_[byte - 0x80];
        }
        return text;
    }
    // Characters that Windows-1252 has no byte for become '?', and `replaced` is set.
    std::string bytes(std::string_view text, bool& replaced) const {
        std::string bytes;
        for (std::size_t at = 0; at < text.size();) {
            if (static_cast<unsigned char>(text[at]) < 0x80) {
                bytes += text[at++];
                continue;
            }
            const std::size_t length = characterLength(text, at);
            const std::string_view character = text.substr(at, length);
            // The reverse lookup is a linear search over the 128 texts. A match maps back to 0x80
            // plus its position, and where two bytes display alike, the lower byte is chosen.
            const auto found = std::find(texts_.begin(), texts_.end(), character);
            // `replaced` is only ever set here, never cleared, so the caller starts it false.
            replaced = replaced || found == texts_.end();
            bytes +=
                found == texts_.end() ? '?' : static_cast<char>(0x80 + (found - texts_.begin()));
            at += length;
        }
        return bytes;
    }

  private:
    static std::size_t characterLength(std::string_view text, std::size_t at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the expected length (F0 and up: 4, E0: 3, C0: 2), capped at the
        // text's end. A stray continuation byte counts as 1.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - at);
        // A missing continuation byte shortens the character, so a malformed sequence never
        // swallows the next character.
        for (std::size_t next = 1; next < length; ++next) {
            if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80) return next;
        }
        return length;
    }

    std::array<std::string, 0x80> texts_;
};

const Windows1252& windows1252() {
    // Built once, on first use.
    static const Windows1252 table;
    return table;
}

std::vector<std::string> rawFields(std::string_view bytes) {
    std::vector<std::string> fields;
    for (const RecordField& field : splitRecord(bytes)) {
        // Each field is the byte range [begin, end) that splitRecord marks, copied as is.
        fields.emplace_back(bytes.substr(field.begin, field.end - field.begin));
    }
    return fields;
}

const std::string& fieldOf(const std::vector<std::string>& fields, std::size_t index) {
    static const std::string none;
    // An index past the end reads as an empty field, so field lists of different lengths can be
    // compared index by index.
    return index < fields.size() ? fields[index] : none;
}

// What the judge said of a record.
class Judgement : public CheckObserver {
  public:
    void finding(const Finding& finding) override {
        // Each reported finding is kept with its field number, for composeRows to put on a field
        // row or on the record.
        marks.push_back(
            {finding.fieldNumber, {finding.severity, finding.kind, displayText(finding.message)}});
    }
    std::vector<std::pair<int, FieldMark>> marks;
};

// The number of the file's first record that is not blank, from the file's start: the one
// that the check tests for being a header row.
std::uint64_t firstRecordOf(const std::filesystem::path& input) {
    // Only the first 64 KiB are read. If they hold nothing but blank lines, the count reached so
    // far is returned.
    constexpr std::size_t headSize = 64 * 1024;
    const std::string head = readRecordText(input, 0, headSize, headSize).bytes;
    std::string_view rest = head;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    std::uint64_t record = 1;
    for (;;) {
        const std::size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) return record;
        // Example, after the byte-order mark is dropped: "\r\n  \nA,B" skips the empty line and
        // the line of blanks, and returns 3.
        if (rest.substr(0, end).find_first_not_of(" \t") != std::string_view::npos) return record;
        const bool crlf = rest.substr(end, 2) == "\r\n";
        rest.remove_prefix(end + (crlf ? 2 : 1));
        ++record;
    }
}

// The first field with the gravest of the form's field marks; 0 when no field is marked.
int gravestField(const EditorForm& form) {
    int number = 0;
    std::optional<Severity> gravest;
    for (const EditorField& field : form.fields) {
        for (const FieldMark& mark : field.marks) {
            // A mark replaces the current pick only when its Severity compares strictly less. So
            // the smallest severity wins, and among equals the first field met keeps it.
            if (gravest && *gravest <= mark.severity) continue;
            gravest = mark.severity;
            number = field.number;
        }
    }
    return number;
}

RecordEditState stateOfVerdict(const RecordVerdict& verdict) {
    // A verdict with both errors and warnings is Rejected.
    if (verdict.rejected) return RecordEditState::Rejected;
    if (verdict.warned) return RecordEditState::PassesWithWarnings;
    return RecordEditState::Passes;
}

}  // namespace

RecordEditor::RecordEditor(CheckedInput input, const FindingStore& findings)
    : input_(std::move(input)), findings_(findings), firstRecord_(firstRecordOf(input_.path)) {
    std::optional<std::uint64_t> record;
    std::size_t recordStart = 0;
    bool listed = false;
    for (std::size_t index = 0; index < findings_.size(); ++index) {
        const FindingRow row = findings_.row(index);
        // A change of record number marks where that record's findings start. That start index is
        // what rejected_ keeps, so placeOf's backward walk ends at once.
        if (row.record != record) {
            record = row.record;
            recordStart = index;
            listed = false;
        }
        // Only errors with a record and an offset put a record on the list, and `listed` keeps one
        // entry per record however many errors it has.
        if (row.severity != Severity::Error || !row.record || !row.offset || listed) continue;
        rejected_.push_back(static_cast<std::uint32_t>(recordStart));
        listed = true;
    }
    rejected_.shrink_to_fit();
}

std::uint64_t RecordEditor::rejectedRecordAt(std::size_t position) const {
    return findings_.row(rejected_[position]).record.value_or(0);
}

// The position in rejected_ of the first rejected record numbered `record` or later.
std::size_t RecordEditor::firstRejectedFrom(std::uint64_t record) const {
    // Lower-bound search, which needs rejected_ to be in ascending record order. With rejected
    // records 4, 9 and 15, record 9 gives 1, record 10 gives 2, and record 16 gives 3, meaning
    // none.
    std::size_t low = 0;
    std::size_t high = rejected_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (rejectedRecordAt(middle) < record) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

RecordEditor::Place RecordEditor::placeOf(std::size_t storeIndex) const {
    const FindingRow row = findings_.row(storeIndex);
    // Reading record and offset without a check requires a finding placed in the input.
    // openFinding checks this, and rejected_ holds only such findings.
    Place place{*row.record, row.line.value_or(0), *row.offset, row.length, storeIndex};
    // A record's findings stand together, in the check's order.
    while (place.firstFinding > 0 && findings_.row(place.firstFinding - 1).record == row.record) {
        --place.firstFinding;
    }
    return place;
}

bool RecordEditor::inputUnchanged(std::string* sentence) const {
    // An input with no recorded version never counts as unchanged, so no new record can be read
    // from it.
    const bool unchanged = input_.version && files::versionOf(input_.path) == input_.version;
    if (!unchanged && sentence != nullptr) *sentence = wording::inputChangedSinceCheck(input_.path);
    return unchanged;
}

// ---- Opening records ---------------------------------------------------------------------

bool RecordEditor::openFinding(std::size_t storeIndex) {
    if (storeIndex >= findings_.size()) return false;
    const FindingRow row = findings_.row(storeIndex);
    if (!row.record || !row.offset) return false;
    return openPlace(placeOf(storeIndex), row.fieldNumber);
}

bool RecordEditor::openNextRejected() {
    // With no record open, navigation starts at the first rejected record. Otherwise it goes to
    // the first rejected record numbered above the open one, whether or not the open one is
    // rejected itself.
    const std::size_t next = openRecord_ ? firstRejectedFrom(*openRecord_ + 1) : 0;
    return next < rejected_.size() && openPlace(placeOf(rejected_[next]), 0);
}

bool RecordEditor::openPreviousRejected() {
    // This is the last rejected record numbered below the open one; with none open, it is the last
    // on the list.
    const std::size_t after = openRecord_ ? firstRejectedFrom(*openRecord_) : rejected_.size();
    return after > 0 && openPlace(placeOf(rejected_[after - 1]), 0);
}

bool RecordEditor::hasNextRejected() const {
    if (!openRecord_) return !rejected_.empty();
    return firstRejectedFrom(*openRecord_ + 1) < rejected_.size();
}

bool RecordEditor::hasPreviousRejected() const {
    if (!openRecord_) return !rejected_.empty();
    return firstRejectedFrom(*openRecord_) > 0;
}

void RecordEditor::close() {
    // Ends the typing step. The sessions stay, so reopening a record shows its edits.
    finishEdit();
    openRecord_.reset();
    form_ = EditorForm{};
}

// A record opened before is shown with its edits; one opened for the first time is read from
// the input, which must still be as it was checked.
bool RecordEditor::openPlace(const Place& place, int field) {
    finishEdit();
    if (sessions_.count(place.record) == 0) {
        std::string sentence;
        // Only a record's first opening reads the input. Later openings use the session, even if
        // the file has changed since.
        if (!inputUnchanged(&sentence)) {
            form_.notice = sentence;
            return false;
        }
        sessions_.emplace(place.record, readSession(place));
    }
    openRecord_ = place.record;
    openedField_ = field;
    // openings_ goes into form_.opening, which changes on each opening but not on an edit.
    ++openings_;
    Session& session = sessions_.at(place.record);
    judge(session);
    composeForm();
    return true;
}

RecordEditor::Session RecordEditor::readSession(const Place& place) const {
    Session session;
    session.place = place;
    // At most editableLength bytes are read; text.cut is set when the record is longer.
    const RecordText text = readRecordText(input_.path, place.offset, place.length, editableLength);
    session.bytes = text.bytes;
    session.firstLine =
        place.line == 0 ? 0 : place.line - std::min(place.line - 1, breaksWithin(text.bytes));
    // The record is treated as UTF-8 when displayText leaves its bytes unchanged. Otherwise its
    // fields go through Windows-1252 both ways.
    session.utf8 = displayText(text.bytes) == text.bytes;
    session.editable = text.readable && !text.cut && place.length < FindingStore::lengthLimit;
    if (!text.readable) {
        session.notice = std::string(wording::recordUnreadableToEdit);
    } else if (!session.editable) {
        session.notice = std::string(wording::recordTooLongToEdit);
    }
    // An unreadable record has no fields, so its form shows only empty rows.
    if (text.readable) session.original = rawFields(text.bytes);
    session.fields = session.original;
    return session;
}

// ---- Editing -------------------------------------------------------------------------------

bool RecordEditor::editField(int number, std::string_view text) {
    Session* session = openSession();
    // Field numbers above the stored fields are allowed up to rowCount, and the list grows to
    // reach them.
    if (session == nullptr || !session->editable || number < 1 || number > rowCount(*session)) {
        return false;
    }
    bool replaced = false;
    std::vector<std::string> after = session->fields;
    after.resize(std::max(after.size(), static_cast<std::size_t>(number)));
    after[static_cast<std::size_t>(number - 1)] = rawOf(*session, text, replaced);
    session->replaced = replaced;
    // Edits to the same field of the same record, with nothing undone, merge into the open last
    // step, so one undo reverts a whole run of typing. finishEdit, which a fix, undo, redo or
    // opening calls, closes that step.
    const bool typingOn = done_ == steps_.size() && done_ > 0 && steps_.back().open &&
                          steps_.back().record == *openRecord_ && steps_.back().number == number;
    if (typingOn) {
        steps_.back().after = after;
    } else {
        record({*openRecord_, number, session->fields, after, true});
    }
    session->fields = std::move(after);
    judge(*session);
    composeForm();
    return true;
}

void RecordEditor::finishEdit() {
    // Only the last done step can be open, so clearing that one flag is enough.
    if (done_ > 0) steps_[done_ - 1].open = false;
}

// A fix may end a field that ran on to the record's end (a doubled quote): the record is split
// again as the import will read it.
bool RecordEditor::applyFix(int number, FieldFix fix) {
    Session* session = openSession();
    if (session == nullptr || !session->editable || number < 1 || number > rowCount(*session)) {
        return false;
    }
    finishEdit();
    const auto index = static_cast<std::size_t>(number - 1);
    const std::optional<std::string> fixed =
        applyFieldFix(fix, number, fieldOf(session->fields, index));
    // applyFieldFix may decline to fix; then nothing changes and no step is recorded.
    if (!fixed) return false;
    std::vector<std::string> after = session->fields;
    after.resize(std::max(after.size(), index + 1));
    after[index] = *fixed;
    // After this re-split, the field count may differ from before the fix.
    after = rawFields(joined(after));
    record({*openRecord_, number, session->fields, after, false});
    session->fields = std::move(after);
    session->replaced = false;
    judge(*session);
    composeForm();
    return true;
}

void RecordEditor::record(Step step) {
    // A change that leaves the fields as they were records no step and keeps the redo steps.
    if (step.before == step.after) return;
    // Any undone steps are dropped before the new step is added.
    steps_.resize(done_);
    steps_.push_back(std::move(step));
    done_ = steps_.size();
}

bool RecordEditor::undo() {
    if (!canUndo()) return false;
    finishEdit();
    const Step& step = steps_[done_ - 1];
    if (!showRecordOf(step)) return false;
    --done_;
    // Undo restores the whole field list the step began with, so a fix that re-split the record is
    // reverted fully.
    setFields(step.before);
    return true;
}

bool RecordEditor::redo() {
    if (!canRedo()) return false;
    finishEdit();
    const Step& step = steps_[done_];
    if (!showRecordOf(step)) return false;
    ++done_;
    setFields(step.after);
    return true;
}

// The step's record was opened before, so it is shown without reading the input again.
bool RecordEditor::showRecordOf(const Step& step) {
    if (sessions_.count(step.record) == 0) return false;
    // Moving to another record focuses the step's field and counts as an opening. Staying on the
    // same record keeps the current focus.
    if (openRecord_ != step.record) {
        openRecord_ = step.record;
        openedField_ = step.number;
        ++openings_;
    }
    return true;
}

void RecordEditor::setFields(const std::vector<std::string>& fields) {
    Session& session = sessions_.at(*openRecord_);
    session.fields = fields;
    session.replaced = false;
    judge(session);
    composeForm();
}

// ---- Judging and the form ----------------------------------------------------------------

RecordEditor::Session* RecordEditor::openSession() {
    if (!openRecord_) return nullptr;
    return &sessions_.at(*openRecord_);
}

int RecordEditor::rowCount(const Session& session) {
    // At least fieldCount rows, or more when the record holds more fields.
    return static_cast<int>(std::max<std::size_t>(fieldCount, session.fields.size()));
}

bool RecordEditor::edited(const Session& session) {
    const std::size_t count = std::max(session.fields.size(), session.original.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (fieldOf(session.fields, index) != fieldOf(session.original, index)) return true;
    }
    return false;
}

// The form's fields joined by commas, the empty surplus ones after the last that holds
// something left out; then as many empty fields as the import would find missing, so that it
// reads 31 at least (a field that runs on to the line end holds those after it), and CR LF.
std::string RecordEditor::joined(const std::vector<std::string>& fields) {
    std::size_t count = std::min<std::size_t>(fieldCount, fields.size());
    // Surplus fields beyond fieldCount are written only up to the last one that is not empty.
    for (std::size_t index = fieldCount; index < fields.size(); ++index) {
        if (!fields[index].empty()) count = index + 1;
    }
    std::string bytes;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) bytes += ',';
        bytes += fields[index];
    }
    // The text is split again to learn how many fields the import would find. If it finds three
    // fewer than fieldCount, three commas are appended. With no fields at all, only CR LF is
    // returned.
    const std::size_t read = splitRecord(bytes + "\r\n").size();
    if (count > 0 && read < fieldCount) bytes.append(fieldCount - read, ',');
    return bytes + "\r\n";
}

std::string RecordEditor::recordBytes(const Session& session) {
    // An unedited session keeps the bytes as read, so its own layout and line end are what gets
    // judged.
    return edited(session) ? joined(session.fields) : session.bytes;
}

std::string RecordEditor::textOf(const Session& session, std::string_view raw) {
    return session.utf8 ? displayText(raw) : windows1252().text(raw);
}

std::string RecordEditor::rawOf(const Session& session, std::string_view text, bool& replaced) {
    return session.utf8 ? std::string(text) : windows1252().bytes(text, replaced);
}

// A record that cannot be edited is not judged here: its findings are the check's.
void RecordEditor::judge(Session& session) {
    session.marks.clear();
    if (!session.editable) {
        // Starts at the record's first finding and stops at the first finding of another record.
        for (std::size_t index = session.place.firstFinding; index < findings_.size(); ++index) {
            const FindingRow row = findings_.row(index);
            if (row.record != session.place.record) break;
            session.marks.push_back(
                {row.fieldNumber,
                 {row.severity, row.kind, displayText(findings_.texts(index).message)}});
        }
        // An uneditable record has no verdict and always counts as Unedited.
        session.verdict = {};
        session.state = RecordEditState::Unedited;
        return;
    }
    Judgement judgement;
    const RecordPlace place{session.place.record, session.firstLine, session.place.offset,
                            firstRecord_};
    session.verdict = judgeRecord(recordBytes(session), judgement, place);
    session.marks = std::move(judgement.marks);
    // A record whose fields match the original counts as Unedited, whatever its verdict.
    session.state = edited(session) ? stateOfVerdict(session.verdict) : RecordEditState::Unedited;
}

void RecordEditor::composeForm() {
    const Session& session = sessions_.at(*openRecord_);
    form_ = EditorForm{};
    form_.open = true;
    form_.record = session.place.record;
    form_.firstLine = session.firstLine;
    form_.heading = wording::editorHeading(form_.record, form_.firstLine);
    const std::size_t rejected = firstRejectedFrom(form_.record);
    // The position line shows only when the open record is on the list, counted from 1 out of the
    // list's size.
    if (rejected < rejected_.size() && rejectedRecordAt(rejected) == form_.record) {
        form_.position = wording::rejectedPosition(rejected + 1, rejected_.size());
    }
    form_.state = session.state;
    form_.verdict = session.editable
                        ? wording::editorVerdict(session.verdict.errors, session.verdict.warnings)
                        : std::string();
    form_.editable = session.editable;
    // The replaced-characters notice, set by the last typed edit, takes the place of the session's
    // own notice.
    form_.notice = session.replaced ? std::string(wording::charactersReplaced) : session.notice;
    composeRows(session);
    // The field asked for at opening gets the focus if it is one of the rows. Otherwise the field
    // with the gravest mark gets it, or 0 when nothing is marked.
    const bool shown = openedField_ >= 1 && openedField_ <= rowCount(session);
    form_.focusField = shown ? openedField_ : gravestField(form_);
    form_.opening = openings_;
}

void RecordEditor::composeRows(const Session& session) {
    const int rows = rowCount(session);
    for (int number = 1; number <= rows; ++number) {
        const auto index = static_cast<std::size_t>(number - 1);
        EditorField field;
        field.number = number;
        // Only fields up to fieldCount have a catalogue name and rule; surplus rows have neither.
        if (number <= fieldCount) {
            field.name = std::string(fieldCatalogue[index].name);
            field.rule = wording::fieldRule(fieldCatalogue[index]);
        }
        const std::string& raw = fieldOf(session.fields, index);
        field.text = textOf(session, raw);
        // `present` marks the fields the record held when read, not the rows added to reach
        // fieldCount.
        field.present = index < session.original.size();
        field.edited = raw != fieldOf(session.original, index);
        if (session.editable) field.fixes = fixesFor(number, raw);
        form_.fields.push_back(std::move(field));
    }
    // Marks numbered outside the rows, such as 0, go to the record's own list.
    for (const auto& [number, mark] : session.marks) {
        if (number >= 1 && number <= rows) {
            form_.fields[static_cast<std::size_t>(number - 1)].marks.push_back(mark);
        } else {
            form_.recordMarks.push_back(mark);
        }
    }
}

// ---- The session's edits ---------------------------------------------------------------

std::uint64_t RecordEditor::editedRecordCount() const {
    std::uint64_t count = 0;
    // An opened session counts only if its fields differ from those read.
    for (const auto& entry : sessions_) count += edited(entry.second) ? 1 : 0;
    return count;
}

RecordEditState RecordEditor::stateOf(std::uint64_t record) const {
    const auto found = sessions_.find(record);
    // A record never opened counts as Unedited.
    return found == sessions_.end() ? RecordEditState::Unedited : found->second.state;
}

std::vector<EditedRecord> RecordEditor::editedRecords() const {
    std::vector<EditedRecord> records;
    for (const auto& [number, session] : sessions_) {
        if (!edited(session)) continue;
        // The new bytes come from joining the fields, not from the bytes read.
        EditedRecord record{number,
                            session.firstLine,
                            session.place.offset,
                            session.place.length,
                            joined(session.fields),
                            {}};
        const std::size_t count = std::max(session.fields.size(), session.original.size());
        for (std::size_t index = 0; index < count; ++index) {
            const std::string& before = fieldOf(session.original, index);
            const std::string& after = fieldOf(session.fields, index);
            // Each changed field is listed with its 1-based number, before and after; a field
            // missing from one list shows as empty there.
            if (before != after) record.changes.push_back({int(index) + 1, before, after});
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kavro::shell
