#include "side_file_writer.h"

#include "wording.h"

namespace kavro {

// Advice never reaches the side files: they are the import's verdict alone.
void SideFileWriter::finding(const Finding& finding) {
    if (!finding.record || finding.severity == Severity::Advice) return;
    if (scopeOf(finding.kind) == KindScope::Record) {
        recordError(finding);
    } else if (finding.severity == Severity::Error) {
        fieldError(finding);
    } else {
        warning(finding);
    }
}

// Each repeat of a message is a finding of its own: a record can repeat one a million times.
void SideFileWriter::recordError(const Finding& finding) {
    if (!recordErrorsOpen_) error_.write(wording::errorPrefix);
    recordErrorsOpen_ = true;
    error_.write(finding.message);
    error_.write(finding.messageEnd);
}

// Written at once, piece by piece: a field's value can be as long as the record.
void SideFileWriter::fieldError(const Finding& finding) {
    wording::fieldErrorLines(finding, [this](std::string_view piece) { error_.write(piece); });
}

void SideFileWriter::warning(const Finding& finding) { warnings_.push_back(finding.message); }

void SideFileWriter::endRecord(bool rejected, bool warned, std::string_view line, bool owned) {
    if (rejected) {
        if (recordErrorsOpen_) error_.write(wording::lineBreak);
        recordErrorsOpen_ = false;
        writeLineBlock(error_, line);
        ++rejected_;
    } else {
        if (warned) {
            for (const std::string_view message : warnings_) {
                warning_.write(wording::warningPrefix);
                warning_.write(message);
                warning_.write(wording::lineBreak);
            }
            writeLineBlock(warning_, line);
            ++withWarnings_;
        }
        // A record as read stays in the input's buffer until the input moves on: the OK file
        // is written from there. A changed record is copied.
        if (owned) {
            ok_.write(line);
        } else {
            ok_.writeLasting(line);
        }
        ++accepted_;
    }
    warnings_.clear();
}

void SideFileWriter::writeLineBlock(LazyOutputFile& file, std::string_view line) {
    file.write(wording::recordLinePrefix);
    file.write(line);
    file.write(wording::lineBreak);
    file.write(wording::lineBreak);
}

}  // namespace kavro
