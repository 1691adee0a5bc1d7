// The rejects workbook: its fixed parts first, then its sheets row by row, then each Rejected
// sheet's comments and their shapes. The findings' numbers are walked once per part, their
// texts read back in order; the rejected records' bytes are read from the input as each row
// is written.
#include "kavro/rejects_workbook.h"

#include <array>
#include <cstdio>

#include "kavro/record_fields.h"
#include "rejects_findings.h"
#include "rejects_parts.h"
#include "sheet_xml.h"
#include "workbook/xml_text.h"

namespace kavro {

namespace fs = std::filesystem;
using rejects::FindingTexts;
using rejects::KeptFinding;
using workbook::CellStyle;
using workbook::PartWriter;
using workbook::SheetWriter;

namespace {

// No more of a record is read than its 31 cells can show.
constexpr std::size_t recordReadLimit = std::size_t{8} << 20;
// The largest value a 32-bit size field can hold; each part's estimated size is compared with it
// to choose the PartWriter's third argument.
constexpr std::uint64_t classicLimit = 0xFFFFFFFF;

// Consecutive findings of one record, [begin, end), and whether they reject it.
struct RecordGroup {
    std::size_t begin = 0;
    std::size_t end = 0;
    KeptFinding first;  // a rejecting one where there is one
    // True when any finding in the range rejects; first is then the first rejecting one, otherwise
    // the range's first finding.
    bool rejected = false;
};

// Groups consecutive findings with an equal record, so one record's findings must be stored next
// to each other; a finding whose record is empty forms a group of one. Every finding falls in
// exactly one group, visited in stored order, which planOf and every writer rely on to agree on
// the rows.
template <typename Visit>
void forEachRecord(const RejectsGatherer::State& state, Visit&& visit) {
    for (std::size_t begin = 0; begin < state.size();) {
        RecordGroup group{begin, begin + 1, state.at(begin), false};
        while (group.end < state.size() && group.first.record &&
               state.at(group.end).record == group.first.record) {
            ++group.end;
        }
        // Stops at the first rejecting finding, which becomes the group's first.
        for (std::size_t index = begin; index < group.end && !group.rejected; ++index) {
            const KeptFinding kept = state.at(index);
            if (kept.rejects()) group = {begin, group.end, kept, true};
        }
        visit(group);
        begin = group.end;
    }
}

// The column a rejecting finding marks: its field's, or the first for the whole record's.
int columnOf(const KeptFinding& kept) {
    // Example: fieldNumber 3 gives column 2, while 0 or fieldCount + 1 gives column 0.
    return kept.fieldNumber >= 1 && kept.fieldNumber <= fieldCount ? kept.fieldNumber - 1 : 0;
}

// Several rejecting findings on one field set a single mark, so each column counts once towards a
// sheet's comments.
std::array<bool, fieldCount> marksOf(const RejectsGatherer::State& state,
                                     const RecordGroup& group) {
    std::array<bool, fieldCount> marks{};
    for (std::size_t index = group.begin; index < group.end; ++index) {
        const KeptFinding kept = state.at(index);
        if (kept.rejects()) marks[columnOf(kept)] = true;
    }
    return marks;
}

std::uint64_t sheetsFor(std::uint64_t rows) {
    // Rounds up and never gives fewer than one sheet: rowsPerSheet + 1 rows need 2 sheets, and 0
    // rows still get 1 holding only its heading.
    return rows == 0 ? 1 : (rows + workbook::rowsPerSheet() - 1) / workbook::rowsPerSheet();
}

struct Plan {
    std::uint64_t rejectedRows = 0;
    std::vector<std::uint64_t> rejectedBytes;  // read from the input, by sheet
    std::vector<std::uint64_t> comments;       // marked cells, by sheet
    rejects::Layout layout;
};

// Sizes everything before any part is written, since the fixed parts name each sheet and whether
// it has comments. A sheet's counters are pushed when the rejected row count reaches its multiple
// of rowsPerSheet; with no rejected record one empty Rejected sheet is kept, matching
// writeRejectedSheets, which always opens sheet 0.
Plan planOf(const RejectsGatherer::State& state) {
    Plan plan;
    forEachRecord(state, [&](const RecordGroup& group) {
        if (!group.rejected) return;
        const std::size_t sheet = plan.rejectedRows / workbook::rowsPerSheet();
        if (sheet == plan.comments.size()) {
            plan.comments.push_back(0);
            plan.rejectedBytes.push_back(0);
        }
        ++plan.rejectedRows;
        // Counts the bytes readRecord will read for this row: the record's length, capped at
        // recordReadLimit.
        plan.rejectedBytes[sheet] += std::min<std::uint64_t>(group.first.length, recordReadLimit);
        for (const bool marked : marksOf(state, group)) plan.comments[sheet] += marked;
    });
    if (plan.comments.empty()) {
        plan.comments.push_back(0);
        plan.rejectedBytes.push_back(0);
    }
    for (const std::uint64_t comments : plan.comments) {
        plan.layout.rejectedSheets.push_back({comments > 0});
    }
    plan.layout.findingSheets = sheetsFor(state.size());
    return plan;
}

// The archive's bytes gathered into large writes: its headers come a few bytes at a time.
class BufferedFile {
  public:
    // The buffer is reserved once, so appends up to bufferSize do not reallocate.
    explicit BufferedFile(files::WholeFile& file) : file_(file) { buffer_.reserve(bufferSize); }
    bool write(std::string_view bytes) {
        // Flushing before a large direct write keeps the bytes in order.
        if (buffer_.size() + bytes.size() > bufferSize && !flush()) return false;
        if (bytes.size() >= bufferSize) return file_.write(bytes);
        buffer_.append(bytes);
        return true;
    }
    bool flush() {
        // An empty buffer counts as written, and the buffer is cleared even when the write fails.
        const bool written = buffer_.empty() || file_.write(buffer_);
        buffer_.clear();
        return written;
    }

