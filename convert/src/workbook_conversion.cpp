/*
 * Converts one sheet of a workbook into the output file, and answers the tool's questions about
 * workbooks. WorkbookConversion::run goes in a fixed order: refuse an OLE start, open the
 * workbook, choose the sheet, create the output, read the rows, then finish and commit. Rows are
 * parsed on the calling thread and handed through a RowPipe to takeRow, which writes them with a
 * CellWriter into an OutputBuffer on the pipe's thread. counts_ and damage_ gather what was
 * changed for the result's lists. Several refusals give way to the workbook's own background
 * failure when it has one.
 */
#include "workbook_conversion.h"

#include <cstdlib>
#include <optional>

#include "cell_writer.h"
#include "change_counts.h"
#include "conversion_internal.h"
#include "damage_log.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "output_buffer.h"
#include "row_pipe.h"
#include "workbook/workbook.h"

namespace kavro {
namespace conversion {
namespace {

namespace fs = std::filesystem;

// The path as display text, for the messages below.
std::string describe(const fs::path& path) { return displayText(files::pathText(path)); }

// True only when the file opens, yields four bytes and they match the four fixed values; && stops
// at a short read, so unread bytes are never compared.
bool startsAsOle(const fs::path& path) {
    workbook::File file(files::openForReading(path));
    unsigned char start[4] = {};
    return file && std::fread(start, 1, 4, file.get()) == 4 && start[0] == 0xD0 &&
           start[1] == 0xCF && start[2] == 0x11 && start[3] == 0xE0;
}

// The sheet that `asked` names: by its name, else by its number from 1.
std::optional<std::size_t> sheetNamed(const std::vector<std::string>& names,
                                      const std::string& asked) {
    // Names are tried first, so with sheets "Q" and "1" an ask of "1" gives index 1 by name, not
    // index 0 by number.
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == asked) return index;
    }
    char* end = nullptr;
    // `end` marks where the digits stopped; strtoull skips leading white space, so " 2" is taken
    // as 2.
    const unsigned long long number = std::strtoull(asked.c_str(), &end, 10);
    // The whole text must be digits within 1 to the sheet count: with two sheets, "3" and "2x"
    // both give nullopt, and "2" gives index 1.
    if (!asked.empty() && *end == '\0' && number >= 1 && number <= names.size()) {
        return static_cast<std::size_t>(number - 1);
    }
    return std::nullopt;
}

// One conversion, run once; it holds references to convertWorkbook's arguments, so it must not
// outlive that call.
class WorkbookConversion {
  public:
    WorkbookConversion(const fs::path& in, const fs::path& out, const ConvertControl& control,
                       const ConvertOptions& options)
        : in_(in), out_(out), control_(control), options_(options) {
        result_.workbook = true;
    }

    ConversionResult run();

  private:
    // Always false, so a bool step can end with `return refuse(...)`; a later refusal overwrites
    // status and message.
    bool refuse(std::string cause) {
        result_.status = ConvertStatus::WorkbookInput;
        result_.message = "cannot convert " + describe(in_) + ": " + cause;
        return false;
    }
    // The workbook's own fault, when it has one, before a refusal for another cause.
    bool refusedByWorkbook(workbook::Workbook& book) {
        // An empty text means no background failure; otherwise it becomes the refusal and true
        // tells the caller to stop.
        const std::string failure = book.backgroundFailure();
        if (failure.empty()) return false;
        refuse(failure);
        return true;
    }
    bool cancelRequested() const {
        // A null cancel pointer means the conversion is never cancelled.
        return control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed);
    }
    bool chooseSheet(workbook::Workbook& book);
    workbook::ReadOutcome readRows(workbook::Workbook& book, CellWriter& writer);
    void takeRow(std::uint64_t rowNumber, const std::vector<workbook::Cell>& cells,
                 CellWriter& writer);
    bool isHeader(const std::vector<workbook::Cell>& cells);
    bool finish(files::WholeFile& output, OutputBuffer& buffer);

    const fs::path& in_;
    const fs::path& out_;
    const ConvertControl& control_;
    const ConvertOptions& options_;
    ConversionResult result_;
    ChangeCounts counts_;
    DamageLog damage_;
    // Index into result_.sheets, set by chooseSheet before any row is read.
    std::size_t sheet_ = 0;
    std::uint64_t fileSize_ = 0;
    // 0 until the first row is taken, so rows above the first one seen are not counted as removed.
    std::uint64_t lastRow_ = 0;
    // Only the first row taken may be dropped as a header.
    bool firstRow_ = true;
};

