#include "input_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "record_state.h"

namespace kavro {

InputSource::InputSource(std::FILE* file, IoWorker& worker)
    : file_(file), waits_(waitsForBytes(file)), worker_(&worker) {
    // Our own blocks make stdio's buffer redundant: every fread goes straight to the system.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

void InputSource::startBlock(std::size_t index) {
    blocks_[index].storage.reset(new char[seamSize + blockSize]);
    startedBlocks_ = index + 1;
    postRead(index);
}

InputSource::InputSource(std::string_view bytes, std::size_t failAfter)
    : memory_(bytes), failAfter_(failAfter) {}

InputSource::~InputSource() {
    if (worker_ != nullptr) worker_->drain();
}

bool InputSource::fill() {
    if (next_ != last_) return true;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) stopped_ = true;
    if (stopped_ || atEnd_ || failed_ || !(file_ == nullptr ? readFromMemory() : takeBlock())) {
        endSeen_ = true;
        return false;
    }
    if (onProgress_) onProgress_(readTotal_);
    return true;
}

// Memory input is handed over in one piece, or cut short by a simulated read error.
bool InputSource::readFromMemory() {
    const std::size_t usable = std::min(memory_.size(), failAfter_);
    keep_ = next_ = memory_.data();
    last_ = next_ + usable;
    readTotal_ = usable;
    atEnd_ = usable == memory_.size();
    failed_ = !atEnd_;
    return usable > 0;
}

bool InputSource::takeBlock() {
    if (beforeMove_) beforeMove_();
    // The first read waits for the first fill, so that it sees the stop flag. The other blocks
    // are read ahead only once the file turns out to be larger than one.
    if (startedBlocks_ == 0) startBlock(0);
    const std::size_t index = nextBlock_;
    Block& block = blocks_[index];
    worker_->waitFor(block.ticket);
    nextBlock_ = (index + 1) % blockCount;
    // Read before the block is released: its next read overwrites it.
    const std::size_t got = block.got;
    if (block.stopped) {
        // A cancel ended the wait for bytes: what the block holds is not checked.
        stopped_ = true;
        return false;
    }
    if (got < blockSize) {
        // The file ends in this block (or could not be read further): nothing more to read.
        failed_ = block.failed;
        readError_ = block.error;
        atEnd_ = !failed_;
    } else {
        while (startedBlocks_ < blockCount) startBlock(startedBlocks_);
    }
    const std::size_t keptSize = keep_ == nullptr ? 0 : static_cast<std::size_t>(last_ - keep_);
    char* start = block.bytes() - keptSize;
    if (keptSize <= seamSize) {
        if (keptSize > 0) std::memcpy(start, keep_, keptSize);
        release(holder_);
        holder_ = index;
    } else {
        start = joinInOverflow(keptSize, block.bytes(), got);
        release(holder_);
        holder_ = noBlock;
        release(index);
    }
    keep_ = start;
    next_ = start + keptSize;
    last_ = next_ + got;
    readTotal_ += got;
    return got > 0;
}

// The kept bytes, followed by the block's, in the overflow buffer; it doubles when it must
// grow, so that a long record costs time in proportion to its length.
char* InputSource::joinInOverflow(std::size_t keptSize, const char* bytes, std::size_t got) {
    const std::size_t needed = keptSize + got;
    // Writes posted from records in the overflow buffer, in this or an earlier use of it, must
    // be done before it changes.
    if (overflowSize_ > 0) worker_->drain();
    if (needed > overflowSize_) {
        const std::uint64_t most =
            holdLimit_ > UINT64_MAX - blockSize ? UINT64_MAX : holdLimit_ + blockSize;
        const std::size_t doubled = std::size_t(std::min<std::uint64_t>(overflowSize_ * 2, most));
        const std::size_t size = std::max(needed, doubled);
        std::unique_ptr<char[]> larger(new char[size]);
        std::memcpy(larger.get(), keep_, keptSize);
        overflow_ = std::move(larger);
        overflowSize_ = size;
    } else if (keep_ != overflow_.get()) {
        // The kept bytes may lie in the overflow buffer itself.
        std::memmove(overflow_.get(), keep_, keptSize);
    }
    std::memcpy(overflow_.get() + keptSize, bytes, got);
    return overflow_.get();
}

// The block's bytes are no longer scanned: it reads the file's next block, unless the file
// has ended.
void InputSource::release(std::size_t index) {
    if (index == noBlock || atEnd_ || failed_) return;
    postRead(index);
}

void InputSource::postRead(std::size_t index) {
    Block& block = blocks_[index];
    block.ticket = worker_->post([this, &block] {
        const BlockRead read = readBlock(file_, waits_, block.bytes(), blockSize, stop_);
        block.got = read.got;
        block.failed = read.failed;
        block.stopped = read.stopped;
        block.error = read.error;
    });
}

void RecordState::replaceInLine(std::size_t at, std::size_t length, std::string_view text) {
    if (currentLine.data() == ownedLine.data() && currentLine.size() == ownedLine.size()) {
        ownedLine.replace(at, length, text);
        currentLine = ownedLine;
        return;
    }
    // The line is a view into the input until its first change, which is made as the owned
    // copy is: a long value replaced by a short one is never copied.
    std::string changed;
    changed.reserve(currentLine.size() - length + text.size());
    changed.append(currentLine.substr(0, at));
    changed.append(text);
    changed.append(currentLine.substr(at + length));
    ownedLine.swap(changed);
    currentLine = ownedLine;
}

}  // namespace kavro
