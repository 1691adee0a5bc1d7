// Engine-internal interfaces shared by the engine's parts, its tests and its benchmarks.
// The command line and the desktop application include kavro/check.h only.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "byte_scan.h"
#include "kavro/check.h"
#include "kavro/system_files.h"

namespace kavro {

// The per-run record that the reader, the validator and the options splitter share. A context
// serves one run only.
struct CheckContext {
    std::int64_t lineNumber = 0;
    std::int64_t recordNumber = 0;
    // The text of the current field error or warning.
    std::string message;
    // The failing field's value as it stood at the start of its turn, a view into its slot.
    std::string_view fieldValue;
    std::string_view fieldName;
    FindingKind errorKind = FindingKind::TooLong;  // of the field error in message
    int errorField = 0;                            // its number, from 1
    bool hasError = false;
    bool hasWarning = false;
    bool locationQuoteReported = false;

    // What a gathering check wrote (checkFile below), for the engine's tests.
    std::uint64_t acceptedRecords = 0;
    std::uint64_t warningRecords = 0;
    std::uint64_t rejectedRecords = 0;
    bool ioFailed = false;
};

// Checks one whole file and returns its report text, with the outcome in the context's
// counters: the engine's own tests use it.
std::string checkFile(const std::string& path, CheckContext& context);

// Text helpers that change a text in place.
void trimLeft(std::string& text);   // leading spaces and tabs
void trimRight(std::string& text);  // trailing spaces and NULs
void stripQuotes(std::string& text);
void toLower(std::string& text);

// Where a field's bytes lie in currentLine: from the first byte after the separator before it
// to the last byte before the separator or line end after it.
struct FieldSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A field as readRecord took it, for a record read on its own: its place and its text as read.
struct ReadField {
    FieldSpan span;
    std::string text;
};

// An error that the reader (or the header-row test) found in a whole record. A message that
// repeats in one field is kept once with its count, so that a record full of them takes no
// memory for them.
struct RecordProblem {
    FindingKind kind;
    std::uint64_t fieldNumber = 0;  // as counted, for the quoting errors
    std::uint64_t repeats = 1;
    std::uint64_t fieldsGot = 0;      // for the field-count errors
    std::uint64_t longestRecord = 0;  // for record-too-long, the limit it passed
};

// The record-level state of one run. The texts are views: into the input's buffer while
// they are the bytes as read, into the owned buffers below once they are not. A view is valid
// until the next record is read; the run empties them all before each record.
struct RunState {
    std::array<std::string_view, fieldCount> recordFields;
    std::array<FieldSpan, fieldCount> fieldSpans;
    std::string_view currentLine;
    // Views into the Options field.
    std::array<std::string_view, optionSlotCount> optionValues;
    std::string warningStream;

    // Filled by readRecord: what is wrong with the record as a whole, in the order found.
    std::vector<RecordProblem> recordProblems;
    bool emptyLine = false;
    // A field past the 31st held more than blanks: such a record is never blank.
    bool textPastLastField = false;
    // Where the record lies: its first line, its first byte in the input and its length.
    std::int64_t firstLine = 0;
    std::uint64_t recordOffset = 0;
    std::uint64_t recordLength = 0;

    // Receives the findings of the validator and the options splitter; none in tests of one
    // part.
    CheckObserver* observer = nullptr;

    // Set by readRecord when a quote followed a closing quote: such a record is never blank.
    bool quoteAfterQuote = false;
    // The longest record that readRecord reads; a longer one it rejects as record-too-long.
    std::uint64_t longestRecord = std::uint64_t{1} << 30;
    // Set by readRecord for such a record, which is never blank.
    bool recordTooLong = false;
    // readRecord reads a plain record without the state machine. Tests turn it off to compare.
    bool plainRecordShortcut = true;
    // The searches that shortcut uses. Tests compare every form.
    const ByteScanner* scanner = &fastestByteScanner();
    // validateFields passes a value that needs no remark in one test. Tests turn it off to
    // compare.
    bool fieldShortcut = true;

