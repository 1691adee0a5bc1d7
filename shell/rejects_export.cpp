#include "rejects_export.h"

#include "kavro/rejects_workbook.h"

namespace kavro::shell {
namespace {

// The table's findings told again, as the check told them, to the workbook's gatherer. A value
// longer than the table keeps is cut there; the Rejected sheet reads the records themselves.
void tellFindings(const FindingStore& store, RejectsGatherer& gatherer) {
    for (std::size_t index = 0; index < store.size(); ++index) {
        const FindingRow row = store.row(index);
        const FindingTexts texts = store.texts(index);
        Finding finding;
        finding.severity = row.severity;
        finding.kind = row.kind;
        finding.record = row.record;
        finding.line = row.line;
        finding.offset = row.offset;
        if (row.offset) finding.length = row.length;
        finding.fieldNumber = row.fieldNumber;
        finding.fieldName = texts.fieldName;
        if (texts.value) finding.value = *texts.value;
        finding.message = texts.message;
        gatherer.finding(finding);
    }
}

}  // namespace

bool exportRejectsWorkbook(const CheckResult& result, const std::filesystem::path& to,
                           std::string& reason) {
    if (!result.findings) return false;
    RejectsGatherer gatherer;
    tellFindings(*result.findings, gatherer);
    if (!gatherer.failure().empty()) {
        reason = gatherer.failure();
        return false;
    }
    const RejectsWorkbookResult written = writeRejectsWorkbook(
        {result.input, to, result.inputVersion, nullptr}, gatherer, result.summary);
    if (!written.ok) reason = written.failure;
    return written.ok;
}

}  // namespace kavro::shell
