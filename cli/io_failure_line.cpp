#include "io_failure_line.h"

namespace kavro::cli {

namespace {

// Any other error that belongs to no record is a failure of input and output too, of a kind
// added later: its meaning stands for the reason.
std::optional<std::string_view> fixedReason(const Finding& finding) {
    switch (finding.kind) {
        case FindingKind::InputUnopenable:
            return "could not be opened";
        case FindingKind::ReadFailed:
            return "could not be read";
        case FindingKind::OutputUnwritable:
            return "could not be written";
        case FindingKind::StaleUnremovable:
            return "side file of an earlier check could not be removed";
        case FindingKind::InputChanged:
            return "input changed while it was checked";
        default:
            break;
    }
    if (finding.record || finding.severity != Severity::Error) return std::nullopt;
    return kindMeaning(finding.kind);
}

}  // namespace

std::optional<std::string> ioFailureLine(std::string_view input, const Finding& finding) {
    const std::optional<std::string_view> fixed = fixedReason(finding);
    if (!fixed) return std::nullopt;
    const std::string_view file = finding.file.empty() ? input : finding.file;
    const std::string_view reason = finding.reason.empty() ? *fixed : finding.reason;
    return "kavro-check: " + std::string(file) + ": " + std::string(reason) + "\n";
}

}  // namespace kavro::cli