  private:
    static constexpr std::size_t bufferSize = std::size_t{1} << 20;
    files::WholeFile& file_;
    std::string buffer_;
};

// Holds one export's state; run fills plan_ and opens input_, which the other writers use, so they
// are called only from run.
class Export {
  public:
    // The ZIP writer sends every byte through the buffered file, at zlib's fastest compression
    // level.
    Export(const RejectsWorkbookRequest& request, const RejectsGatherer::State& state,
           const Summary& summary, BufferedFile& file)
        : request_(request),
          state_(state),
          summary_(summary),
          zip_([&file](std::string_view bytes) { return file.write(bytes); }, Z_BEST_SPEED) {}

    // False with failure_ set, or on a cancel.
    bool run();
    const std::string& failure() const { return failure_; }
    bool cancelled() const { return cancelled_; }
    std::uint64_t rejectedRows() const { return plan_.rejectedRows; }
    std::uint64_t findingRows() const { return state_.size(); }

  private:
    // Keeps only the first reason, so a later failure it causes does not replace it.
    bool fail(std::string why) {
        if (failure_.empty()) failure_ = std::move(why);
        return false;
    }
    bool stopping() {
        // A cancel, once seen, stays set even if the flag is cleared later.
        cancelled_ = cancelled_ || (request_.cancel != nullptr && request_.cancel->load());
        return cancelled_ || !failure_.empty() || zip_.failed();
    }
    bool writeRejectedSheets();
    bool writeRejectedRow(SheetWriter& sheet, const RecordGroup& group);
    bool readRecord(const KeptFinding& kept);
    bool writeFindingSheets();
    bool writeSummarySheet();
    std::array<std::string, fieldCount> messagesOf(const RecordGroup& group,
                                                   rejects::TextReader& texts);
    bool writeComments();
    bool writeShapes();
    // A rough upper bound for a part holding all findings' texts: six bytes per text byte plus 400
    // per finding.
    std::uint64_t textBound() const { return state_.textBytes * 6 + state_.size() * 400; }

