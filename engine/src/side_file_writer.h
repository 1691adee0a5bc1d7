// The side files' blocks, written from the findings: one more observer of the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavro/check.h"
#include "lazy_output_file.h"

namespace kavro {

// Gathers a record's findings as they come and, at its verdict, writes its block to the side
// file it goes to: the ERROR file for a rejected record, the WARNING file beside the OK file
// for one accepted with warnings, the OK file alone for the others. Findings that belong to no
// record (hints, failures of input and output) are not its concern.
class SideFileWriter : public CheckObserver {
  public:
    SideFileWriter(LazyOutputFile& ok, LazyOutputFile& error, LazyOutputFile& warning)
        : ok_(ok), error_(error), warning_(warning) {}

    void finding(const Finding& finding) override;
    // Writes the record's block. `line` is the record as the OK file takes it, `owned` whether
    // it lies in a buffer of the check's own rather than in the input's.
    void endRecord(bool rejected, bool warned, std::string_view line, bool owned);

    std::uint64_t accepted() const { return accepted_; }
    std::uint64_t withWarnings() const { return withWarnings_; }
    std::uint64_t rejected() const { return rejected_; }

  private:
    void recordError(const Finding& finding);
    void fieldError(const Finding& finding);
    void warning(const Finding& finding);
    void writeLineBlock(LazyOutputFile& file, std::string_view line);

    LazyOutputFile& ok_;
    LazyOutputFile& error_;
    LazyOutputFile& warning_;
    // The record's warnings, which go to the WARNING file only if no error follows. Their
    // texts stay with the record until its verdict: they are not copied.
    std::vector<std::string_view> warnings_;
    // The record's reader errors share one "ERROR: " line, closed at its verdict.
    bool recordErrorsOpen_ = false;
    std::uint64_t accepted_ = 0;
    std::uint64_t withWarnings_ = 0;
    std::uint64_t rejected_ = 0;
};

}  // namespace kavro
