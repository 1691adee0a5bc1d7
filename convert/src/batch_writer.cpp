/*
 * Runs the writing half of a conversion on a thread of its own. The conversion's thread takes an
 * empty Batch from spare(), fills it through Batch::add and hands it over with submit(). The
 * writer thread writes batches in the order they were submitted, then returns them to the spare
 * pool. At most batchCount batches exist, so the reader waits when the writer falls behind.
 */
#include "batch_writer.h"

#include <new>

namespace kavro::conversion {

void Batch::add(const RecordScanner& scanner, std::size_t begin, std::uint64_t number,
                std::uint64_t offset) {
    ScannedRecord& record = records.emplace_back();
    record.begin = begin;
    record.length = scanner.length();
    record.number = number;
    record.offset = offset;
    record.firstField = fields.size();
    record.found = scanner.found();
    // The kept fields are copied into the batch's own vector and the pointer cleared, since it
    // points into the scanner; write() points it at the copy again from firstField.
    fields.insert(fields.end(), record.found.kept, record.found.kept + record.found.keptCount);
    record.found.kept = nullptr;
}

BatchWriter::BatchWriter(ImportWriter& writer, DamageLog& damage)
    : writer_(writer), damage_(damage) {
    thread_ = std::thread([this] { serve(); });
}

BatchWriter::~BatchWriter() {
    // Reached only without finish(); serve() still writes every batch queued before it returns.
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

Batch BatchWriter::spare(std::size_t capacity) {
    Batch batch;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // made_ starts at 1 for the caller's own first batch, so with batchCount 3 only two more
        // are made here; then the caller blocks until serve() hands one back.
        changed_.wait(lock, [this] { return !spare_.empty() || made_ < batchCount || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        if (!spare_.empty()) {
            batch = std::move(spare_.back());
            spare_.pop_back();
        } else {
            ++made_;
        }
    }
    if (batch.capacity < capacity) {
        batch.bytes.reset(new char[capacity]);
        batch.capacity = capacity;
    }
    return batch;
}

void BatchWriter::submit(Batch batch) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(batch));
    }
    changed_.notify_all();
}

std::uint64_t BatchWriter::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return records_;
}

void BatchWriter::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !full_.empty(); });
        // Stopping alone never ends the loop: it ends only on an empty queue, so finish() waits
        // for every submitted batch.
        if (full_.empty()) return;
        Batch batch = std::move(full_.front());
        full_.pop_front();
        lock.unlock();
        try {
            write(batch);
        } catch (const std::bad_alloc&) {
            lock.lock();
            failure_ = std::current_exception();
            // Queued batches are dropped and waiters woken, so spare() rethrows instead of waiting
            // for a batch that never comes back.
            full_.clear();
            changed_.notify_all();
            return;
        }
        batch.records.clear();
        batch.fields.clear();
        lock.lock();
        spare_.push_back(std::move(batch));
        changed_.notify_all();
    }
}

void BatchWriter::write(const Batch& batch) {
    for (const ScannedRecord& record : batch.records) {
        RecordFields found = record.found;
        found.kept = batch.fields.data() + record.firstField;
        // Any damage noted while this record is written goes under its number and offset.
        damage_.startRecord(record.number, record.offset);
        const std::string_view bytes(batch.bytes.get() + record.begin, record.length);
        if (writer_.writeRecord(bytes, found)) ++records_;
    }
}

}  // namespace kavro::conversion
