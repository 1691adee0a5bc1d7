// Hands a workbook's rows from the thread that parses its sheet to a thread that writes them,
// in batches, so that parsing and writing overlap. A batch holds copies of the texts that do
// not last (a reader keeps a row's own texts only until its next row); the shared strings'
// stay where they are. A few batches at most are held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workbook/workbook.h"

namespace kavro::conversion {

class RowPipe {
  public:
    using Take = std::function<void(std::uint64_t rowNumber, const std::vector<workbook::Cell>&)>;
    // `take` is called on the pipe's thread, for each row in order.
    explicit RowPipe(Take take);
    // Drops what was not taken yet.
    ~RowPipe();
    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    // On the parsing thread.
    void put(std::uint64_t rowNumber, const std::vector<workbook::Cell>& cells);
    // Hands over the rows still held and waits until every row has been taken.
    void finish();

  private:
    struct Batch {
        std::vector<std::uint64_t> rowNumbers;
        std::vector<std::size_t> rowEnds;  // each row's end in cells
        std::vector<workbook::Cell> cells;
        std::vector<std::size_t> textStarts;  // in text, of each cell whose text does not last
        std::string text;
        void clear();
    };
    void handOff();
    void serve();
    void takeBatch(const Batch& batch, std::vector<workbook::Cell>& row);

    Take take_;
    Batch current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> filled_;
    std::vector<Batch> spare_;
    bool taking_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kavro::conversion
