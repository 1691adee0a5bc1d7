// The report of one check, kept in a temporary file as the check writes it, with its first part
// in memory for the window to show at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "temporary_file.h"

namespace kavro::shell {

class ReportFile {
  public:
    // About this much of the report is shown; a report box fills with it in well under a second.
    static constexpr std::size_t headLimit = 256 * 1024;

    explicit ReportFile(const std::filesystem::path& folder);

    // The next piece of the report, in order.
    void append(std::string_view piece);
    // Called once the report is whole; false when not all of it could be kept.
    bool finish();

    std::uint64_t size() const { return size_; }
    // The report up to the last block's end within headLimit bytes (the last line end where no
    // block ends there), or the whole report when it is no longer than that. Complete once
    // finish() has been called.
    std::string_view head() const { return head_; }
    std::uint64_t moreBytes() const { return size_ - head_.size(); }
    // Lines after the head, a last line without its line end counted too.
    std::uint64_t moreLines() const;
    bool whole() const { return whole_; }
    // Writes the whole report to `out`.
    bool copyTo(std::ostream& out) const;
    // Hands the whole report to `write` in large pieces, in order, while it returns true.
    bool copyTo(const std::function<bool(std::string_view)>& write) const;

  private:
    void cutHead();
    std::size_t headEnd() const;

    TemporaryFile file_;
    std::string head_;
    bool headCut_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t lineEndsAfterHead_ = 0;
    bool endsWithLineEnd_ = true;
    bool whole_ = true;
};

}  // namespace kavro::shell
