#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "change_counts.h"
#include "conversion_internal.h"
#include "damage_log.h"
#include "import_writer.h"
#include "kavro/check.h"
#include "kavro/system_files.h"
#include "record_scanner.h"
#include "workbook_conversion.h"

namespace kavro {
namespace conversion {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string describe(const fs::path& path) { return displayText(files::pathText(path)); }

class Conversion {
  public:
    Conversion(const fs::path& in, const fs::path& out, const ConvertControl& control,
               const ConvertOptions& options, std::size_t blockSize)
        : in_(in),
          out_(out),
          control_(control),
          options_(options),
          blockSize_(std::max<std::size_t>(blockSize, 1)) {}

    ConversionResult run();

  private:
    bool refuseSameFile();
    bool openInput();
    bool fill();
    bool detectFormat();
    void takeFormat(const FeedFormat& format);
    bool isHeader(std::size_t length);
    void convertRecords(OutputBuffer& output);
    void noteUnclosedQuote(const RecordScanner& scanner);
    bool finish(files::WholeFile& output, OutputBuffer& buffer);
    bool fail(ConvertStatus status, std::string message);
    std::string_view bytesAtHand() const { return {buffer_.get() + begin_, end_ - begin_}; }
    bool cancelRequested() const {
        return control_.cancel != nullptr && control_.cancel->load(std::memory_order_relaxed);
    }
    void reportProgress() const {
        if (control_.progress) control_.progress(result_.bytesRead, fileSize_);
    }

