/*
 * Tallies one check's advice findings by kind and turns them into report lines. add counts each
 * Advice finding and records the line of the first finding of a new kind. lines writes one line
 * per kind.
 */
#include "advice_lines.h"

#include <algorithm>

namespace kavro::cli {

void AdviceTally::add(const Finding& finding) {
    if (finding.severity != Severity::Advice) return;
    for (Kind& kind : kinds_) {
        if (kind.kind == finding.kind) {
            ++kind.count;
            return;
        }
    }
    // The first finding of a kind fixes that kind's line; a finding that has no line records 0.
    kinds_.push_back({finding.kind, 1, finding.firstLine.value_or(0)});
}

std::vector<std::string> AdviceTally::lines(const std::string& file) const {
    std::vector<Kind> sorted = kinds_;
    // Sorting a copy keeps lines const, and reports the kinds in FindingKind order rather than in
    // the order they first appeared.
    std::sort(sorted.begin(), sorted.end(),
              [](const Kind& a, const Kind& b) { return a.kind < b.kind; });
    std::vector<std::string> lines;
    for (const Kind& kind : sorted) {
        lines.push_back("kavro-check: " + file +
                        ": advice: " + adviceCountText(kind.kind, kind.count) + " (first on line " +
                        std::to_string(kind.firstLine) + ")\n");
    }
    return lines;
}

}  // namespace kavro::cli
