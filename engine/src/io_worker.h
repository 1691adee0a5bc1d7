// The thread that runs a check's reads and writes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavro {

// Runs a check's reads and writes on a thread of its own, one after the other in the order
// they were posted, so that the check computes while the system moves the bytes.
class IoWorker {
  public:
    using Ticket = std::uint64_t;

    IoWorker();
    // Runs what is still posted, then ends the thread.
    ~IoWorker();
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    // The task must not throw. Its ticket is later than that of every task posted before.
    Ticket post(std::function<void()> task);
    // Returns once the ticket's task and every task before it have run; what they wrote is
    // then visible to the caller.
    void waitFor(Ticket ticket);
    // Returns once every task posted so far has run.
    void drain() { waitFor(postedCount_); }

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> tasks_;
    Ticket postedCount_ = 0;
    Ticket finishedCount_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kavro
