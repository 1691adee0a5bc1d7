/*
 * Runs one conversion on a worker thread, in the same pattern as a check session. start() resets
 * the atomics and the outcome, then launches run(). run() passes the converter a control holding
 * the cancel flag and a progress callback that writes the atomics. finish() joins the worker and
 * moves the outcome out. Two free functions then word the outcome for the window.
 */
#include "convert_session.h"

#include <new>
#include <utility>

#include "kavro/check.h"
#include "kavro/system_files.h"
#include "wording.h"

namespace kavro::shell {

namespace fs = std::filesystem;

std::string conversionFailureText(const ConversionOutcome& outcome) {
    // Checked first because an out-of-memory outcome's result is left default-constructed. Any
    // status other than Converted or Cancelled reports the converter's own message.
    if (outcome.outOfMemory) return wording::conversionOutOfMemory(outcome.output);
    switch (outcome.result.status) {
        case ConvertStatus::Converted:
            return {};
        case ConvertStatus::Cancelled:
            return wording::conversionCancelled(outcome.output);
        default:
            break;
    }
    return wording::conversionFailed(outcome.result.message);
}

std::string conversionNote(const ConversionOutcome& outcome) {
    std::string note = wording::conversionNoteStart(outcome.input, outcome.result.sheet);
    if (outcome.result.changes.empty()) note += wording::conversionChangedNothing;
    // Each change and each damage entry is appended as " text;".
    for (const Change& change : outcome.result.changes) note += " " + change.text + ";";
    for (const Damage& damage : outcome.result.damage) note += " " + damage.text + ";";
    // Turns the last appended ';' into the sentence's full stop when there is at least one change
    // or damage entry.
    note.back() = '.';
    return note;
}

ConversionResult converterConvert(const fs::path& input, const fs::path& output,
                                  const ConvertControl& control, const ConvertOptions& options) {
    return convertFile(input, output, control, options);
}

ConvertSession::~ConvertSession() {
    if (!busy()) return;
    cancel();
    worker_.join();
}

void ConvertSession::start(fs::path input, fs::path output, std::function<void()> whenEnded,
                           ConvertOptions options) {
    // A previous conversion still held is joined, and its outcome is dropped.
    if (busy()) finish();
    options_ = std::move(options);
    cancel_ = false;
    ended_ = false;
    bytesRead_ = 0;
    fileSize_ = 0;
    outcome_ = ConversionOutcome{};
    outcome_.input = std::move(input);
    outcome_.output = std::move(output);
    worker_ = std::thread(&ConvertSession::run, this, std::move(whenEnded));
}

void ConvertSession::run(std::function<void()> whenEnded) {
    ConvertControl control;
    control.cancel = &cancel_;
    // Runs on the worker. It writes the atomics so that progress() can read them from any thread.
    control.progress = [this](std::uint64_t bytesRead, std::uint64_t fileSize) {
        fileSize_ = fileSize;
        bytesRead_ = bytesRead;
    };
    try {
        outcome_.result = convert_(outcome_.input, outcome_.output, control, options_);
    } catch (const std::bad_alloc&) {
        outcome_.outOfMemory = true;
    }
    // Set before whenEnded, so the callback already sees ended() as true.
    ended_ = true;
    if (whenEnded) whenEnded();
}

ConversionOutcome ConvertSession::finish() {
    if (worker_.joinable()) worker_.join();
    return std::move(outcome_);
}

}  // namespace kavro::shell
