// The advice of one check as kavro-check's text mode says it: one line per kind on standard
// error, with its count and the line of its first record, and nothing per record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/check.h"

namespace kavro::cli {

class AdviceTally {
  public:
    // Findings of other severities are passed over.
    void add(const Finding& finding);
    // "kavro-check: FILE: advice: 12 VINs fail their check digit (first on line 4)\n", one for
    // each kind given, in the order of the kinds.
    std::vector<std::string> lines(const std::string& file) const;

  private:
    struct Kind {
        FindingKind kind;
        std::uint64_t count = 0;
        std::uint64_t firstLine = 0;
    };
    std::vector<Kind> kinds_;
};

}  // namespace kavro::cli
