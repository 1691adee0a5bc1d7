/*
 * Carries rows from the caller's thread to one worker thread, in batches, and the worker hands
 * each row to take_. put copies rows into the current batch, and handOff queues that batch in
 * filled_ once it holds about 1 MiB of text or 16,384 cells. serve takes queued batches under
 * mutex_ and returns them to spare_ for reuse. Four batches circulate: the one being filled and
 * three spares, so the caller blocks while the other three are queued or being taken.
 */
#include "row_pipe.h"

namespace kavro::conversion {
namespace {

// A batch is handed over at about this much text, or this many cells.
constexpr std::size_t batchText = std::size_t(1) << 20;
constexpr std::size_t batchCells = 16384;
// These spares, beside the batch being filled, bound the memory held between the threads.
constexpr std::size_t batchesHeld = 3;

}  // namespace

void RowPipe::Batch::clear() {
    rowNumbers.clear();
    rowEnds.clear();
    cells.clear();
    textStarts.clear();
    text.clear();
}

RowPipe::RowPipe(Take take) : take_(std::move(take)) {
    spare_.resize(batchesHeld);
    thread_ = std::thread([this] { serve(); });
}

RowPipe::~RowPipe() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Batches not yet taken are dropped, so finish must come first for every row to be
        // delivered; join waits for a batch already being taken.
        filled_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void RowPipe::put(std::uint64_t rowNumber, const std::vector<workbook::Cell>& cells) {
    current_.rowNumbers.push_back(rowNumber);
    for (const workbook::Cell& cell : cells) {
        current_.cells.push_back(cell);
        // A cell whose text lasts keeps its own view; the other cells' texts are copied, and only
        // those cells get a start offset.
        if (cell.textLasts) continue;
        current_.textStarts.push_back(current_.text.size());
        current_.text.append(cell.text.data(), cell.text.size());
    }
    current_.rowEnds.push_back(current_.cells.size());
    if (current_.text.size() >= batchText || current_.cells.size() >= batchCells) handOff();
}

// Waits for a spare batch when every one is still held.
void RowPipe::handOff() {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.push_back(std::move(current_));
    changed_.notify_all();
    changed_.wait(lock, [this] { return !spare_.empty(); });
    current_ = std::move(spare_.back());
    spare_.pop_back();
    current_.clear();
}

void RowPipe::finish() {
    if (!current_.rowNumbers.empty()) handOff();
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns once every queued batch has been taken, including the one in progress.
    changed_.wait(lock, [this] { return filled_.empty() && !taking_; });
}

void RowPipe::serve() {
    std::vector<workbook::Cell> row;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !filled_.empty(); });
        if (stopping_) return;
        Batch batch = std::move(filled_.front());
        filled_.pop_front();
        taking_ = true;
        lock.unlock();
        takeBatch(batch, row);
        lock.lock();
        taking_ = false;
        spare_.push_back(std::move(batch));
        changed_.notify_all();
    }
}

// The cells' texts that do not last point into the batch's own copy.
void RowPipe::takeBatch(const Batch& batch, std::vector<workbook::Cell>& row) {
    std::size_t cell = 0;
    std::size_t copied = 0;
    for (std::size_t index = 0; index < batch.rowNumbers.size(); ++index) {
        row.clear();
        for (; cell < batch.rowEnds[index]; ++cell) {
            row.push_back(batch.cells[cell]);
            if (row.back().textLasts) continue;
            // copied counts only the copied cells, matching textStarts.
            row.back().text =
                std::string_view(batch.text)
                    .substr(batch.textStarts[copied++], batch.cells[cell].text.size());
        }
        take_(batch.rowNumbers[index], row);
    }
}

}  // namespace kavro::conversion