    const RejectsWorkbookRequest& request_;
    const RejectsGatherer::State& state_;
    const Summary& summary_;
    workbook::ZipWriter zip_;
    Plan plan_;
    std::FILE* input_ = nullptr;
    std::string record_;
    std::string failure_;
    bool cancelled_ = false;
};

bool Export::run() {
    // The plan comes first, since writeFixedParts needs the layout and the sheet writers need each
    // sheet's byte and comment counts.
    plan_ = planOf(state_);
    if (!rejects::writeFixedParts(zip_, plan_.layout)) return false;
    std::string reason;
    input_ = files::openForReading(request_.input, &reason);
    if (input_ == nullptr) return fail("its input cannot be read again: " + reason);
    // The parts are written in this order and the chain stops at the first false; the input is
    // closed either way, and the archive is finished only when all succeeded.
    const bool written = writeRejectedSheets() && writeFindingSheets() && writeSummarySheet() &&
                         writeComments() && writeShapes();
    std::fclose(input_);
    return written && zip_.finish();
}

bool Export::readRecord(const KeptFinding& kept) {
    // At most recordReadLimit bytes are read, the same amount the plan counted.
    record_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kept.length, recordReadLimit)));
    // A failed seek or a short read means the input no longer matches the offsets found when it
    // was checked.
    if (!files::seekTo(input_, *kept.offset) ||
        std::fread(record_.data(), 1, record_.size(), input_) != record_.size()) {
        return fail("its input is shorter than at its check: it changed since");
    }
    return true;
}

bool Export::writeRejectedRow(SheetWriter& sheet, const RecordGroup& group) {
    // The record is read at the rejecting finding's offset and length.
    if (!readRecord(group.first)) return false;
    const std::vector<RecordField> fields = splitRecord(record_);
    const std::array<bool, fieldCount> marks = marksOf(state_, group);
    sheet.beginRow();
    for (std::size_t column = 0; column < std::size_t(fieldCount); ++column) {
        const CellStyle style = marks[column] ? CellStyle::Failing : CellStyle::Plain;
        // Columns past the record's last field still get an empty cell in their style, so every
        // row has fieldCount cells and a mark on a missing field still shows.
        if (column < fields.size()) {
            sheet.textCell(workbook::fitToCell(displayText(fields[column].value)), style);
        } else {
            sheet.textCell({}, style);
        }
    }
    sheet.endRow();
    return true;
}

bool Export::writeRejectedSheets() {
    std::uint64_t row = 0;
    const std::size_t sheets = plan_.layout.rejectedSheets.size();
    std::unique_ptr<PartWriter> part;
    std::unique_ptr<SheetWriter> sheet;
    const auto open = [&](std::size_t index) {
        // The size estimate allows 2,048 bytes for each row of the sheet's row limit, plus six for
        // each record byte read for the sheet.
        const std::uint64_t bound = workbook::sheetRowLimit * 2048 + plan_.rejectedBytes[index] * 6;
        part = std::make_unique<PartWriter>(zip_, rejects::sheetPart(index), bound >= classicLimit);
        beginWorksheet(*part, rejects::rejectedColumns());
        sheet = std::make_unique<SheetWriter>(*part);
        rejects::writeRejectedHeading(*sheet);
    };
    // Sheet 0 is opened before any row, so an export with no rejected record still has its one
    // empty sheet.
    open(0);
    forEachRecord(state_, [&](const RecordGroup& group) {
        if (!group.rejected || stopping()) return;
        // Every rowsPerSheet rows, the current sheet is ended with its own comment flag and the
        // next one is opened; for example, with rowsPerSheet R, row R closes sheet 0 and opens
        // sheet 1.
        if (row > 0 && row % workbook::rowsPerSheet() == 0) {
            endWorksheet(*part,
                         plan_.layout.rejectedSheets[row / workbook::rowsPerSheet() - 1].commented);
            part->close();
            open(std::size_t(row / workbook::rowsPerSheet()));
        }
        // Its result is not checked here: a failed read has set failure_, so stopping() passes
        // over the remaining groups and the final return is false.
        writeRejectedRow(*sheet, group);
        ++row;
    });
    endWorksheet(*part, plan_.layout.rejectedSheets[sheets - 1].commented);
    return part->close() && !stopping();
}