    // When set, readRecord adds every field it completes to it, those past the 31st included.
    // The plain-record shortcut fills the slots only, so it is turned off where this is set.
    std::vector<ReadField>* fieldLog = nullptr;

    // Field texts that are no run of the input's bytes (a byte was dropped inside them).
    std::array<std::string, fieldCount> ownedFields;
    std::string fieldText;  // such a text while it is being read
    // The record's text once it is changed or is more than one run of the input's bytes.
    std::string ownedLine;

    // Replaces `length` bytes of currentLine at `at` by `text`.
    void replaceInLine(std::size_t at, std::size_t length, std::string_view text);
    void clearRecordFields() { recordFields = {}; }
};

// A finding about the current record, its location filled in.
Finding recordFinding(const CheckContext& context, const RunState& state, FindingKind kind);
// The text of one repeat of the problem, as the report gives it after "ERROR: ".
std::string problemText(const RecordProblem& problem);
// The reader's errors as one text, as the report and the ERROR file give it after "ERROR: ".
// It can be long: the engine itself writes it piece by piece with forEachProblemText.
std::string recordProblemText(const RunState& state);
void forEachProblemText(const RunState& state, const std::function<void(std::string_view)>& use);

// Runs a check's reads and writes on a thread of its own, one after the other in the order
// they were posted, so that the check computes while the system moves the bytes.
class IoWorker {
  public:
    using Ticket = std::uint64_t;

    IoWorker();
    // Runs what is still posted, then ends the thread.
    ~IoWorker();
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    // The task must not throw. Its ticket is later than that of every task posted before.
    Ticket post(std::function<void()> task);
    // Returns once the ticket's task and every task before it have run; what they wrote is
    // then visible to the caller.
    void waitFor(Ticket ticket);
    // Returns once every task posted so far has run.
    void drain() { waitFor(postedCount_); }

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> tasks_;
    Ticket postedCount_ = 0;
    Ticket finishedCount_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The check's input, opened without waiting for a writer (a FIFO's), and one block of it read.
// On failure openInput returns null with the system's words for the cause in `reason`.
std::FILE* openInput(const std::filesystem::path& path, std::string* reason);
struct BlockRead {
    std::size_t got = 0;
    bool failed = false;
    bool stopped = false;  // the flag was set while the read waited for bytes
    int error = 0;         // errno of a failed read, taken on the reading thread
};
// Fills `into` with `size` bytes, or fewer at the end of the input, on a read error or once
// `stop` is set: a pipe, FIFO or device that holds no bytes is waited on in slices that look
// at the flag.
BlockRead readBlock(std::FILE* file, bool waits, char* into, std::size_t size,
                    const std::atomic<bool>* stop);
// Whether the input is one that readBlock waits on for bytes (a FIFO, pipe or device); asked
// once, as the input is opened.
bool waitsForBytes(std::FILE* file);

// Reads a file in large blocks and tells a read error from the end of the input. The bytes
// from the kept position on stay together, so that a record is always one run of bytes. A
// file is read ahead by the worker, into a ring of blocks; the kept bytes of a record that
// crosses into the next block are copied into the room before that block's bytes, or, for a
// record longer than that room, into a buffer that grows with the record.
class InputSource {
  public:
    static constexpr std::size_t blockSize = 1 << 19;
    // Room before each block for the start of a record that crosses into it.
    static constexpr std::size_t seamSize = 1 << 18;

