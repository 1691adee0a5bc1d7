// Records found on the conversion's thread are written in the import's format on a thread of
// its own: finding the fields and writing them are each about half of the work. The found
// records travel in batches, each with the block of input that holds them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "damage_log.h"
#include "import_writer.h"
#include "record_scanner.h"

namespace kavro::conversion {

struct ScannedRecord {
    std::size_t begin = 0;  // in the batch's bytes
    std::size_t length = 0;
    std::uint64_t number = 0;    // counting every record from 1, blank ones too
    std::uint64_t offset = 0;    // of its first byte in the input
    std::size_t firstField = 0;  // in the batch's fields
    RecordFields found;          // its `kept` unset: they lie in the batch's fields
};

struct Batch {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::vector<ScannedRecord> records;
    std::vector<FieldBytes> fields;

    // Adds the record that `scanner` found at `begin` of the bytes.
    void add(const RecordScanner& scanner, std::size_t begin, std::uint64_t number,
             std::uint64_t offset);
};

class BatchWriter {
  public:
    BatchWriter(ImportWriter& writer, DamageLog& damage);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // An empty batch whose bytes hold at least `capacity`: a written one, or a new one while
    // fewer than batchCount are about. Waits while every one is still to be written.
    Batch spare(std::size_t capacity);
    void submit(Batch batch);
    // Waits until every batch submitted is written, and ends the thread. Returns the records
    // written that were not blank; rethrows a std::bad_alloc of the thread.
    std::uint64_t finish();

  private:
    static constexpr std::size_t batchCount = 3;

    void serve();
    void write(const Batch& batch);

    ImportWriter& writer_;
    DamageLog& damage_;
    std::uint64_t records_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> full_;
    std::vector<Batch> spare_;
    std::size_t made_ = 1;  // the conversion's own first batch
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kavro::conversion