ConversionResult WorkbookConversion::run() {
    std::error_code error;
    // The error is ignored: the size only feeds the progress callback.
    fileSize_ = fs::file_size(in_, error);
    // Checked before openWorkbook, so an OLE file gets the workbook module's own refusal.
    if (startsAsOle(in_)) {
        refuse(workbook::oleRefusal(in_));
        return result_;
    }
    std::string failure;
    const std::unique_ptr<workbook::Workbook> book = workbook::openWorkbook(in_, failure);
    if (!book) {
        refuse(failure);
        return result_;
    }
    if (!chooseSheet(*book)) return result_;
    // Checked after the sheet is chosen, so a missing sheet is reported before an output that is a
    // folder.
    if (fs::is_directory(out_, error)) {
        if (refusedByWorkbook(*book)) return result_;
        result_.status = ConvertStatus::OutputUnwritable;
        result_.message = "cannot write " + describe(out_) + ": it is a folder";
        return result_;
    }
    // Nothing is put in place at out_ before commit in finish.
    files::WholeFile output(out_);
    if (!output.create()) {
        if (refusedByWorkbook(*book)) return result_;
        result_.status = ConvertStatus::OutputUnwritable;
        result_.message = "cannot write " + describe(out_) + ": " + output.failure();
        return result_;
    }
    OutputBuffer buffer(output, defaultBlockSize);
    CellWriter writer(buffer, options_.encoding, counts_, damage_);
    const workbook::ReadOutcome read = readRows(*book, writer);
    // Cancellation is tested before read.ok, so a read stopped by a cancel reports Cancelled, not
    // a refusal.
    if (read.cancelled || cancelRequested()) {
        result_.status = ConvertStatus::Cancelled;
        return result_;
    }
    if (!read.ok) {
        refuse(read.failure);
        return result_;
    }
    // A result whose output was not put in place lists no changes or damage.
    if (!finish(output, buffer)) {
        result_.changes.clear();
        result_.damage.clear();
    }
    return result_;
}

bool WorkbookConversion::chooseSheet(workbook::Workbook& book) {
    result_.sheets = book.sheetNames();
    if (result_.sheets.empty()) {
        // A workbook without sheet names is refused, its background failure first.
        if (!refusedByWorkbook(book)) refuse("it has no sheet");
        return false;
    }
    if (options_.sheet.empty()) {
        workbook::ReadOutcome outcome;
        // With no sheet asked for, the first sheet that holds data; that scan can fail, and refuse
        // then returns false.
        sheet_ = book.firstSheetWithData(outcome);
        if (!outcome.ok) return refuse(outcome.failure);
    } else if (const auto index = sheetNamed(result_.sheets, options_.sheet)) {
        sheet_ = *index;
    } else {
        if (refusedByWorkbook(book)) return false;
        // The message ends with the sheet count, as "(it has 3)" for three sheets.
        return refuse("it has no sheet named " + displayText(options_.sheet) + " (it has " +
                      std::to_string(result_.sheets.size()) + ")");
    }
    result_.sheet = result_.sheets[sheet_];
    return true;
}

// The sheet is parsed on this thread and its rows written on the pipe's, which is done with
// them when this returns.
workbook::ReadOutcome WorkbookConversion::readRows(workbook::Workbook& book, CellWriter& writer) {
    // The pipe's callback runs takeRow on the pipe's thread, so lastRow_, firstRow_, counts_ and
    // result_.records change only there.
    RowPipe pipe([&](std::uint64_t row, const std::vector<workbook::Cell>& cells) {
        takeRow(row, cells, writer);
    });
    const workbook::ReadOutcome read = book.readSheet(
        sheet_,
        [&](std::uint64_t row, const std::vector<workbook::Cell>& cells) {
            pipe.put(row, cells);
            // A false return stops readSheet, so a cancel ends parsing at the next row.
            return !cancelRequested();
        },
        [&](std::uint64_t bytes) {
            // Progress is reported against the file size; a false return stops reading too.
            result_.bytesRead = bytes;
            if (control_.progress) control_.progress(bytes, fileSize_);
            return !cancelRequested();
        });
    // A failed or cancelled read skips pipe.finish, since run then returns without committing.
    if (read.ok && !read.cancelled) pipe.finish();
    return read;
}