    InputSource(std::FILE* file, IoWorker& worker);
    // For tests and benchmarks: reads from memory, failing with a read error after
    // `failAfter` bytes when that is given.
    explicit InputSource(std::string_view bytes, std::size_t failAfter = SIZE_MAX);
    // Waits for every task of the worker: writes from its bytes as well as its reads.
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // Makes at least one byte available after the cursor; false at the end of the input or
    // after a read error. It may move the kept bytes: pointers into them are then stale.
    bool fill();
    const char* cursor() const { return next_; }
    const char* end() const { return last_; }
    void advance(const char* to) { next_ = to; }
    // The bytes before `from` are no longer needed.
    void keepFrom(const char* from) { keep_ = from; }
    // Called before a fill moves or overwrites bytes read so far, so that whoever still needs
    // them can post their writes first: the worker runs those before the reads that follow.
    void beforeMove(std::function<void()> hook) { beforeMove_ = std::move(hook); }
    const char* kept() const { return keep_; }
    // The position in the input of a byte at hand (or of end()).
    std::uint64_t offsetOf(const char* at) const {
        return readTotal_ - static_cast<std::uint64_t>(last_ - at);
    }
    std::uint64_t bytesRead() const { return readTotal_; }
    // Told the bytes read so far after every block.
    void onProgress(std::function<void(std::uint64_t)> hook) { onProgress_ = std::move(hook); }
    // The reader holds no record longer than this: the overflow buffer grows no further than
    // such a record and the block after it need.
    void holdAtMost(std::uint64_t bytes) { holdLimit_ = bytes; }
    // Once the flag is set, the input ends at the next fill that needs more bytes.
    void stopWhen(const std::atomic<bool>* flag) { stop_ = flag; }
    // False once a take has found no byte, as a stream's state turns bad at its end.
    bool good() const { return !endSeen_; }
    // A take found no byte because of a read error (not merely the end of the input).
    bool failed() const { return endSeen_ && failed_; }
    // The system's error of the read that failed (0 when it gave none).
    int readError() const { return readError_; }
    bool stopped() const { return stopped_; }

  private:
    static constexpr std::size_t blockCount = 4;
    static constexpr std::size_t noBlock = SIZE_MAX;

    struct Block {
        std::unique_ptr<char[]> storage;  // seamSize bytes of room, then the block's bytes
        std::size_t got = 0;
        bool failed = false;
        int error = 0;  // errno of the failed read, taken on the worker's thread
        bool stopped = false;
        IoWorker::Ticket ticket = 0;
        char* bytes() { return storage.get() + seamSize; }
    };

    bool readFromMemory();
    bool takeBlock();
    char* joinInOverflow(std::size_t keptSize, const char* bytes, std::size_t got);
    void startBlock(std::size_t index);
    void postRead(std::size_t index);
    void release(std::size_t index);