    const fs::path& in_;
    const fs::path& out_;
    const ConvertControl& control_;
    const ConvertOptions& options_;
    std::size_t blockSize_;
    bool workbook_ = false;
    ConversionResult result_;
    ChangeCounts counts_;
    DamageLog damage_;
    File input_;
    std::uint64_t fileSize_ = 0;
    // The bytes read and not yet converted are buffer_[begin_, end_); bufferOffset_ is the
    // position in the input of buffer_[0].
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bufferOffset_ = 0;
    bool atEnd_ = false;
    bool readFailed_ = false;
    bool cancelled_ = false;
    std::optional<std::uint64_t> unclosedQuoteOffset_;
    std::size_t paddedWidth_ = 0;
    bool indexColumn_ = false;
    // The header row found on the start, until it is passed over.
    std::optional<FeedFormat> header_;
};

ConversionResult Conversion::run() {
    if (refuseSameFile() || !openInput()) return result_;
    if (!detectFormat()) {
        if (!workbook_) return result_;
        input_.reset();
        return convertWorkbook(in_, out_, control_, options_);
    }
    std::error_code error;
    if (fs::is_directory(out_, error)) {
        fail(ConvertStatus::OutputUnwritable,
             "cannot write " + describe(out_) + ": it is a folder");
        return result_;
    }
    files::WholeFile output(out_);
    if (!output.create()) {
        fail(ConvertStatus::OutputUnwritable,
             "cannot write " + describe(out_) + ": " + output.failure());
        return result_;
    }
    OutputBuffer buffer(output, blockSize_ < defaultBlockSize ? blockSize_ : defaultBlockSize);
    convertRecords(buffer);
    if (!finish(output, buffer)) {
        result_.changes.clear();
        result_.damage.clear();
    }
    return result_;
}

bool Conversion::fail(ConvertStatus status, std::string message) {
    result_.status = status;
    result_.message = std::move(message);
    return false;
}

// Decided by what the names lead to, not by the names: a link or another spelling of IN's
// path is IN as well.
bool Conversion::refuseSameFile() {
    std::error_code error;
    if (!fs::equivalent(in_, out_, error)) return false;
    fail(ConvertStatus::SameFile,
         "will not write over the input: " + describe(out_) + " is " + describe(in_));
    return true;
}

bool Conversion::openInput() {
    std::error_code error;
    if (fs::is_directory(in_, error)) {
        return fail(ConvertStatus::InputUnreadable,
                    "cannot read " + describe(in_) + ": it is a folder");
    }
    std::string reason;
    input_.reset(files::openForReading(in_, &reason));
    if (!input_) {
        return fail(ConvertStatus::InputUnreadable, "cannot open " + describe(in_) + ": " + reason);
    }
    const std::uintmax_t size = fs::file_size(in_, error);
    fileSize_ = error ? 0 : size;
    return true;
}

// Reads the next block after the bytes at hand, which move to the buffer's start. A record
// longer than a block makes the reads grow with it, so that scanning it again from where it
// stopped stays linear. False when nothing more comes: the end, a read error or a cancel.
bool Conversion::fill() {
    if (atEnd_) return false;
    if (cancelRequested()) {
        cancelled_ = true;
        return false;
    }
    const std::size_t kept = end_ - begin_;
    const std::size_t want = std::max(blockSize_, kept);
    if (capacity_ < kept + want) {
        std::unique_ptr<char[]> larger(new char[kept + want]);
        if (kept > 0) std::memcpy(larger.get(), buffer_.get() + begin_, kept);
        buffer_ = std::move(larger);
        capacity_ = kept + want;
    } else if (begin_ > 0 && kept > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    }
    bufferOffset_ += begin_;
    begin_ = 0;
    end_ = kept;
    const std::size_t got = std::fread(buffer_.get() + end_, 1, want, input_.get());
    end_ += got;
    result_.bytesRead += got;
    if (got < want) {
        atEnd_ = true;
        // A read that a signal broke off is the cancel that the signal asked for.
        cancelled_ = cancelRequested();
        readFailed_ = !cancelled_ && std::ferror(input_.get()) != 0;
    }
    reportProgress();
    return got > 0 && !readFailed_ && !cancelled_;
}

// Judged on the first headBytes at least, and on more only while no record of the sample is
// whole: a file of a few long records is not held in memory for the sake of a full sample.
bool Conversion::detectFormat() {
    while (end_ < headBytes && fill()) {
    }
    FeedFormat format = readFeedFormat(bytesAtHand(), atEnd_);
    // A read that finds the end is read again as the whole file, its last record complete.
    while (!format.decided && format.sampledRecords == 0 && !atEnd_ && !cancelled_ &&
           !readFailed_) {
        fill();
        format = readFeedFormat(bytesAtHand(), atEnd_);
    }
    if (readFailed_) return fail(ConvertStatus::InputUnreadable, "cannot read " + describe(in_));
    if (cancelled_) return fail(ConvertStatus::Cancelled, "");
    if (format.workbook) {
        workbook_ = true;
        return false;
    }
    if (format.utf16) {
        return fail(ConvertStatus::Utf16Input,
                    describe(in_) +
                        " is UTF-16 text; save it from the spreadsheet program as "
                        "CSV (8-bit text) and convert that");
    }
    if (!format.separator) {
        return fail(ConvertStatus::NoSeparator,
                    "no separator splits the records of " + describe(in_) +
                        " into 31 fields: neither comma, semicolon, tab nor vertical bar");
    }
    takeFormat(format);
    return true;
}

void Conversion::takeFormat(const FeedFormat& format) {
    if (format.byteOrderMark) {
        begin_ += utf8ByteOrderMark.size();
        counts_.byteOrderMark = true;
    }
    result_.separator = counts_.separator = *format.separator;
    result_.quoteStyle = format.quoteStyle;
    paddedWidth_ = format.paddedWidth;
    indexColumn_ = format.indexColumn;
    if (format.headerRow != HeaderRow::None) {
        header_ = format;
    }
}

void Conversion::convertRecords(OutputBuffer& output) {
    RecordScanner scanner(result_.separator, result_.quoteStyle);
    ImportWriter writer(output, result_.separator, result_.quoteStyle, paddedWidth_ > 0, counts_,
                        damage_);
    writer.dropFirstField(indexColumn_);
    std::uint64_t recordNumber = 0;
    bool midRecord = false;
    for (;;) {
        if (begin_ == end_) {
            if (atEnd_ || (!fill() && (cancelled_ || readFailed_))) return;
            continue;
        }
        const std::size_t emptyRow = emptyRowLength(bytesAtHand(), result_.separator, atEnd_);
        if (emptyRow > 0) {
            // The scanner may have begun the row in the bytes that were at hand before.
            if (midRecord) scanner.reset();
            midRecord = false;
            ++recordNumber;
            ++counts_.emptyRowsRemoved;
            begin_ += emptyRow;
            continue;
        }
        if (scanner.scan(bytesAtHand(), atEnd_) == RecordScanner::Result::NeedMore) {
            midRecord = true;
            if (!fill() && (cancelled_ || readFailed_)) return;
            if (output.failed()) return;
            continue;
        }
        noteUnclosedQuote(scanner);
        damage_.startRecord(++recordNumber, bufferOffset_ + begin_);
        const std::string_view record = bytesAtHand().substr(0, scanner.length());
        if (isHeader(scanner.length())) {
            counts_.headerRemoved = header_->headerRow;
            header_.reset();
        } else if (writer.writeRecord(record, scanner.found())) {
            ++result_.records;
        }
        begin_ += scanner.length();
        scanner.reset();
        midRecord = false;
    }
}

// The record at hand is the one that the format's reader took for the header row.
bool Conversion::isHeader(std::size_t length) {
    return header_ && bufferOffset_ + begin_ == header_->headerOffset &&
           length == header_->headerLength;
}

void Conversion::noteUnclosedQuote(const RecordScanner& scanner) {
    const FieldBytes& last = scanner.lastField();
    if (last.quoted() && !last.closed) unclosedQuoteOffset_ = bufferOffset_ + begin_ + last.quote;
}

// OUT is put in place only when every byte reached it; otherwise its temporary goes with it.
bool Conversion::finish(files::WholeFile& output, OutputBuffer& buffer) {
    buffer.finish();
    result_.bytesWritten = buffer.written();
    if (readFailed_) return fail(ConvertStatus::InputUnreadable, "cannot read " + describe(in_));
    if (cancelled_ || cancelRequested()) return fail(ConvertStatus::Cancelled, "");
    if (unclosedQuoteOffset_) {
        counts_.unclosedQuoteLine = linesAtOffsets(in_, {*unclosedQuoteOffset_}).front();
    }
    result_.changes = listChanges(counts_);
    if (!damage_.empty()) result_.damage = damage_.list(in_);
    if (control_.beforePlacing && !control_.beforePlacing(result_)) {
        return fail(ConvertStatus::Cancelled, "");
    }
    if (!output.commit()) {
        const bool placing = output.failedAt() == files::WholeFile::Step::Place;
        return fail(ConvertStatus::OutputUnwritable,
                    (placing ? "cannot put " + describe(out_) + " in place: "
                             : "cannot write " + describe(out_) + ": ") +
                        output.failure());
    }
    reportProgress();
    return true;
}

}  // namespace

ConversionResult convertInBlocks(const fs::path& in, const fs::path& out,
                                 const ConvertControl& control, std::size_t blockSize,
                                 const ConvertOptions& options) {
    return Conversion(in, out, control, options, blockSize).run();
}

}  // namespace conversion

ConversionResult convertFile(const std::filesystem::path& in, const std::filesystem::path& out,
                             const ConvertControl& control) {
    return conversion::convertInBlocks(in, out, control, conversion::defaultBlockSize);
}

ConversionResult convertFile(const std::filesystem::path& in, const std::filesystem::path& out,
                             const ConvertControl& control, const ConvertOptions& options) {
    return conversion::convertInBlocks(in, out, control, conversion::defaultBlockSize, options);
}

}  // namespace kavro
