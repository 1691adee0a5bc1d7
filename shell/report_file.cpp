#include "report_file.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "kavro/check.h"

namespace kavro::shell {

namespace {

// A line that starts a block, as far as the head needs to see of it.
constexpr std::size_t blockStartLength =
    1 + std::max(errorBlockStart.size(), warningLineStart.size());

}  // namespace

ReportFile::ReportFile(const std::filesystem::path& folder) : file_(folder, "kavro-report-") {}

void ReportFile::append(std::string_view piece) {
    if (piece.empty()) return;
    size_ += piece.size();
    endsWithLineEnd_ = piece.back() == '\n';
    if (!file_.out().write(piece.data(), static_cast<std::streamsize>(piece.size()))) {
        whole_ = false;
    }
    if (headCut_) {
        lineEndsAfterHead_ +=
            static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
        return;
    }
    head_.append(piece);
    // The head is cut once a block's first line that starts within the limit is whole in it.
    if (head_.size() > headLimit + blockStartLength) cutHead();
}

// Where the last block that starts within the limit starts; failing that, after the last line
// end within it; failing that, at the limit.
std::size_t ReportFile::headEnd() const {
    std::size_t keep = 0;
    for (const std::string_view start : {errorBlockStart, warningLineStart}) {
        const std::size_t found = head_.rfind("\n" + std::string(start), headLimit - 1);
        if (found != std::string::npos) keep = std::max(keep, found + 1);
    }
    if (keep > 0) return keep;
    const std::size_t lastLineEnd = head_.rfind('\n', headLimit - 1);
    return lastLineEnd == std::string::npos ? headLimit : lastLineEnd + 1;
}

void ReportFile::cutHead() {
    const std::size_t keep = headEnd();
    lineEndsAfterHead_ += static_cast<std::uint64_t>(
        std::count(head_.begin() + static_cast<std::ptrdiff_t>(keep), head_.end(), '\n'));
    head_.resize(keep);
    head_.shrink_to_fit();
    headCut_ = true;
}

bool ReportFile::finish() {
    if (!headCut_ && head_.size() > headLimit) cutHead();
    if (!file_.closeForReading()) whole_ = false;
    return whole_;
}

std::uint64_t ReportFile::moreLines() const {
    if (moreBytes() == 0) return 0;
    return lineEndsAfterHead_ + (endsWithLineEnd_ ? 0 : 1);
}

bool ReportFile::copyTo(std::ostream& out) const {
    return copyTo([&out](std::string_view piece) {
        return static_cast<bool>(
            out.write(piece.data(), static_cast<std::streamsize>(piece.size())));
    });
}

bool ReportFile::copyTo(const std::function<bool(std::string_view)>& write) const {
    std::ifstream in(file_.path(), std::ios::binary);
    std::vector<char> buffer(1 << 20);
    std::uint64_t copied = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (!write(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
        copied += static_cast<std::uint64_t>(got);
    }
    return copied == size_;
}

}  // namespace kavro::shell
