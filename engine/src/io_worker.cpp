#include "io_worker.h"

#include <system_error>

namespace kavro {

IoWorker::IoWorker() {
    try {
        thread_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        // No thread to be had: the tasks run as they are posted, which is slower but the same.
    }
}

IoWorker::~IoWorker() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    posted_.notify_one();
    thread_.join();
}

IoWorker::Ticket IoWorker::post(std::function<void()> task) {
    if (!thread_.joinable()) {
        task();
        return ++postedCount_;
    }
    Ticket ticket = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        ticket = ++postedCount_;
    }
    posted_.notify_one();
    return ticket;
}

void IoWorker::waitFor(Ticket ticket) {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return finishedCount_ >= ticket; });
}

void IoWorker::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        posted_.wait(lock, [&] { return !tasks_.empty() || stopping_; });
        // Stopping only once every posted task has run.
        if (tasks_.empty()) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        ++finishedCount_;
        finished_.notify_all();
    }
}

}  // namespace kavro
