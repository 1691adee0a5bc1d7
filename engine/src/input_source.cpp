#include <algorithm>
#include <cstring>

#include "engine_internal.h"

namespace kavro {

InputSource::InputSource(std::FILE* file)
    : file_(file), buffer_(new char[blockSize]), bufferSize_(blockSize) {
    // Our own block buffer makes stdio's redundant: every fread goes straight to the system.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

InputSource::InputSource(std::string_view bytes, std::size_t failAfter)
    : memory_(bytes), failAfter_(failAfter) {}

bool InputSource::fill() {
    if (next_ != last_) return true;
    if (atEnd_ || failed_ || !readMore()) {
        endSeen_ = true;
        return false;
    }
    return true;
}

bool InputSource::readMore() {
    if (file_ == nullptr) {
        // Memory input is handed over in one piece, or cut short by a simulated read error.
        const std::size_t usable = std::min(memory_.size(), failAfter_);
        keep_ = next_ = memory_.data();
        last_ = next_ + usable;
        atEnd_ = usable == memory_.size();
        failed_ = !atEnd_;
        return usable > 0;
    }
    const std::size_t keptSize = keep_ == nullptr ? 0 : static_cast<std::size_t>(last_ - keep_);
    const char* keptBytes = keep_ == nullptr ? buffer_.get() : keep_;
    if (keptSize > bufferSize_ / 2) {
        // A record that fills half the buffer doubles it, so that reads stay large.
        std::unique_ptr<char[]> larger(new char[bufferSize_ * 2]);
        std::memcpy(larger.get(), keptBytes, keptSize);
        buffer_ = std::move(larger);
        bufferSize_ *= 2;
    } else if (keptSize > 0) {
        std::memmove(buffer_.get(), keptBytes, keptSize);
    }
    keep_ = buffer_.get();
    next_ = keep_ + keptSize;
    const std::size_t wanted = bufferSize_ - keptSize;
    const std::size_t got = std::fread(buffer_.get() + keptSize, 1, wanted, file_);
    last_ = next_ + got;
    if (got < wanted) {
        failed_ = std::ferror(file_) != 0;
        atEnd_ = !failed_;
    }
    return got > 0;
}

void RunState::replaceInLine(std::size_t at, std::size_t length, std::string_view text) {
    // The line is a view into the input until its first change.
    if (currentLine.data() != ownedLine.data() || currentLine.size() != ownedLine.size()) {
        ownedLine.assign(currentLine);
    }
    ownedLine.replace(at, length, text);
    currentLine = ownedLine;
}

}  // namespace kavro