    std::FILE* file_ = nullptr;
    bool waits_ = false;
    IoWorker* worker_ = nullptr;
    std::function<void()> beforeMove_;
    std::function<void(std::uint64_t)> onProgress_;
    // Also seen by the worker's reads, the first of which is posted by the first fill.
    const std::atomic<bool>* stop_ = nullptr;
    std::array<Block, blockCount> blocks_;
    std::size_t nextBlock_ = 0;
    std::size_t startedBlocks_ = 0;
    std::size_t holder_ = noBlock;      // the block whose bytes are scanned; none: the overflow's
    std::unique_ptr<char[]> overflow_;  // not zeroed: only bytes read are ever used
    std::size_t overflowSize_ = 0;
    std::uint64_t holdLimit_ = UINT64_MAX;
    std::string_view memory_;
    std::size_t failAfter_ = SIZE_MAX;
    const char* keep_ = nullptr;
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    std::uint64_t readTotal_ = 0;  // the position in the input of last_
    bool atEnd_ = false;
    bool failed_ = false;
    int readError_ = 0;
    bool endSeen_ = false;
    bool stopped_ = false;
};

// Resets the record's flags, field values and message, as a record begins.
void beginRecord(CheckContext& context, RunState& state);
// Reads one record into state.recordFields and state.currentLine.
bool readRecord(CheckContext& context, InputSource& input, RunState& state);
bool validateFields(CheckContext& context, RunState& state);
bool splitOptions(CheckContext& context, RunState& state);

// How a record came out of the reader, for the step that judges it.
enum class RecordRead {
    CutShort,  // a read error or a stop came first: half a record is neither judged nor written
    Blank,     // nothing but blanks: passed over and counted nowhere
    Broken,    // the reader found the record as a whole wrong: its fields are not judged
    Whole,     // its fields are there to be judged
};

// The per-record step of every check, shared by the check of a file and the judging of one
// record alone, so that both give the same findings. readNextRecord begins the record and
// reads it; judgeReadRecord judges one that is neither cut short nor blank, telling
// state.observer what it finds and leaving the verdict in context.hasError and hasWarning.
// `firstRecord`: the first record of its file that is not blank, which is also tested for
// being a header row.
RecordRead readNextRecord(CheckContext& context, InputSource& input, RunState& state);
void judgeReadRecord(CheckContext& context, RunState& state, RecordRead read, bool firstRecord);

// Reports the field error that the validator left in the context.
void reportFieldError(CheckContext& context, RunState& state);
// The warning protocol shared by the validator and the options splitter, for a warning whose
// text is already in context.message: the record is marked, its warning line collected and
// the finding reported; message is emptied.
void giveWarning(CheckContext& context, RunState& state, FindingKind kind, int fieldNumber,
                 std::string_view value);

// A side file that is created only at its first write. It is written under a temporary name
// of this check's own beside it and renamed into place by SideFileSet, so a side file is whole
// or absent. Its bytes are gathered in large buffers, which the worker writes while the next
// one fills.
class LazyOutputFile {
  public:
    LazyOutputFile(std::filesystem::path fileName, IoWorker& worker);
    ~LazyOutputFile();
    LazyOutputFile(const LazyOutputFile&) = delete;
    LazyOutputFile& operator=(const LazyOutputFile&) = delete;

    void write(std::string_view text);
    // Writes text that stays where it is until postLasting(): from there, without a copy.
    void writeLasting(std::string_view text);
    // Hands the lasting texts written so far to the worker.
    void postLasting();
    // Whether its creation or a write has failed so far; the set will not be put in place.
    bool failed() const { return error_.load(std::memory_order_relaxed) != 0; }
    // Waits for the writes and closes the temporary; the system's error of the first call
    // that failed (its creation, a write or the close), or 0.
    files::SystemError close();
    // The temporary has been given the side file's name: there is no temporary left.
    void placed() { temporaryLeft_ = false; }
    // Removes the temporary, leaving whatever had the side file's name as it was.
    void abandon();
    bool opened() const { return opened_; }
    const std::filesystem::path& fileName() const { return fileName_; }
    const std::filesystem::path& temporaryName() const { return tempName_; }

  private:
    static constexpr std::size_t bufferCount = 3;

    struct Buffer {
        std::unique_ptr<char[]> bytes;  // not zeroed: every byte is written before it is used
        IoWorker::Ticket ticket = 0;    // of its last write
    };

    void open();
    files::SystemError createNamed();
    files::SystemError nameTemporary();
    void handOff();
    void waitForWrites();
    void fail(files::SystemError error);