void WorkbookConversion::takeRow(std::uint64_t rowNumber, const std::vector<workbook::Cell>& cells,
                                 CellWriter& writer) {
    // A gap in row numbers counts removed empty rows: after row 3, row 7 adds 3 (rows 4, 5 and 6);
    // nothing is counted before the first row.
    if (lastRow_ > 0 && rowNumber > lastRow_ + 1)
        counts_.emptyRowsRemoved += rowNumber - lastRow_ - 1;
    lastRow_ = rowNumber;
    if (firstRow_) {
        firstRow_ = false;
        // A header row is dropped and not counted in records.
        if (isHeader(cells)) return;
    }
    writer.writeRow(rowNumber, cells);
    ++result_.records;
}

// By the rules that find a CSV file's header row, on the row written as CSV.
bool WorkbookConversion::isHeader(const std::vector<workbook::Cell>& cells) {
    // The row is rendered as CSV and judged by readFeedFormat; the header kind found is kept in
    // counts_ for the changes list.
    const FeedFormat format = readFeedFormat(rowAsCsv(cells), true);
    if (format.headerRow == HeaderRow::None) return false;
    counts_.headerRemoved = format.headerRow;
    return true;
}

bool WorkbookConversion::finish(files::WholeFile& output, OutputBuffer& buffer) {
    // The buffer is finished first so its last block is in the written count.
    buffer.finish();
    result_.bytesWritten = buffer.written();
    if (cancelRequested()) {
        result_.status = ConvertStatus::Cancelled;
        return false;
    }
    result_.changes = listChanges(counts_);
    // Damage is listed only when some was logged.
    if (!damage_.empty()) result_.damage = damage_.listAtRows();
    // beforePlacing sees the changes and damage before commit; a false from it cancels, and commit
    // is never reached.
    if (control_.beforePlacing && !control_.beforePlacing(result_)) {
        result_.status = ConvertStatus::Cancelled;
        return false;
    }
    if (!output.commit()) {
        // The message tells a failure to put the file in place from a failure to write it.
        const bool placing = output.failedAt() == files::WholeFile::Step::Place;
        result_.status = ConvertStatus::OutputUnwritable;
        result_.message = (placing ? "cannot put " + describe(out_) + " in place: "
                                   : "cannot write " + describe(out_) + ": ") +
                          output.failure();
        return false;
    }
    // A last report of the whole size, once OUT is in place.
    if (control_.progress) control_.progress(fileSize_, fileSize_);
    return true;
}

}  // namespace

ConversionResult convertWorkbook(const fs::path& in, const fs::path& out,
                                 const ConvertControl& control, const ConvertOptions& options) {
    // The temporary lives until run returns, which keeps its references valid.
    return WorkbookConversion(in, out, control, options).run();
}

}  // namespace conversion

// Only the first four bytes decide: the fixed start checked here, or the one startsAsOle checks,
// which opens the file again.
bool isWorkbookFile(const std::filesystem::path& path) {
    workbook::File file(files::openForReading(path));
    char start[4] = {};
    if (!file || std::fread(start, 1, 4, file.get()) != 4) return false;
    return std::string_view(start, 4) == std::string_view("PK\x03\x04", 4) ||
           conversion::startsAsOle(path);
}

SheetListing listSheets(const std::filesystem::path& path) {
    SheetListing listing;
    // Every refusal returns the listing with its message set and ok not set to true.
    const auto refuse = [&](const std::string& cause) {
        listing.message = "cannot read the sheets of " + conversion::describe(path) + ": " + cause;
        return listing;
    };
    if (conversion::startsAsOle(path)) return refuse(workbook::oleRefusal(path));
    std::string failure;
    const std::unique_ptr<workbook::Workbook> book = workbook::openWorkbook(path, failure);
    if (!book) return refuse(failure);
    workbook::ReadOutcome outcome;
    // The default sheet is found before names are listed, so a failed scan fails the whole
    // listing.
    listing.firstWithData = book->firstSheetWithData(outcome);
    if (!outcome.ok) return refuse(outcome.failure);
    // A background failure met during the scan also fails the listing.
    if (const std::string failure = book->backgroundFailure(); !failure.empty()) {
        return refuse(failure);
    }
    listing.names = book->sheetNames();
    listing.ok = true;
    return listing;
}

}  // namespace kavro