bool Export::writeFindingSheets() {
    // One reader serves every finding sheet, since the texts come back in the findings' order and
    // each sheet takes the next run of them.
    rejects::TextReader texts(state_.spillPath);
    FindingTexts text;
    // Finding sheets are numbered after all the Rejected sheets.
    const std::size_t first = plan_.layout.rejectedSheets.size();
    for (std::uint64_t sheetIndex = 0; sheetIndex < plan_.layout.findingSheets; ++sheetIndex) {
        PartWriter part(zip_, rejects::sheetPart(first + sheetIndex), textBound() >= classicLimit);
        beginWorksheet(part, rejects::findingColumns());
        SheetWriter sheet(part);
        rejects::writeFindingHeading(sheet);
        const std::uint64_t begin = sheetIndex * workbook::rowsPerSheet();
        const std::uint64_t end =
            std::min<std::uint64_t>(begin + workbook::rowsPerSheet(), state_.size());
        for (std::uint64_t index = begin; index < end; ++index) {
            // Cancel and failure are checked once every 1,024 findings.
            if ((index & 1023) == 0 && stopping()) return false;
            if (!texts.next(text)) return fail("its findings could not be read back");
            rejects::writeFindingRow(sheet, state_.at(std::size_t(index)), text);
        }
        endWorksheet(part, false);
        if (!part.close()) return false;
    }
    return true;
}

bool Export::writeSummarySheet() {
    const std::size_t index =
        plan_.layout.rejectedSheets.size() + std::size_t(plan_.layout.findingSheets);
    PartWriter part(zip_, rejects::sheetPart(index), false);
    beginWorksheet(part, rejects::summaryColumns());
    SheetWriter sheet(part);
    rejects::SummaryFacts facts;
    facts.input = displayText(files::pathText(request_.input));
    facts.summary = &summary_;
    // total counts every finding, while size() counts only the kept ones.
    facts.findings = state_.total;
    facts.keptFindings = state_.size();
    facts.rejectedRows = plan_.rejectedRows;
    rejects::writeSummaryRows(sheet, facts);
    endWorksheet(part, false);
    return part.close();
}

// Each marked cell's messages, joined by line breaks, in the order the check gave them. The
// texts of the group's other findings are passed over, as they come in the same order.
std::array<std::string, fieldCount> Export::messagesOf(const RecordGroup& group,
                                                       rejects::TextReader& texts) {
    std::array<std::string, fieldCount> messages;
    FindingTexts text;
    for (std::size_t index = group.begin; index < group.end; ++index) {
        const KeptFinding kept = state_.at(index);
        const bool wanted = group.rejected && kept.rejects();
        // Every finding's text is consumed, either read or skipped, so the reader stays in step
        // with the groups, even for groups that reject nothing.
        if (!(wanted ? texts.next(text) : texts.skip())) {
            fail("its findings could not be read back");
            break;
        }
        if (!wanted) continue;
        std::string& message = messages[std::size_t(columnOf(kept))];
        // Example: two rejecting findings on field 2 give messages[1] the first message, a line
        // break, then the second.
        if (!message.empty()) message += '\n';
        message += text.message;
    }
    return messages;
}

bool Export::writeComments() {
    rejects::TextReader texts(state_.spillPath);
    std::size_t sheet = 0;
    std::uint64_t row = 0;
    std::unique_ptr<PartWriter> part;
    const auto close = [&] {
        if (!part) return;
        rejects::endComments(*part);
        part->close();
        part.reset();
    };
    forEachRecord(state_, [&](const RecordGroup& group) {
        if (stopping()) return;
        // messagesOf runs before the rejected test so that a non-rejecting group's texts are
        // skipped too.
        const std::array<std::string, fieldCount> messages = messagesOf(group, texts);
        if (!group.rejected) return;
        if (row > 0 && row % workbook::rowsPerSheet() == 0) {
            close();
            ++sheet;
        }
        // A comments part is opened at a commented sheet's first row and closed at the sheet's
        // boundary or at the end.
        if (!part && plan_.layout.rejectedSheets[sheet].commented) {
            part = std::make_unique<PartWriter>(zip_, rejects::commentsPart(sheet),
                                                textBound() >= classicLimit);
            rejects::beginComments(*part);
        }
        // Row 1 is the heading, so a sheet's first rejected row is row 2; for example, with
        // rowsPerSheet R, the (R+1)th rejected row goes on row 2 of sheet 1.
        const std::uint64_t sheetRow = row++ % workbook::rowsPerSheet() + 2;
        for (std::size_t column = 0; column < messages.size(); ++column) {
            if (messages[column].empty()) continue;
            rejects::writeComment(*part, std::uint32_t(column), sheetRow,
                                  workbook::fitToCell(messages[column]));
        }
    });
    close();
    return !stopping();
}

