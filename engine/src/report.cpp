#include <array>
#include <string>

#include "kavro/check.h"
#include "wording.h"

namespace kavro {

namespace {

// The report is handed on in pieces of about this size.
constexpr std::size_t reportPiece = 1 << 16;

bool isRecordLevel(FindingKind kind) { return scopeOf(kind) == KindScope::Record; }
bool isIoFailure(FindingKind kind) { return scopeOf(kind) == KindScope::InputOutput; }

}  // namespace

// What the report has shown so far: each kind of warning has its line in the report once per
// field and check, and the preamble comes before the first.
struct ReportWriter::State {
    std::string pending;
    bool anyWarning = false;
    std::array<bool, fieldCount> requiredShown{};  // shared by both missing-value warnings
    std::array<bool, fieldCount> lengthShown{};
    bool optionsShown = false;
    // A record's reader errors share one "ERROR: " line, closed by the next finding.
    bool recordBlockOpen = false;
    std::uint64_t openRecord = 0;
};

ReportWriter::ReportWriter(TextSink sink)
    : sink_(std::move(sink)), state_(std::make_unique<State>()) {}

ReportWriter::~ReportWriter() = default;

void ReportWriter::finding(const Finding& finding) {
    if (finding.severity == Severity::Hint || finding.severity == Severity::Advice) return;
    const bool continuesBlock = state_->recordBlockOpen && isRecordLevel(finding.kind) &&
                                finding.kind != FindingKind::HeaderRow &&
                                finding.record == state_->openRecord;
    if (!continuesBlock) closeRecordBlock();
    if (isIoFailure(finding.kind)) {
        ioFailure(finding);
    } else if (isRecordLevel(finding.kind)) {
        recordError(finding);
    } else if (finding.severity == Severity::Error) {
        fieldError(finding);
    } else {
        warning(finding);
    }
    if (state_->pending.size() >= reportPiece) {
        sink_(state_->pending);
        state_->pending.clear();
    }
}

void ReportWriter::finish() {
    closeRecordBlock();
    if (!state_->pending.empty()) sink_(state_->pending);
    state_->pending.clear();
}

// A long piece (a field's value can be as long as its record) goes on without a copy.
void ReportWriter::append(std::string_view text) {
    reported_ += text.size();
    if (text.size() < reportPiece) {
        state_->pending += text;
        return;
    }
    if (!state_->pending.empty()) sink_(state_->pending);
    state_->pending.clear();
    sink_(text);
}

void ReportWriter::closeRecordBlock() {
    if (!state_->recordBlockOpen) return;
    state_->recordBlockOpen = false;
    append(wording::lineBreak);
}

void ReportWriter::recordError(const Finding& finding) {
    if (!state_->recordBlockOpen) {
        append(wording::recordHeading(*finding.record, *finding.line));
        append(wording::errorPrefix);
        state_->recordBlockOpen = true;
        state_->openRecord = *finding.record;
    }
    append(finding.message);
    append(finding.messageEnd);
}

void ReportWriter::fieldError(const Finding& finding) {
    append(wording::recordHeading(*finding.record, *finding.line));
    wording::fieldErrorLines(finding, [this](std::string_view piece) { append(piece); });
    append(wording::lineBreak);
}

void ReportWriter::warning(const Finding& finding) {
    const std::size_t slot = finding.fieldNumber > 0 ? std::size_t(finding.fieldNumber - 1) : 0;
    bool* shown = &state_->optionsShown;
    if (finding.kind == FindingKind::RequiredEmpty || finding.kind == FindingKind::NumberExpected) {
        shown = &state_->requiredShown[slot];
    } else if (finding.kind == FindingKind::OverLongRepaired ||
               finding.kind == FindingKind::OverLongTolerated) {
        shown = &state_->lengthShown[slot];
    }
    if (!state_->anyWarning) append(wording::warningPreamble());
    state_->anyWarning = true;
    if (!*shown) {
        // In pieces: the message can hold a value as long as the record.
        append(wording::reportWarningStart(*finding.line));
        append(finding.message);
        append(wording::lineBreak);
    }
    *shown = true;
}

void ReportWriter::ioFailure(const Finding& finding) {
    append(wording::errorPrefix);
    append(finding.message);
    append(wording::lineBreak);
}

std::string reportOf(const std::filesystem::path& path, Summary* summary) {
    std::string report;
    ReportWriter writer([&report](std::string_view piece) { report += piece; });
    const Summary result = checkFile(path, writer);
    writer.finish();
    if (summary != nullptr) *summary = result;
    return report;
}

}  // namespace kavro
