// kavro-editor-timing: the record editor's figures on a large feed, through the window model
// as a window drives it (no toolkit): the check, opening records from the findings table
// across the file, judging edits as they are typed, saving the corrected file, and the
// process's peak memory. Not a test: it prints figures.
//
// usage: kavro-editor-timing FEED [EDITS]
//   EDITS: how many rejected records to edit before saving (default 200)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "corrected_file.h"
#include "window_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kavro::shell::WindowModel;

// A face that draws nothing and answers the save dialog with one path.
class QuietView : public kavro::shell::WindowView {
  public:
    void redraw(unsigned) override {}
    void wakeFromWorker() override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        wake_.notify_all();
    }
    void setTicking(bool) override {}
    std::optional<fs::path> chooseFileToOpen() override { return std::nullopt; }
    std::optional<fs::path> chooseSaveTarget(kavro::shell::SaveTarget, const fs::path&) override {
        return saveTo;
    }
    std::optional<std::size_t> chooseSheet(const std::vector<std::string>&, std::size_t) override {
        return std::nullopt;
    }
    std::optional<kavro::shell::FindingsExportChoice> chooseFindingsExport(const fs::path&,
                                                                           bool) override {
        return std::nullopt;
    }
    bool openWithDesktop(const fs::path&, std::string&) override { return false; }
    void tellFailure(const std::string& text) override {
        std::fprintf(stderr, "told: %s\n", text.c_str());
    }
    void showAbout(const std::string&, const std::string&) override {}
    void storeRecentFiles(const std::vector<std::string>&) override {}
    void closeWindow() override {}

    void waitForWake(WindowModel& model) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return woken_; });
        woken_ = false;
        lock.unlock();
        model.workEnded();
    }

    std::optional<fs::path> saveTo;

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

struct Spread {
    double median = 0;
    double worst = 0;
    std::size_t count = 0;
    std::size_t over5ms = 0;
};

Spread spreadOf(std::vector<double> times) {
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    const auto over =
        static_cast<std::size_t>(times.end() - std::upper_bound(times.begin(), times.end(), 5.0));
    return {times[times.size() / 2], times.back(), times.size(), over};
}

// Opens the finding at every 1/samples of the table, from its first row to its last.
Spread timeOpening(WindowModel& model, std::size_t samples) {
    std::vector<double> times;
    const std::size_t rows = model.findings().rowCount();
    for (std::size_t sample = 0; sample < samples && rows > 0; ++sample) {
        const std::size_t row = (rows - 1) * sample / std::max<std::size_t>(samples - 1, 1);
        const Clock::time_point start = Clock::now();
        model.editRecordChosen(row);
        times.push_back(millisecondsSince(start));
    }
    return spreadOf(times);
}

// Goes from rejected record to rejected record with F8, typing a stock number into each one
// key by key: each key is an edit judged at once.
Spread timeEditing(WindowModel& model, std::size_t records) {
    constexpr int stockNumber = 5;
    std::vector<double> times;
    model.editorClosed();
    for (std::size_t record = 0; record < records; ++record) {
        model.nextRejectedChosen();
        if (!model.editor()->form().open) break;
        std::string typed = "\"";
        for (const char key : std::string("FIX") + std::to_string(record) + "\"") {
            typed += key;
            const Clock::time_point start = Clock::now();
            model.editorFieldEdited(stockNumber, typed);
            times.push_back(millisecondsSince(start));
        }
        model.editorFieldLeft();
    }
    return spreadOf(times);
}

// MB/s of reading `from` and writing it to `to` in 8 MiB blocks, then removing it.
double plainCopyRate(const fs::path& from, const fs::path& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (in == nullptr || out == nullptr) return 0;
    std::vector<char> block(std::size_t{8} << 20);
    std::uint64_t copied = 0;
    const Clock::time_point start = Clock::now();
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
        copied += std::fwrite(block.data(), 1, got, out);
    }
    std::fclose(out);
    const double seconds = millisecondsSince(start) / 1000;
    std::fclose(in);
    fs::remove(to);
    return static_cast<double>(copied) / 1e6 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kavro-editor-timing FEED [EDITS]\n", stderr);
        return 2;
    }
    const fs::path feed = argv[1];
    const std::size_t edits = argc > 2 ? std::stoul(argv[2]) : 200;
    QuietView view;
    kavro::shell::WindowServices services;
    services.scratchFolder = feed.parent_path();
    WindowModel model(view, {}, services);

    Clock::time_point start = Clock::now();
    model.fileChosen(feed);
    view.waitForWake(model);
    const double checkSeconds = millisecondsSince(start) / 1000;
    std::printf("check: %.1f s, %s\n", checkSeconds,
                kavro::summaryCounts(model.result().summary).c_str());
    if (!model.editor()) return 1;

    const Spread opening = timeOpening(model, 50);
    std::printf("open a record: median %.2f ms, worst %.2f ms (50 across the table)\n",
                opening.median, opening.worst);
    const Spread judging = timeEditing(model, edits);
    std::printf(
        "judge an edit: median %.3f ms, worst %.3f ms, %zu of %zu over 5 ms (%llu records "
        "edited)\n",
        judging.median, judging.worst, judging.over5ms, judging.count,
        static_cast<unsigned long long>(model.editor()->editedRecordCount()));

    // A user saves minutes after the check, whose side files have long been written back by
    // then: each round starts from a sync. The floor is a plain copy of the feed, block by
    // block, just before, since this disk's pace varies from moment to moment.
    const fs::path target = kavro::shell::correctedPathFor(feed);
    const std::vector<kavro::shell::EditedRecord> edited = model.editor()->editedRecords();
    for (int round = 1; round <= 3; ++round) {
        sync();
        const double floorRate = plainCopyRate(feed, target);
        sync();
        start = Clock::now();
        const kavro::shell::CorrectedSave save =
            kavro::shell::saveCorrectedFile(model.editor()->input(), edited, target);
        const double saveSeconds = millisecondsSince(start) / 1000;
        if (save.outcome != kavro::shell::SaveOutcome::Saved) {
            std::fprintf(stderr, "save failed: %s\n", save.sentence.c_str());
            return 1;
        }
        std::printf(
            "save %d: %.2f s, %.0f MB/s (%llu bytes); a plain copy just before: %.0f MB/s\n", round,
            saveSeconds, static_cast<double>(save.bytesWritten) / 1e6 / saveSeconds,
            static_cast<unsigned long long>(save.bytesWritten), floorRate);
        fs::remove(target);
        fs::remove(save.changes);
    }
    std::printf("peak memory: %ld MiB\n", peakResidentMiB());
    return 0;
}
