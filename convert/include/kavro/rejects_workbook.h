// The rejected records of a check as a workbook (.xlsx) to send back to whoever made the feed.
//
// A RejectsGatherer watches the check and keeps its findings: a few bytes each in memory, their
// texts in a temporary file. Once the check has returned, writeRejectsWorkbook reads each
// rejected record's bytes from the input again and writes the workbook, row by row, under a
// temporary name that is renamed into place when it is whole.
//
// The workbook's sheets:
//   Rejected  one row per rejected record, its 31 fields in the catalogue's order under their
//             names. A field that fails has a red fill and its messages as a cell comment. An
//             error of the whole record (too few fields, a quote in the wrong place) marks the
//             row's first cell the same way. A cell's comment holds its messages in the check's
//             order.
//   Findings  every finding: severity, record, line, field, value and message.
//   Summary   the input's name and the check's counts.
// A sheet holds at most 1,048,576 rows: more rejected records or findings than fit go on to
// "Rejected (2)", "Findings (2)" and so on. A text longer than a cell holds (32,767
// characters) is cut, with a note saying so at the end of what is kept. Fields past the 31st
// are not shown (the record's error says there are too many), and of a record longer than
// 8 MiB only what its first 8 MiB hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kavro/check.h"
#include "kavro/system_files.h"

namespace kavro {

class RejectsGatherer : public CheckObserver {
  public:
    // As many findings as a window's findings table holds; the Summary sheet counts the rest.
    static constexpr std::size_t findingLimit = std::size_t{1} << 22;

    // The texts go to a temporary file in `folder` (the system's temporary folder if empty).
    // No more than `limit` findings are kept.
    explicit RejectsGatherer(const std::filesystem::path& folder = {},
                             std::size_t limit = findingLimit);
    ~RejectsGatherer() override;
    RejectsGatherer(const RejectsGatherer&) = delete;
    RejectsGatherer& operator=(const RejectsGatherer&) = delete;

    void finding(const Finding& finding) override;

    std::uint64_t total() const;  // every finding told, those past the limit included
    std::size_t kept() const;
    // Why the texts could not be kept (no temporary file, a full disk); empty when they were.
    const std::string& failure() const;

    struct State;
    const State& state() const { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

struct RejectsWorkbookRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    // The input as it was when its check began: a different file there now is refused, since
    // the findings' places in it would no longer hold.
    std::optional<files::FileVersion> inputVersion;
    const std::atomic<bool>* cancel = nullptr;
};

struct RejectsWorkbookResult {
    bool ok = false;
    bool cancelled = false;
    // A whole sentence naming the file, for a user; empty when ok.
    std::string failure;
    std::uint64_t rejectedRows = 0;
    std::uint64_t findingRows = 0;
};

// Writes the workbook of the check that `gatherer` watched and that returned `summary`. It
// never writes over the input, and after a failure or a cancel leaves the output as it was.
// Only std::bad_alloc escapes.
RejectsWorkbookResult writeRejectsWorkbook(const RejectsWorkbookRequest& request,
                                           const RejectsGatherer& gatherer, const Summary& summary);

}  // namespace kavro