    std::filesystem::path fileName_;
    std::filesystem::path tempName_;
    IoWorker& worker_;
    files::RawFile output_{};
    bool outputOpen_ = false;
    std::array<Buffer, bufferCount> buffers_;
    std::size_t current_ = 0;
    std::size_t filled_ = 0;
    std::vector<std::string_view> lasting_;  // runs of adjacent lasting texts
    IoWorker::Ticket lastWrite_ = 0;
    // The first failure, set by either thread; read by the worker's writes and the check.
    std::atomic<files::SystemError> error_{0};
    bool opened_ = false;
    // Without a name until it is closed, where the system can: a killed check leaves nothing.
    bool unnamed_ = false;
    bool temporaryLeft_ = false;
};

// The names beside a side file: a temporary of this process's own (`serial` tells its
// temporaries apart), the earlier file's while the set is put in place, and whether a folder
// entry is a temporary of any check. They fit in a folder entry, however long the side file's
// name is.
std::filesystem::path temporaryName(const std::filesystem::path& sideFile, std::uint64_t serial);
std::filesystem::path backupName(const std::filesystem::path& sideFile);
bool isTemporaryOf(const std::filesystem::path& entryName, const std::filesystem::path& sideFile);
// The record, beside the input, of a set being put in place.
std::filesystem::path intentRecordName(const std::filesystem::path& input);

// A failure of input or output: what it is, the file concerned and the system's words for the
// cause, taken where the call failed (empty for none).
struct IoFailure {
    FindingKind kind;
    std::filesystem::path file;
    std::string reason;
};

// The three side files of one check, put in place as one set. Until it is, the names show
// the earlier set or, for a moment, lack one of its files; they never show files of two
// checks side by side. A check killed meanwhile leaves the earlier files under backup names
// and an intent record, and the next check of the input puts them back first (recover()).
class SideFileSet {
  public:
    SideFileSet(const std::filesystem::path& input, IoWorker& worker);

    LazyOutputFile& file(SideFile which) { return *files_[std::size_t(which)]; }
    // Puts back what a killed check left in the middle of putting its set in place and removes
    // its temporaries. False when that failed: the set is unsure, and this check's is not put
    // in place.
    bool recover(std::vector<IoFailure>& failures);
    // Whether a side file's creation or a write has failed: the set will not be put in place.
    bool writeFailed() const;
    // Closes every file; the written ones that failed are told, unless `quiet`.
    bool close(std::vector<IoFailure>& failures, bool quiet);
    // Puts the written files in place and removes the stale ones, all or nothing: on a
    // failure the earlier set is put back. `stillWanted` is asked once the new files stand
    // under their names, before the change is made final; false puts the earlier set back
    // as a failure would, and publish() then returns false.
    bool publish(std::array<SideFileOutcome, 3>& outcomes, std::vector<IoFailure>& failures,
                 const std::function<bool()>& stillWanted);
    // Removes the temporaries, leaving the earlier set as it is.
    void abandon();

  private:
    using Moved = std::array<bool, 3>;
    bool namesFit(std::vector<IoFailure>& failures) const;
    bool writeIntent(const Moved& moved, std::vector<IoFailure>& failures);
    bool rollBack(const Moved& moved, const Moved& placed, std::vector<IoFailure>& failures);
    void removeBackups(const Moved& moved, std::vector<IoFailure>& failures);
    void removeTemporaries();

    std::filesystem::path input_;
    std::filesystem::path record_;
    std::array<std::unique_ptr<LazyOutputFile>, 3> files_;
};

// True when trimLeft and then trimRight would leave the text empty.
bool isBlankAfterTrim(std::string_view text);
// The bytes that trimLeft and trimRight remove.
inline bool isLeadingBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isTrailingBlank(char c) { return c == ' ' || c == '\0'; }

// What trimLeft then trimRight would leave of the text. Inline: it runs for every field.
inline std::string_view trimmedView(std::string_view text) {
    // Most values have nothing to trim.
    if (text.empty() || (!isLeadingBlank(text.front()) && !isTrailingBlank(text.back()))) {
        return text;
    }
    std::size_t first = 0;
    while (first < text.size() && isLeadingBlank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && isTrailingBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// What stripQuotes would leave of the text.
inline std::string_view unquotedView(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    return trimmedView(text.substr(1, text.size() - 2));
}

// `file`'s name with `suffix` appended, beside it. Where that is too long a name, the name is
// cut and a checksum of it added: the same in every run, and different for different names.
std::filesystem::path nameBeside(const std::filesystem::path& file, std::string_view suffix);

}  // namespace kavro
