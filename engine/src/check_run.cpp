#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_internal.h"

namespace kavro {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t reportPiece = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

bool isHeaderRow(const RunState& state) {
    for (std::size_t i = 0; i < state.recordFields.size(); ++i) {
        const std::string_view value = state.recordFields[i];
        if (value.size() < 3) return false;
        if (i < 20 && value.find_first_of("0123456789") != std::string_view::npos) return false;
    }
    return true;
}

bool isBlankRecord(const RunState& state) {
    for (const std::string_view value : state.recordFields) {
        if (!isBlankAfterTrim(value)) return false;
    }
    return true;
}

class CheckRun {
  public:
    CheckRun(const std::string& path, CheckContext& context, const ReportSink* sink)
        : context_(context),
          sink_(sink),
          okFile_(path + std::string(okSuffix), worker_),
          errorFile_(path + std::string(errorSuffix), worker_),
          warningFile_(path + std::string(warningSuffix), worker_) {}

    void run(InputFile input);

  private:
    void handleRecord(InputSource& input);
    void writeRecord();
    void writeBlock(LazyOutputFile& file, const std::string& lines);
    void finishSideFiles();
    void removeStaleSideFile(const LazyOutputFile& file);
    void reportIoFailure(const std::string& line);
    void passReportOn(std::size_t atLeast);

    CheckContext& context_;
    const ReportSink* sink_;  // never null
    RunState state_;
    // Before the side files, which wait for its writes until they are destroyed.
    IoWorker worker_;
    LazyOutputFile okFile_;
    LazyOutputFile errorFile_;
    LazyOutputFile warningFile_;
    bool recordSeen_ = false;
    bool readFailed_ = false;
};

void CheckRun::run(InputFile input) {
    state_.currentLine = {};
    {
        // Its reads are over before the file is closed.
        InputSource source(input.get(), worker_);
        source.beforeMove([this] { okFile_.postLasting(); });
        while (source.good() && !readFailed_) handleRecord(source);
        okFile_.postLasting();
    }
    if (readFailed_) {
        reportIoFailure("ERROR: Reading the input file failed on line " +
                        std::to_string(context_.lineNumber) +
                        "; the rest of the file was not checked.\r\n");
    }
    input.reset();
    finishSideFiles();
    passReportOn(0);
}

void CheckRun::handleRecord(InputSource& input) {
    beginRecord(context_, state_);
    bool readCorrectly = readRecord(context_, input, state_);
    if (input.failed()) {
        // The record was cut short by the failure: half a record is neither judged nor written.
        readFailed_ = true;
        return;
    }
    if (!readCorrectly) {
        if (!state_.quoteAfterQuote && isBlankRecord(state_)) {
            state_.currentLine = {};
            return;
        }
        context_.hasError = true;
        reportRecordError(context_, state_);
    }
    if (!recordSeen_) {
        recordSeen_ = true;
        if (readCorrectly && isHeaderRow(state_)) {
            context_.hasError = true;
            context_.message = "Don't include the Header row";
            reportRecordError(context_, state_);
            readCorrectly = false;
        }
    }
    for (std::string_view& field : state_.recordFields) field = trimmedView(field);
    if (readCorrectly) {
        if (validateFields(context_, state_)) {
            splitOptions(context_, state_);
        } else {
            reportFieldError(context_, state_);
        }
    }
    writeRecord();
    passReportOn(reportPiece);
    state_.errorStream.clear();
    state_.warningStream.clear();
    state_.currentLine = {};
}

void CheckRun::writeRecord() {
    if (context_.hasError) {
        writeBlock(errorFile_, state_.errorStream);
        ++context_.rejectedRecords;
        return;
    }
    if (context_.hasWarning) {
        writeBlock(warningFile_, state_.warningStream);
        ++context_.warningRecords;
    }
    // A record as read stays in the input's buffer until the input moves on: the OK file is
    // written from there. A changed record is copied.
    if (state_.currentLine.data() == state_.ownedLine.data()) {
        okFile_.write(state_.currentLine);
    } else {
        okFile_.writeLasting(state_.currentLine);
    }
    ++context_.acceptedRecords;
}

void CheckRun::writeBlock(LazyOutputFile& file, const std::string& lines) {
    file.write(lines);
    file.write("Line: ");
    file.write(state_.currentLine);
    file.write("\r\n\r\n");
}

void CheckRun::finishSideFiles() {
    for (LazyOutputFile* file : {&okFile_, &errorFile_, &warningFile_}) {
        if (!file->finish()) {
            reportIoFailure("ERROR: The output file " + file->fileName() +
                            " could not be written.\r\n");
        }
    }
    if (readFailed_) return;
    for (const LazyOutputFile* file : {&okFile_, &errorFile_, &warningFile_}) {
        if (!file->opened()) removeStaleSideFile(*file);
    }
}

// A side file that this check did not write belongs to an earlier version of the input.
void CheckRun::removeStaleSideFile(const LazyOutputFile& file) {
    const fs::path name(file.fileName());
    std::error_code error;
    if (!fs::exists(fs::symlink_status(name, error)) || fs::is_directory(name, error)) return;
    if (!fs::remove(name, error) && error) {
        reportIoFailure("ERROR: The output file " + file.fileName() +
                        " from an earlier check could not be removed.\r\n");
    }
}

// The report leaves in pieces, so that memory does not grow with the errors.
void CheckRun::passReportOn(std::size_t atLeast) {
    if (state_.reportStream.size() < std::max<std::size_t>(atLeast, 1)) return;
    (*sink_)(state_.reportStream);
    state_.reportStream.clear();
}

void CheckRun::reportIoFailure(const std::string& line) {
    state_.reportStream += line;
    context_.ioFailed = true;
}

std::string unopenableInput(const std::string& path, int error, CheckContext& context) {
    context.ioFailed = true;
    return "ERROR: The input file could not be opened: " + path + " (" + std::strerror(error) +
           ")\r\n";
}

}  // namespace

void beginRecord(CheckContext& context, RunState& state) {
    context.hasError = false;
    context.hasWarning = false;
    state.clearRecordFields();
    state.optionValues = {};
    context.message.clear();
}

std::string checkFile(const std::string& path, CheckContext& context) {
    std::string report;
    checkFile(path, context, [&report](std::string_view piece) { report += piece; });
    return report;
}

std::uint64_t checkFile(const std::string& path, CheckContext& context, const ReportSink& sink) {
    std::uint64_t reported = 0;
    const ReportSink counting = [&](std::string_view piece) {
        reported += piece.size();
        sink(piece);
    };
    std::error_code error;
    if (fs::is_directory(fs::path(path), error)) {
        counting(unopenableInput(path, EISDIR, context));
        return reported;
    }
    InputFile input(std::fopen(path.c_str(), "rb"));
    if (!input) {
        counting(unopenableInput(path, errno, context));
        return reported;
    }
    CheckRun(path, context, &counting).run(std::move(input));
    return reported;
}

}  // namespace kavro
