#include <algorithm>

#include "engine_internal.h"

namespace kavro {

InputSource::InputSource(std::FILE* file) : file_(file), buffer_(blockSize) {
    // Our own block buffer makes stdio's redundant: every fread goes straight to the system.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

InputSource::InputSource(std::string_view bytes, std::size_t failAfter)
    : memory_(bytes), failAfter_(failAfter) {}

bool InputSource::fill() {
    if (next_ != last_) return true;
    if (atEnd_ || failed_) {
        endSeen_ = true;
        return false;
    }
    if (file_ == nullptr) {
        // Memory input is handed over in one piece, or cut short by a simulated read error.
        const std::size_t usable = std::min(memory_.size(), failAfter_);
        next_ = memory_.data();
        last_ = next_ + usable;
        atEnd_ = usable == memory_.size();
        failed_ = !atEnd_;
        return fill();
    }
    const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    next_ = buffer_.data();
    last_ = next_ + got;
    if (got < buffer_.size()) {
        failed_ = std::ferror(file_) != 0;
        atEnd_ = !failed_;
    }
    return fill();
}

}  // namespace kavro