bool Export::writeShapes() {
    std::uint64_t row = 0;
    std::uint64_t shapeBlock = 1;  // each part's shapes are numbered in blocks of 1,024 of its own
    for (std::size_t sheet = 0; sheet < plan_.layout.rejectedSheets.size(); ++sheet) {
        const std::uint64_t comments = plan_.comments[sheet];
        if (comments == 0) continue;
        // Each comment's shape is estimated at 1,200 bytes.
        PartWriter part(zip_, rejects::shapesPart(sheet), comments * 1200 >= classicLimit);
        rejects::ShapeWriter shapes(part, shapeBlock, comments);
        // A sheet takes comments / 1024 + 1 blocks: 1,500 comments take 2, so the next sheet
        // starts at block 3.
        shapeBlock += comments / 1024 + 1;
        const std::uint64_t first = sheet * workbook::rowsPerSheet();
        row = 0;
        bool more = true;
        // Every sheet walks the records from the start, counting rejected rows up to first and
        // doing nothing more once past the sheet's last row.
        forEachRecord(state_, [&](const RecordGroup& group) {
            if (!group.rejected || !more) return;
            if (row >= first + workbook::rowsPerSheet() || stopping()) {
                more = false;
                return;
            }
            // row is incremented before it is used, so the sheet's first row gives 1, the heading
            // being row 0 for ShapeWriter.
            if (row++ < first) return;
            const std::array<bool, fieldCount> marks = marksOf(state_, group);
            for (std::size_t column = 0; column < marks.size(); ++column) {
                if (marks[column]) shapes.add(std::uint32_t(column), row - first);
            }
        });
        shapes.finish();
        if (!part.close()) return false;
    }
    return !stopping();
}

RejectsWorkbookResult refusal(std::string sentence) {
    RejectsWorkbookResult result;
    result.failure = std::move(sentence);
    return result;
}

// Any error, as when the output does not exist yet, counts as not the same file.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

}  // namespace

RejectsWorkbookResult writeRejectsWorkbook(const RejectsWorkbookRequest& request,
                                           const RejectsGatherer& gatherer,
                                           const Summary& summary) {
    const std::string output = files::pathText(request.output);
    const std::string input = files::pathText(request.input);
    const std::string cannot = "The rejects workbook " + output + " could not be written: ";
    // These checks run before the output is created, so a refusal here leaves the output path
    // untouched.
    if (sameFile(request.input, request.output)) {
        return refusal("The rejects workbook was not written: " + output +
                       " is the input file itself, which it would replace.");
    }
    // The version is only checked when the request carries the one taken at the check.
    if (request.inputVersion && !(files::versionOf(request.input) == request.inputVersion)) {
        return refusal("The rejects workbook was not written: " + input +
                       " changed since its check. Check it again first.");
    }
    if (!gatherer.failure().empty()) return refusal(cannot + gatherer.failure() + ".");
    // The spill file is flushed so that TextReader, which opens it by path, reads every finding's
    // text.
    if (gatherer.state().spill != nullptr && std::fflush(gatherer.state().spill) != 0) {
        return refusal(cannot + "its findings could not be kept: " + files::lastErrorText() + ".");
    }
    files::WholeFile file(request.output);
    if (!file.create()) return refusal(cannot + file.failure() + ".");
    BufferedFile buffered(file);
    Export exported(request, gatherer.state(), summary, buffered);
    // The buffer's last bytes are flushed only after the archive has finished.
    const bool written = exported.run() && buffered.flush();
    RejectsWorkbookResult result;
    // On failure or cancel the output is discarded. A cancel returns no failure text; otherwise
    // the export's reason is preferred over the file's, with out of memory used when neither gave
    // one.
    if (!written || exported.cancelled()) {
        file.discard();
        result.cancelled = exported.cancelled();
        if (result.cancelled) return result;
        std::string why = !exported.failure().empty() ? exported.failure() : file.failure();
        if (why.empty()) why = "out of memory";
        result.failure = cannot + why + ".";
        return result;
    }
    // The output is committed only after every part and the last flush succeeded.
    if (!file.commit()) return refusal(cannot + file.failure() + ".");
    result.ok = true;
    result.rejectedRows = exported.rejectedRows();
    result.findingRows = exported.findingRows();
    return result;
}

}  // namespace kavro
