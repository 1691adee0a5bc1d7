// A check that holds at each progress report until the test lets it go on, or until it is
// cancelled: the seam through which tests see a check midway.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "kavro/check.h"

namespace kavro::testing {

class GatedCheck {
  public:
    // The engine's check of `path`, passing through `observer`.
    Summary operator()(const std::filesystem::path& path, CheckObserver& observer,
                       const CheckControl& control) {
        Gate gate(*this, observer, control);
        return checkFile(path, gate, control);
    }

    // Lets the check pass `count` more progress reports.
    void allow(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ += count;
        changed_.notify_all();
    }

    // Lets the check run to its end, and every later one too.
    void release() { allow(1 << 30); }

    // Holds the next check, or the one running, at its next progress report.
    void holdFromNow() {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = reached_;
    }

    // Progress reports that the check has reached, the one it holds at included.
    int reached() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }

    // Blocks until the check has reached `count` progress reports.
    void waitUntilReached(int count) const {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return reached_ >= count; });
    }

  private:
    class Gate : public CheckObserver {
      public:
        Gate(GatedCheck& owner, CheckObserver& observer, const CheckControl& control)
            : owner_(owner), observer_(observer), control_(control) {}
        void finding(const Finding& finding) override { observer_.finding(finding); }
        void progress(std::uint64_t bytesRead, std::uint64_t fileSize) override {
            observer_.progress(bytesRead, fileSize);
            owner_.hold(control_);
        }

      private:
        GatedCheck& owner_;
        CheckObserver& observer_;
        const CheckControl& control_;
    };

    void hold(const CheckControl& control) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int mine = ++reached_;
        changed_.notify_all();
        const auto cancelled = [&] { return control.cancel != nullptr && control.cancel->load(); };
        // A cancel sets no condition of ours, so it is looked at now and then.
        while (mine > allowed_ && !cancelled()) {
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int allowed_ = 0;
    int reached_ = 0;
};

}  // namespace kavro::testing
