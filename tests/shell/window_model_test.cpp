// The window model driven as a window drives it: events in, and the state, texts and enabled
// commands that follow, through a view that records what it is told and answers its dialogs
// as each case sets.
#include "window_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "gated_check.h"
#include "kavro/convert.h"
#include "kavro/system_files.h"
#include "test_support.h"
#include "wording.h"

namespace kavro::shell {
namespace {

namespace fs = std::filesystem;
using kavro::testing::GatedCheck;
using kavro::testing::makeRecord;
using kavro::testing::readFile;
using kavro::testing::ScratchDir;
using kavro::testing::writeFile;
using namespace std::chrono_literals;

// A spreadsheet export from the converter's fixtures, copied in as input by the tests that start a
// conversion.
const fs::path spreadsheetExport = fs::path(KAVRO_CONVERT_FIXTURES) / "calc-semicolon.csv";

// Stands in for a window: it records each call the model makes and answers each dialog from a
// public field that the case sets beforehand, so a test can play the user. An unset optional
// answer stands for a dialog the user cancelled. The wake count is the only part kept behind the
// mutex, because takeWake waits on it for wakes from the work.
class FakeView : public WindowView {
  public:
    // Redraw requests are OR-ed into one mask until a test zeroes redrawn, so a check sees every
    // part asked for since then.
    void redraw(unsigned parts) override { redrawn |= parts; }
    // The count is raised and waiters are notified under the lock, so a wake posted before
    // takeWake starts waiting is still seen.
    void wakeFromWorker() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wakes_;
        woken_.notify_all();
    }
    void setTicking(bool on) override { ticking = on; }
    // Each open dialog is counted, so a test can tell that no dialog was shown; fileToOpen left
    // unset answers it as cancelled.
    std::optional<fs::path> chooseFileToOpen() override {
        ++openDialogs;
        return fileToOpen;
    }
    // The target and proposed path of each save dialog are kept in order, so a test can check both
    // the kind and the proposed name.
    std::optional<fs::path> chooseSaveTarget(SaveTarget target, const fs::path& proposed) override {
        saveDialogs.push_back({target, proposed});
        return saveTo;
    }
    // The offered names are kept in the order the dialogs came, and the proposed index is
    // overwritten each time, so the last proposal is the one a test sees.
    std::optional<std::size_t> chooseSheet(const std::vector<std::string>& names,
                                           std::size_t proposed) override {
        sheetsOffered.push_back(names);
        sheetProposed = proposed;
        return sheetAnswer;
    }
    // Records whether the export dialog offered a filtered export; exportTo left unset answers the
    // dialog as cancelled.
    std::optional<FindingsExportChoice> chooseFindingsExport(const fs::path& proposed,
                                                             bool filtered) override {
        exportProposed = proposed;
        exportOffersFiltered = filtered;
        return exportTo;
    }
    // The reason is written on every call, so with desktopOpens true and desktopReason empty the
    // model gets an empty reason.
    bool openWithDesktop(const fs::path& path, std::string& reason) override {
        handedToDesktop.push_back(path);
        reason = desktopReason;
        return desktopOpens;
    }
    void tellFailure(const std::string& text) override { failures.push_back(text); }
    void showAbout(const std::string& title, const std::string& text) override {
        aboutBoxes.emplace_back(title, text);
    }
    void storeRecentFiles(const std::vector<std::string>& paths) override { stored = paths; }
    void closeWindow() override { closed = true; }
    // Each question is recorded with the number of edited records it named; letEditsGo gives the
    // same answer to every question.
    bool confirmDiscardEdits(std::uint64_t editedRecords) override {
        discardQuestions.push_back(editedRecords);
        return letEditsGo;
    }

    // Blocks until a wake has come that no earlier call took, as a message queue keeps a
    // posted message until it is handled: the work may have ended before this is called.
    void takeWake() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate compares counts rather than waiting for a notification, so a wake posted
        // before this call is taken at once, and two wakes need two calls, as a conversion
        // followed by the check of its output does.
        woken_.wait(lock, [&] { return wakes_ > taken_; });
        ++taken_;
    }

    // The public fields below are either answers that a test sets before the model asks or records
    // of what the model did, read after it.
    unsigned redrawn = 0;
    bool ticking = false;
    int openDialogs = 0;
    std::optional<fs::path> fileToOpen;
    std::vector<std::pair<SaveTarget, fs::path>> saveDialogs;
    std::optional<fs::path> saveTo;
    std::vector<std::vector<std::string>> sheetsOffered;
    std::size_t sheetProposed = 0;
    std::optional<std::size_t> sheetAnswer;
    fs::path exportProposed;
    bool exportOffersFiltered = false;
    std::optional<FindingsExportChoice> exportTo;
    std::vector<fs::path> handedToDesktop;
    bool desktopOpens = true;
    std::string desktopReason;
    std::vector<std::string> failures;
    std::vector<std::pair<std::string, std::string>> aboutBoxes;
    std::vector<std::string> stored;
    bool closed = false;
    std::vector<std::uint64_t> discardQuestions;
    bool letEditsGo = true;

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    // wakes_ counts wakes posted and taken_ counts wakes handed out, so their difference is the
    // number still waiting.
    int wakes_ = 0;
    int taken_ = 0;
};

// A conversion that holds before it starts until the test lets it go on, or it is cancelled.
class HeldConversion {
  public:
    // Used as the model's convert function: it marks itself reached, then waits in 2 ms steps
    // until release() is called or the control's cancel flag is set, because nothing notifies
    // changed_ when that flag is set and only polling sees it.
    ConversionResult operator()(const fs::path& in, const fs::path& out,
                                const ConvertControl& control, const ConvertOptions& options) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            while (!released_ && !control.cancel->load()) changed_.wait_for(lock, 2ms);
        }
        // The lock is dropped before the real conversion runs, so release() and waitUntilReached()
        // never wait on the conversion itself.
        return convertFile(in, out, control, options);
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The predicate is tested before any wait, so this returns at once if the conversion reached
    // its hold earlier.
    void waitUntilReached() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return reached_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool reached_ = false;
};

// The enabled commands by name, for tables that read as the menu does.
std::string enabledCommands(const WindowModel& model) {
    // The table fixes the order the names appear in, which the expected strings such as "load
    // recent save convert export exit" rely on; a command not listed here is never named.
    const std::pair<WindowCommand, const char*> names[] = {
        {WindowCommand::LoadFile, "load"},
        {WindowCommand::RecentFiles, "recent"},
        {WindowCommand::SaveReport, "save"},
        {WindowCommand::ConvertForImport, "convert"},
        {WindowCommand::ExportFindings, "export"},
        {WindowCommand::Cancel, "cancel"},
        {WindowCommand::Exit, "exit"},
    };
    std::string text;
    for (const auto& [command, name] : names) {
        if (!model.enabled(command)) continue;
        // A space goes only between names, so with nothing enabled the text is empty, and with one
        // command enabled it is that name alone.
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

// Each entry is the line's label followed by the file name alone, for example "OK file: " and
// "stock.csv.OK.txt"; whole paths are checked in a test of their own.
std::string sideFileNames(const WindowTexts& texts) {
    std::string names;
    for (const SideFileLine& line : texts.sideFiles) {
        if (!names.empty()) names += ' ';
        names += line.label + files::pathText(line.path.filename());
    }
    return names;
}

// A record the check accepts, ended with CRLF as each record in these inputs is.
const std::string valid = makeRecord() + "\r\n";
const std::string warned = makeRecord({{18, "true"}}) + "\r\n";  // repaired, with a warning
// Two fields only, a record the check rejects.
const std::string rejected = "a,b\r\n";
// A spreadsheet's semicolons: every record rejected, and a hint on the separator.
const std::string semicolons = [] {
    std::string record = makeRecord();
    // Every comma becomes a semicolon, including any inside the record's values, so the separator
    // is the only change from the valid record.
    for (char& c : record) {
        if (c == ',') c = ';';
    }
    // Two records, so the summary counts two of them rejected.
    return record + "\r\n" + record + "\r\n";
}();

// Waits for the work's end as a window's message loop would, and hands it to the model.
void endWork(FakeView& view, WindowModel& model) {
    // The wake is taken before workEnded, as a window handles a posted message, so the model is
    // only told of work that has already signalled its end.
    view.takeWake();
    model.workEnded();
}

class WindowModelTest : public ::testing::Test {
  protected:
    // By default the real check and converter run; a test passes a GatedCheck or a HeldConversion
    // to hold the work where it needs to. The clock is read through this, so a test that moves
    // clock moves the model's time without waiting.
    WindowServices services(CheckFunction check = engineCheck,
                            ConvertFunction convert = converterConvert) {
        WindowServices given;
        given.check = std::move(check);
        given.convert = std::move(convert);
        given.now = [this] { return clock; };
        given.scratchFolder = temporaries.path();
        return given;
    }

    // Every input is written into scratch, so its side files and the names that save dialogs
    // propose land in scratch.path(), which later expectations build on.
    fs::path input(const std::string& bytes, const std::string& name = "stock.csv") {
        const fs::path path = scratch.file(name);
        writeFile(path.string(), bytes);
        return path;
    }

    ScratchDir scratch;
    ScratchDir temporaries;
    // The clock starts at its epoch and moves only when a test moves it.
    std::chrono::steady_clock::time_point clock{};
};

TEST_F(WindowModelTest, ACheckShowsItsResultWithTheNextStep) {
    // Besides the texts, each case sets which commands are enabled after the check and whether the
    // hints start with "Hint: " and carry a convert command beside them; in "some rejected" the
    // warned record counts among the 3 accepted of 4, as 1 with warnings.
    const struct {
        const char* what;
        std::string bytes;
        std::string summary;
        std::string nextStep;
        std::string sideFiles;
        std::string enabled;
        bool hints;
        bool convertBesideHints;
    } cases[] = {
        // The same record twice: the summary counts the advice on the second.
        {"all accepted", valid + valid,
         "stock.csv: 2 records: 2 accepted (0 with warnings), 0 rejected; 2 advice findings",
         "Upload stock.csv.OK.txt: it holds all 2 records.", "OK file: stock.csv.OK.txt",
         // The advice findings can be exported.
         "load recent save convert export exit", false, false},
        {"some rejected", valid + warned + rejected + valid,
         "stock.csv: 4 records: 3 accepted (1 with warnings), 1 rejected; 4 advice findings",
         "Upload stock.csv.OK.txt: it holds the 3 accepted records. The rejected record is in "
         "stock.csv.ERROR.txt with its error.",
         "OK file: stock.csv.OK.txt ERROR file: stock.csv.ERROR.txt WARNING file: "
         "stock.csv.WARNING.txt",
         "load recent save convert export exit", false, false},
        {"warnings only", valid + warned,
         "stock.csv: 2 records: 2 accepted (1 with warnings), 0 rejected; 2 advice findings",
         "Upload stock.csv.OK.txt: it holds all 2 records; stock.csv.WARNING.txt lists the one "
         "with warnings.",
         "OK file: stock.csv.OK.txt WARNING file: stock.csv.WARNING.txt",
         "load recent save convert export exit", false, false},
        {"none accepted, a hint says why", semicolons,
         "stock.csv: 2 records: 0 accepted (0 with warnings), 2 rejected",
         "No record can be imported: see the hint above.", "ERROR file: stock.csv.ERROR.txt",
         "load recent save convert export exit", true, true},
        {"none accepted", rejected + rejected,
         "stock.csv: 2 records: 0 accepted (0 with warnings), 2 rejected",
         "No record can be imported: the report says why each was rejected.",
         "ERROR file: stock.csv.ERROR.txt", "load recent save convert export exit", false, false},
        {"no records", "", "stock.csv: 0 records: 0 accepted (0 with warnings), 0 rejected",
         "The file holds no records, so there is nothing to upload.", "",
         "load recent save convert exit", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        // No recent files are given, so only load and exit are enabled before anything is checked.
        WindowModel model(view, {}, services());
        EXPECT_EQ(model.state(), WindowState::Idle);
        EXPECT_EQ(enabledCommands(model), "load exit");

        const fs::path path = input(c.bytes);
        // Choosing a file starts the check at once: the window shows it busy, with no summary, and
        // only cancel and exit enabled.
        model.fileChosen(path);
        EXPECT_EQ(model.state(), WindowState::Working);
        EXPECT_EQ(model.texts().caption, "Kavro Syntax Checker GUI (Busy)");
        EXPECT_EQ(model.texts().working, "Working ...");
        EXPECT_EQ(model.texts().summary, "");
        EXPECT_EQ(enabledCommands(model), "cancel exit");
        // Ticking is switched on for the work so that progress can be shown, and switched off when
        // the result is shown.
        EXPECT_TRUE(view.ticking);

        endWork(view, model);
        const WindowTexts& texts = model.texts();
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
        EXPECT_EQ(texts.caption, "Kavro Syntax Checker GUI");
        EXPECT_EQ(texts.working, "");
        EXPECT_EQ(texts.summary, c.summary);
        EXPECT_EQ(texts.checkedFile, path);
        EXPECT_EQ(texts.nextStep, c.nextStep);
        EXPECT_EQ(sideFileNames(texts), c.sideFiles);
        // The report shown must be the shownText of the result held by the model.
        EXPECT_EQ(texts.report, shownText(model.result()));
        // rfind with position 0 tests for a prefix: true only when the hints begin with "Hint: ".
        EXPECT_EQ(texts.hints.rfind("Hint: ", 0) == 0, c.hints) << texts.hints;
        EXPECT_EQ(texts.convertBesideHints, c.convertBesideHints);
        EXPECT_EQ(enabledCommands(model), c.enabled);
        EXPECT_FALSE(view.ticking);
        // Showing a result asks for the whole window to be redrawn.
        EXPECT_EQ(view.redrawn, unsigned{RedrawAll});
        // The recent list is stored once per check, holding just the checked file since the list
        // started empty.
        ASSERT_EQ(view.stored.size(), 1u);
        EXPECT_EQ(view.stored[0], files::pathText(path));
    }
}

// Side files are listed in the order OK then Error, each with its full path, the OK file's being
// sideFilePath of the input.
TEST_F(WindowModelTest, SideFilesAreListedWithTheirFullPaths) {
    FakeView view;
    const fs::path path = input(valid + rejected);
    WindowModel model(view, {}, services());
    model.fileChosen(path);
    endWork(view, model);
    ASSERT_EQ(model.texts().sideFiles.size(), 2u);
    EXPECT_EQ(model.texts().sideFiles[0].file, SideFile::Ok);
    EXPECT_EQ(model.texts().sideFiles[0].path, sideFilePath(path, SideFile::Ok));
    EXPECT_EQ(model.texts().sideFiles[1].file, SideFile::Error);
    EXPECT_TRUE(model.texts().sideFiles[1].path.is_absolute());
}

// Cancel, Escape and close, each while a check runs.
TEST_F(WindowModelTest, WorkStoppedByTheUser) {
    enum class Event { Cancel, Escape, Close };
    const struct {
        const char* what;
        Event event;
        bool closed;
    } cases[] = {
        {"Cancel", Event::Cancel, false},
        {"Escape while working", Event::Escape, false},
        {"close while working", Event::Close, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        GatedCheck gate;
        // 3 << 20 is 3,145,728 blank lines ahead of the single record, enough input for the gated
        // check to be held partway through it.
        const fs::path path = input(std::string(3 << 20, '\n') + valid);
        WindowModel model(view, {}, services(std::ref(gate)));
        model.fileChosen(path);
        // The event is sent only after the check has reached the gate, so it lands while the work
        // runs rather than before it starts.
        gate.waitUntilReached(1);

        switch (c.event) {
            case Event::Cancel:
                model.cancelChosen();
                break;
            case Event::Escape:
                model.escapePressed();
                break;
            case Event::Close:
                model.closeAsked();
                break;
        }
        // Cancel and Escape leave the work to end on its own, so a wake must still be taken;
        // closing needs no wake.
        if (!c.closed) {
            EXPECT_EQ(model.state(), WindowState::Working);
            EXPECT_EQ(enabledCommands(model), "exit") << "Cancel is pressed once";
            endWork(view, model);
        }
        // In the close case no wake was taken, yet the state below is ShowingResult, so closeAsked
        // ends the cancelled work itself before closing the window.
        EXPECT_EQ(view.closed, c.closed);
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
        EXPECT_EQ(model.result().ending, Ending::Cancelled);
        EXPECT_EQ(model.texts().report,
                  "The check was cancelled; the side files are as they were before it.");
        EXPECT_EQ(model.texts().nextStep,
                  "Nothing was checked to the end: load the file again to check it.");
        EXPECT_EQ(model.texts().summary, "");
        // A cancelled check leaves nothing to save or export, but converting the loaded file is
        // still offered.
        EXPECT_EQ(enabledCommands(model), "load recent convert exit");
        // A cancelled check writes no OK file beside the input.
        EXPECT_FALSE(fs::exists(sideFilePath(path, SideFile::Ok)));
        // A wake that was on its way when the window closed finds nothing to finish.
        model.workEnded();
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
    }
}

// Escape closes the window both before any check and with a result shown; while work runs it
// cancels instead, as WorkStoppedByTheUser shows.
TEST_F(WindowModelTest, EscapeClosesOnlyAnIdleWindow) {
    const struct {
        const char* what;
        bool checked;
    } cases[] = {{"nothing checked yet", false}, {"a result shown", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        WindowModel model(view, {}, services());
        if (c.checked) {
            model.fileChosen(input(valid));
            endWork(view, model);
        }
        model.escapePressed();
        EXPECT_TRUE(view.closed);
    }
}

TEST_F(WindowModelTest, ProgressShowsAfterHalfASecondOfTheModelsClock) {
    FakeView view;
    GatedCheck gate;
    const fs::path path = input(std::string(3 << 20, '\n') + valid);
    WindowModel model(view, {}, services(std::ref(gate)));
    model.fileChosen(path);
    gate.waitUntilReached(1);
    const struct {
        std::chrono::milliseconds after;
        bool shown;
    } steps[] = {{0ms, false}, {100ms, false}, {499ms, false}, {500ms, true}, {900ms, true}};
    const auto started = clock;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.after.count());
        clock = started + step.after;
        // The mask is reset for each step, so only the redraws asked by that step's tick are seen.
        view.redrawn = 0;
        model.tick();
        EXPECT_EQ(model.progressShown(), step.shown);
        EXPECT_EQ((view.redrawn & RedrawProgress) != 0, step.shown);
    }
    // Held at its first report, the check has read a share of the file, not all of it.
    EXPECT_GT(model.progressValue(), 0);
    // progressSteps is the top of the progress scale, so a value strictly between 0 and it is a
    // partial share.
    EXPECT_LT(model.progressValue(), WindowModel::progressSteps);
    gate.release();
    endWork(view, model);
    // When the work ends, progress is hidden and its value set back to 0.
    EXPECT_FALSE(model.progressShown());
    EXPECT_EQ(model.progressValue(), 0);
    EXPECT_FALSE(view.ticking);
}

TEST_F(WindowModelTest, RecentFilesKeepOnlyFilesThatCouldBeOpened) {
    FakeView view;
    const fs::path kept = input(valid, "kept.csv");
    const fs::path gone = scratch.path() / "gone.csv";
    // The recent list starts with kept, so recent is enabled before any check.
    WindowModel model(view, {files::pathText(kept)}, services());
    EXPECT_EQ(enabledCommands(model), "load recent exit");

    // gone.csv is never written, so the check cannot open it.
    model.fileChosen(gone);
    EXPECT_EQ(model.recentFiles().front(), files::pathText(gone)) << "added when it starts";
    endWork(view, model);
    // A file that could not be opened is taken out of the list again, and the shortened list is
    // what the view stores.
    EXPECT_EQ(model.recentFiles(), std::vector<std::string>{files::pathText(kept)});
    EXPECT_EQ(view.stored, model.recentFiles());
    EXPECT_EQ(model.texts().nextStep, "gone.csv could not be opened (" +
                                          kavro::testing::missingFileReason() +
                                          "), so it is no longer among the recent files.");

    // The index is into the current list, where kept is now first.
    model.recentChosen(0);
    endWork(view, model);
    EXPECT_EQ(model.result().input, kept);
    // Checking a file already in the list leaves it there once, not twice.
    EXPECT_EQ(model.recentFiles(), std::vector<std::string>{files::pathText(kept)});
}

TEST_F(WindowModelTest, StartedChecksTheCommandLineFileOrAsksForOne) {
    const fs::path path = input(valid);
    {
        FakeView view;
        WindowModel model(view, {}, services());
        // The first argument is the program's name; the second is checked at once, with no open
        // dialog.
        model.started({"kavro-gui", files::pathText(path)});
        EXPECT_EQ(model.state(), WindowState::Working);
        EXPECT_EQ(view.openDialogs, 0);
        endWork(view, model);
        EXPECT_EQ(model.result().input, path);
    }
    {
        FakeView view;
        WindowModel model(view, {}, services());
        // With no file given, the open dialog is shown; fileToOpen is unset, so it is cancelled
        // and the window stays idle.
        model.started({"kavro-gui"});
        EXPECT_EQ(view.openDialogs, 1);
        EXPECT_EQ(model.state(), WindowState::Idle) << "the dialog was cancelled";
    }
}

TEST_F(WindowModelTest, OpeningASideFileSaysWhyItFailed) {
    FakeView view;
    const fs::path path = input(valid);
    WindowModel model(view, {}, services());
    model.fileChosen(path);
    endWork(view, model);
    // With all records valid, the first side file listed is the OK file.
    const fs::path ok = model.texts().sideFiles.at(0).path;

    const struct {
        const char* what;
        bool folder;
        bool removed;
        bool desktopOpens;
        std::string failure;  // empty: none
    } cases[] = {
        {"opened", false, false, true, ""},
        {"folder shown", true, false, true, ""},
        {"the desktop refuses", false, false, false,
         files::pathText(ok) + " could not be opened: no program for it."},
        {"the folder is refused", true, false, false,
         "The folder " + files::pathText(ok.parent_path()) +
             " could not be opened: no program for it."},
        {"the file is gone", false, true, true,
         files::pathText(ok) + " could not be opened: " + kavro::testing::missingFileReason() +
             "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.failures.clear();
        view.handedToDesktop.clear();
        view.desktopOpens = c.desktopOpens;
        // A reason is given only when the desktop refuses; the failure reads "<path> could not be
        // opened: <reason>." and, for a folder, starts with "The folder ".
        view.desktopReason = c.desktopOpens ? "" : "no program for it";
        // The file stays removed for every later case, which is why the removing case comes last.
        if (c.removed) fs::remove(ok);
        model.openSideFileChosen(SideFile::Ok, c.folder);
        if (c.failure.empty()) {
            EXPECT_TRUE(view.failures.empty());
        } else {
            EXPECT_EQ(view.failures, std::vector<std::string>{c.failure});
        }
        // When the file was removed, what was handed to the desktop is not checked.
        if (!c.removed) {
            EXPECT_EQ(view.handedToDesktop,
                      std::vector<fs::path>{c.folder ? ok.parent_path() : ok});
        }
    }
    view.failures.clear();
    model.openSideFileChosen(SideFile::Error, false);  // not written by this check
    // Asking for a side file this check did not write tells no failure.
    EXPECT_TRUE(view.failures.empty());
}

// Help > User's guide hands the guide installed beside the program to the desktop; without
// one, or when the desktop cannot show it, the user reads where it was looked for or why.
TEST_F(WindowModelTest, TheUserGuideIsOpenedFromBesideTheProgram) {
    // The program folder is app/bin in scratch, so the guide is looked for in app/doc and
    // app/share/doc, as userGuidePlaces gives.
    const fs::path bin = scratch.path() / "app" / "bin";
    fs::create_directories(bin);
    const fs::path guide = scratch.path() / "app" / "doc" / "user-guide.html";
    const fs::path debianGuide =
        scratch.path() / "app" / "share" / "doc" / "kavro-syntax-checker" / "user-guide.md";
    const struct {
        const char* what;
        bool installed;
        bool desktopOpens;
        std::string failure;  // empty: none
    } cases[] = {
        {"missing", false, true,
         "The user's guide is not installed beside this program. It was looked for as " +
             files::pathText(guide) + " and as " + files::pathText(debianGuide) + "."},
        {"opened", true, true, ""},
        {"the desktop refuses", true, false,
         "The user's guide " + files::pathText(guide) + " could not be opened: no viewer."},
    };
    // scratch is shared by all cases, and the guide once written stays, so the case that expects
    // it missing must come first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        view.desktopOpens = c.desktopOpens;
        view.desktopReason = c.desktopOpens ? "" : "no viewer";
        if (c.installed) {
            fs::create_directories(guide.parent_path());
            writeFile(guide.string(), "<html/>");
        }
        WindowServices given = services();
        // The program folder is set only here, so the other tests run without one.
        given.programFolder = bin;
        WindowModel model(view, {}, given);
        // The command is enabled even when no guide is installed; choosing it then tells where the
        // guide was looked for.
        ASSERT_TRUE(model.enabled(WindowCommand::UserGuide));
        model.userGuideChosen();
        EXPECT_EQ(view.handedToDesktop,
                  c.installed ? std::vector<fs::path>{guide} : std::vector<fs::path>{});
        EXPECT_EQ(view.failures,
                  c.failure.empty() ? std::vector<std::string>{} : std::vector{c.failure});
    }
}

// Help stays open to the user while a check runs: neither command touches the work.
TEST_F(WindowModelTest, HelpWhileWorking) {
    FakeView view;
    GatedCheck gate;
    WindowModel model(view, {}, services(std::ref(gate)));
    model.fileChosen(input(std::string(3 << 20, '\n') + valid));
    gate.waitUntilReached(1);
    EXPECT_TRUE(model.enabled(WindowCommand::About));
    EXPECT_TRUE(model.enabled(WindowCommand::UserGuide));
    model.aboutChosen();
    ASSERT_EQ(view.aboutBoxes.size(), 1u);
    EXPECT_EQ(view.aboutBoxes[0].first, "About Kavro Syntax Checker");
    // The first line of the About text is compared as in user_guide_test, up to its first line
    // end.
    EXPECT_EQ(view.aboutBoxes[0].second.substr(0, view.aboutBoxes[0].second.find('\n')),
              "Kavro Syntax Checker, version " KAVRO_PROJECT_VERSION);
    EXPECT_EQ(model.state(), WindowState::Working);
    gate.release();
    endWork(view, model);
    EXPECT_EQ(model.state(), WindowState::ShowingResult);
}

TEST_F(WindowModelTest, SaveDialogsProposeNamesBesideTheInput) {
    FakeView view;
    const fs::path path = input(valid + rejected);
    WindowModel model(view, {}, services());
    model.fileChosen(path);
    endWork(view, model);

    // All three dialogs are cancelled, since saveTo and exportTo are unset; the findings export
    // has a dialog of its own, so only two save dialogs are recorded.
    model.saveReportChosen();
    model.convertChosen();
    model.exportFindingsChosen();
    ASSERT_EQ(view.saveDialogs.size(), 2u);
    EXPECT_EQ(view.saveDialogs[0].first, SaveTarget::Report);
    // The report's proposed name is the input's full name with ".report.txt" added, beside the
    // input.
    EXPECT_EQ(view.saveDialogs[0].second, scratch.path() / "stock.csv.report.txt");
    EXPECT_EQ(view.saveDialogs[1].first, SaveTarget::ConvertedFile);
    EXPECT_EQ(view.saveDialogs[1].second, importPathFor(path));
    EXPECT_EQ(view.exportProposed, scratch.path() / "stock.csv.findings.csv");
    EXPECT_FALSE(view.exportOffersFiltered);
    // Choosing a severity other than the first filters the table, and the export dialog then
    // offers a filtered export.
    model.findings().setFilter(1, 0);
    model.exportFindingsChosen();
    EXPECT_TRUE(view.exportOffersFiltered);
    EXPECT_EQ(model.state(), WindowState::ShowingResult) << "every dialog was cancelled";
}

TEST_F(WindowModelTest, SavingAndExportingTellWhyTheyFailed) {
    FakeView view;
    const fs::path path = input(valid + rejected);
    WindowModel model(view, {}, services());
    model.fileChosen(path);
    endWork(view, model);
    // The folder "missing" is never made, so writing there fails and the system gives its reason.
    const fs::path nowhere = scratch.path() / "missing" / "out.txt";

    view.saveTo = nowhere;
    model.saveReportChosen();
    view.exportTo = FindingsExportChoice{nowhere, false};
    model.exportFindingsChosen();
    ASSERT_EQ(view.failures.size(), 2u);
    EXPECT_EQ(view.failures[0].rfind(
                  "The report could not be saved as " + files::pathText(nowhere) + ": ", 0),
              0u)
        << view.failures[0];
    EXPECT_EQ(view.failures[1].rfind(
                  "The findings could not be exported to " + files::pathText(nowhere) + ": ", 0),
              0u)
        << view.failures[1];
    for (const std::string& failure : view.failures) {
        // ": ." would mean an empty reason after the colon.
        EXPECT_EQ(failure.find(": ."), std::string::npos) << "the system's reason follows";
    }

    view.failures.clear();
    view.saveTo = scratch.path() / "saved.txt";
    model.saveReportChosen();
    EXPECT_TRUE(view.failures.empty());
    // The saved report is the input's report followed by the trailer.
    EXPECT_EQ(readFile(view.saveTo->string()), reportOf(path) + reportTrailer());
}

TEST_F(WindowModelTest, AConversionHandsOverToTheCheckOfItsOutput) {
    FakeView view;
    HeldConversion held;
    // The fixture is copied in as export.csv, so the converted file's proposed name is
    // export.import.csv, beside it.
    const fs::path path = input(*readFile(spreadsheetExport.string()), "export.csv");
    WindowModel model(view, {}, services(engineCheck, std::ref(held)));
    model.fileChosen(path);
    endWork(view, model);
    const fs::path output = importPathFor(path);
    view.saveTo = output;

    // The save dialog is answered with the proposed output, so the conversion starts and the
    // window is busy as for a check.
    model.convertChosen();
    EXPECT_EQ(model.state(), WindowState::Converting);
    EXPECT_EQ(model.texts().caption, "Kavro Syntax Checker GUI (Busy)");
    EXPECT_EQ(model.texts().working, "Working ...");
    EXPECT_EQ(enabledCommands(model), "cancel exit");
    held.waitUntilReached();
    // 600 ms is past the 500 ms threshold, so progress shows while the conversion is held.
    clock += 600ms;
    model.tick();
    EXPECT_TRUE(model.progressShown());

    held.release();
    // The first wake ends the conversion; the model then starts the check of its output, which
    // ends with a second wake.
    endWork(view, model);
    EXPECT_EQ(model.state(), WindowState::Working) << "the converted file is being checked";
    // Progress stays shown across the handover, so the conversion and its check read as one piece
    // of work.
    EXPECT_TRUE(model.progressShown()) << "the work goes on as one";
    EXPECT_TRUE(view.ticking);
    endWork(view, model);

    EXPECT_EQ(model.state(), WindowState::ShowingResult);
    EXPECT_EQ(model.result().input, output);
    EXPECT_EQ(model.texts().summary.rfind("export.import.csv: ", 0), 0u) << model.texts().summary;
    EXPECT_EQ(
        model.texts().hints.rfind("Converted for import from " + files::pathText(path) + ":", 0),
        0u)
        << model.texts().hints;
    // The note on the conversion must not end with a CR.
    EXPECT_EQ(model.texts().hints.find("\r"), std::string::npos) << "no line end after the note";
    EXPECT_EQ(model.texts().nextStep.rfind("Upload export.import.csv.OK.txt: ", 0), 0u)
        << model.texts().nextStep;
    // The converted file goes to the front of the recent list.
    EXPECT_EQ(model.recentFiles().front(), files::pathText(output));
    // Only a prefix is compared, since whether export is enabled depends on the findings of the
    // converted file.
    EXPECT_EQ(enabledCommands(model).rfind("load recent save convert ", 0), 0u);
    EXPECT_FALSE(model.enabled(WindowCommand::Cancel));
}

TEST_F(WindowModelTest, AConversionThatWroteNothing) {
    enum class Event { None, Cancel, Close };
    const struct {
        const char* what;
        Event event;
        bool missingFolder;
        std::string report;  // its start
        std::string nextStep;
        bool closed;
    } cases[] = {
        {"output unwritable", Event::None, true, "The file could not be converted: ",
         "Nothing was converted: File > Convert for import... tries again, perhaps under another "
         "name.",
         false},
        {"cancelled", Event::Cancel, false, "The conversion was cancelled; ",
         "Nothing was converted: File > Convert for import... tries again, perhaps under another "
         "name.",
         false},
        {"window closed", Event::Close, false, "The conversion was cancelled; ",
         "Nothing was converted: File > Convert for import... tries again, perhaps under another "
         "name.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        HeldConversion held;
        const fs::path path = input(*readFile(spreadsheetExport.string()), "export.csv");
        WindowModel model(view, {}, services(engineCheck, std::ref(held)));
        model.fileChosen(path);
        endWork(view, model);
        // A target in a folder that is never made fails to be written; the other cases write in
        // scratch but are cancelled.
        const fs::path output =
            c.missingFolder ? scratch.path() / "missing" / "out.csv" : scratch.path() / "out.csv";
        view.saveTo = output;
        model.convertChosen();
        held.waitUntilReached();
        switch (c.event) {
            case Event::None:
                // Released, the real conversion runs and fails on the missing folder.
                held.release();
                endWork(view, model);
                break;
            case Event::Cancel:
                // The held conversion sees the cancel flag, stops waiting and goes on with the
                // same control.
                model.cancelChosen();
                endWork(view, model);
                break;
            case Event::Close:
                // No wake is taken in the close case: closeAsked ends the conversion itself before
                // closing.
                model.closeAsked();
                break;
        }
        EXPECT_EQ(view.closed, c.closed);
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
        EXPECT_EQ(model.texts().report.rfind(c.report, 0), 0u) << model.texts().report;
        EXPECT_EQ(model.texts().nextStep, c.nextStep);
        EXPECT_EQ(model.texts().summary, "");
        // A conversion that wrote nothing lists no side files.
        EXPECT_TRUE(model.texts().sideFiles.empty());
        EXPECT_EQ(enabledCommands(model), "load recent convert exit")
            << "converting can be tried again";
        EXPECT_FALSE(fs::exists(output));
        view.saveDialogs.clear();
        // Converting again proposes the import name of the loaded input, not the target that
        // failed.
        model.convertChosen();
        ASSERT_EQ(view.saveDialogs.size(), 1u);
        EXPECT_EQ(view.saveDialogs[0].second, importPathFor(path));
    }
}

// However a workbook is chosen, it is converted beside itself and the converted file checked;
// each question cancelled leaves the result shown before. The script's workbook has an empty
// sheet "Read me" before its data sheet "Stock"; Calc's has one sheet.
TEST_F(WindowModelTest, AChosenWorkbookIsConvertedAndItsConversionChecked) {
    enum class Entry { Drop, LoadFile, Recent, CommandLine };
    const struct {
        const char* what;
        const char* fixture;
        Entry entry;
        std::vector<std::string> sheetsOffered;  // empty: no sheet asked
        std::optional<std::size_t> sheetAnswer;
        bool saveAnswered;
        std::string converted;  // the note's start after the path; empty: nothing converted
    } cases[] = {
        {"one sheet, dropped", "calc-typed.ods", Entry::Drop, {}, {}, true, ", sheet "},
        {"one sheet, from the command line",
         "calc-typed.xlsx",
         Entry::CommandLine,
         {},
         {},
         true,
         ", sheet "},
        {"several sheets, the data's chosen",
         "openpyxl-stock.xlsx",
         Entry::LoadFile,
         {"Read me", "Stock"},
         1,
         true,
         ", sheet Stock:"},
        {"several sheets, the empty one chosen",
         "openpyxl-stock.xlsx",
         Entry::Recent,
         {"Read me", "Stock"},
         0,
         true,
         ", sheet Read me:"},
        {"sheet question cancelled",
         "openpyxl-stock.xlsx",
         Entry::Drop,
         {"Read me", "Stock"},
         {},
         true,
         ""},
        {"save cancelled", "calc-typed.ods", Entry::LoadFile, {}, {}, false, ""},
        {"save cancelled after the sheet",
         "openpyxl-stock.xlsx",
         Entry::Drop,
         {"Read me", "Stock"},
         1,
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        HeldConversion held;
        // Each case has its own folder, so the workbook, its import file and the file shown first
        // are apart from the other cases.
        ScratchDir folder;
        const fs::path shown = folder.file("shown.csv");
        writeFile(shown.string(), valid);
        const fs::path workbook = folder.file(std::string("in-") + c.fixture);
        fs::copy_file(fs::path(KAVRO_CONVERT_FIXTURES) / c.fixture, workbook);
        const fs::path output = importPathFor(workbook);
        // The recent list starts with the workbook; after shown.csv is checked it is second, which
        // the Recent entry relies on.
        WindowModel model(view, {files::pathText(workbook)}, services(engineCheck, std::ref(held)));
        model.fileChosen(shown);
        endWork(view, model);
        const std::string shownReport = model.texts().report;
        // Answers are set before the workbook is chosen, since the dialogs come during that call.
        view.sheetAnswer = c.sheetAnswer;
        if (c.saveAnswered) view.saveTo = output;
        // fileToOpen answers the open dialog that File > Load file shows.
        view.fileToOpen = workbook;
        switch (c.entry) {
            case Entry::Drop:
                model.fileChosen(workbook);
                break;
            case Entry::LoadFile:
                model.loadFileChosen();
                break;
            case Entry::Recent:
                ASSERT_EQ(model.recentFiles().at(1), files::pathText(workbook));
                model.recentChosen(1);
                break;
            case Entry::CommandLine:
                model.started({"kavro-gui", files::pathText(workbook)});
                break;
        }
        EXPECT_EQ(
            view.sheetsOffered.empty() ? std::vector<std::string>{} : view.sheetsOffered.front(),
            c.sheetsOffered);
        if (!c.sheetsOffered.empty()) {
            // Sheet 0, "Read me", is empty, so the proposed sheet is 1.
            EXPECT_EQ(view.sheetProposed, 1u) << "the first with data";
        }
        // The save dialog comes only when there was no sheet question or it was answered; a
        // cancelled sheet question ends the conversion before it.
        const bool saveAsked = c.sheetsOffered.empty() || c.sheetAnswer;
        ASSERT_EQ(view.saveDialogs.size(), saveAsked ? 1u : 0u);
        if (saveAsked) {
            EXPECT_EQ(view.saveDialogs[0].first, SaveTarget::ConvertedFile);
            EXPECT_EQ(view.saveDialogs[0].second,
                      folder.path() / (workbook.stem().string() + ".import.csv"));
        }
        // Anything cancelled leaves the earlier result shown as it was, and no import file is
        // written.
        if (c.converted.empty()) {
            EXPECT_EQ(model.state(), WindowState::ShowingResult);
            EXPECT_EQ(model.result().input, shown) << "the window is as it was";
            EXPECT_EQ(model.texts().report, shownReport);
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        // The conversion has started and is held until it is released.
        EXPECT_EQ(model.state(), WindowState::Converting);
        held.release();
        endWork(view, model);
        EXPECT_EQ(model.state(), WindowState::Working) << "the converted file is being checked";
        endWork(view, model);
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
        EXPECT_EQ(model.result().input, output);
        EXPECT_EQ(model.texts().summary.rfind(output.filename().string() + ": ", 0), 0u)
            << model.texts().summary;
        // The note names the workbook and the sheet; for the one-sheet cases only ", sheet " is
        // compared, since the sheet's name is not fixed here.
        EXPECT_EQ(model.texts().hints.rfind(
                      "Converted for import from " + files::pathText(workbook) + c.converted, 0),
                  0u)
            << model.texts().hints;
        // The converted file goes to the front of the recent list, with the workbook after it.
        EXPECT_EQ(model.recentFiles().at(0), files::pathText(output));
        EXPECT_EQ(model.recentFiles().at(1), files::pathText(workbook));
    }
}

// A workbook that cannot be read is refused in the reader's words before any dialog.
TEST_F(WindowModelTest, AnUnreadableWorkbookIsRefusedBeforeAnyQuestion) {
    FakeView view;
    const fs::path workbook = scratch.file("old.xls");
    fs::copy_file(fs::path(KAVRO_CONVERT_FIXTURES) / "calc-workbook.xls", workbook);
    // saveTo is set, so a save dialog would succeed if it were shown; none must be.
    view.saveTo = importPathFor(workbook);
    WindowModel model(view, {}, services());
    model.fileChosen(workbook);
    EXPECT_TRUE(view.sheetsOffered.empty());
    EXPECT_TRUE(view.saveDialogs.empty());
    // The refusal is shown at once, with no work started, so no wake is taken.
    EXPECT_EQ(model.state(), WindowState::ShowingResult);
    EXPECT_EQ(model.texts().report.rfind("The file could not be converted: ", 0), 0u)
        << model.texts().report;
    EXPECT_NE(model.texts().report.find("save it as .xlsx or CSV"), std::string::npos)
        << model.texts().report;
    EXPECT_EQ(model.texts().nextStep,
              "Nothing was converted: save the file from its spreadsheet program as .xlsx or as "
              "CSV, then File > Load file reads that.");
    EXPECT_FALSE(fs::exists(importPathFor(workbook)));
}

// A file that the converter refuses as it is gets no advice to try again.
TEST_F(WindowModelTest, AnInputTheConverterRefusesAsksForAnotherSave) {
    FakeView view;
    const fs::path path = scratch.file("utf16.csv");
    fs::copy_file(fs::path(KAVRO_CONVERT_FIXTURES) / "calc-utf16.csv", path);
    WindowModel model(view, {}, services());
    model.fileChosen(path);
    endWork(view, model);
    // The real converter runs and refuses the file, so nothing is written at the target.
    view.saveTo = scratch.path() / "utf16.import.csv";
    model.convertChosen();
    endWork(view, model);
    EXPECT_EQ(model.texts().report.rfind("The file could not be converted: ", 0), 0u)
        << model.texts().report;
    // Unlike a failed write, this next step tells the user to save the file again from the
    // spreadsheet program rather than to try converting again.
    EXPECT_EQ(model.texts().nextStep,
              "Nothing was converted: save the file from its spreadsheet program as .xlsx or as "
              "CSV, then File > Load file reads that.");
    EXPECT_FALSE(fs::exists(scratch.path() / "utf16.import.csv"));
}

TEST_F(WindowModelTest, ChoicesWhileWorkingAreRefused) {
    FakeView view;
    GatedCheck gate;
    const fs::path first = input(std::string(3 << 20, '\n') + valid);
    const fs::path second = input(valid, "second.csv");
    // After the first file is added to the front, second is at index 1, which recentChosen(1)
    // picks.
    WindowModel model(view, {files::pathText(second)}, services(std::ref(gate)));
    model.fileChosen(first);
    gate.waitUntilReached(1);
    // fileToOpen is set so that a load that went through would open the dialog; none is shown.
    view.fileToOpen = second;
    model.fileChosen(second);
    model.loadFileChosen();
    model.recentChosen(1);
    model.convertChosen();
    model.saveReportChosen();
    model.exportFindingsChosen();
    EXPECT_EQ(view.openDialogs, 0);
    EXPECT_TRUE(view.saveDialogs.empty());
    gate.release();
    endWork(view, model);
    // Every choice made while working was ignored: the result is the first file's.
    EXPECT_EQ(model.result().input, first);
}

// ---- The record editor ---------------------------------------------------------------------

constexpr int makeField = 7;
// The Make field's value, without quotes, is what makes this record rejected and what quoting
// mends.
const std::string unquotedMake = makeRecord({{makeField, "Honda"}}) + "\r\n";

// The first row of the table that is about `record`.
std::optional<std::size_t> rowOf(const FindingsTable& table, std::uint64_t record) {
    // The first row in the table's current order and filter whose finding is about the record;
    // none gives nullopt.
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (table.findingAt(row)->record == record) return row;
    }
    return std::nullopt;
}

class WindowEditorTest : public WindowModelTest {
  protected:
    // A check of a valid record, one that a fix mends (record 2) and one beyond mending.
    void checkFeed(WindowModel& model, FakeView& view) {
        // Three records: 1 is valid, 2 has the unquoted Make, and 3 is a two-field record.
        path = input(valid + unquotedMake + rejected);
        model.fileChosen(path);
        endWork(view, model);
        ASSERT_EQ(model.result().summary.rejected, 2u);
    }
    // Opens record 2 from the table and quotes its Make.
    void mendRecord2(WindowModel& model) {
        const std::optional<std::size_t> row = rowOf(model.findings(), 2);
        ASSERT_TRUE(row);
        // Only a row whose record the editor can open is used; the fix then makes the record pass.
        ASSERT_TRUE(model.canEditRow(*row));
        model.editRecordChosen(*row);
        ASSERT_TRUE(model.editor()->form().open);
        model.editorFixChosen(makeField, FieldFix::Quote);
        ASSERT_EQ(model.editor()->form().state, RecordEditState::Passes);
    }
    fs::path path;
};

TEST_F(WindowEditorTest, FromTheTableToACorrectedFileAndItsReport) {
    FakeView view;
    WindowModel model(view, {}, services());
    checkFeed(model, view);
    EXPECT_TRUE(model.enabled(WindowCommand::EditRecord));
    // Nothing has been edited yet, so there is nothing to save or undo.
    EXPECT_FALSE(model.enabled(WindowCommand::SaveCorrectedFile));
    EXPECT_FALSE(model.enabled(WindowCommand::Undo));

    view.redrawn = 0;
    mendRecord2(model);
    EXPECT_NE(view.redrawn & RedrawEditor, 0u);
    // Mending the record redraws both the editor and the findings table.
    EXPECT_NE(view.redrawn & RedrawFindings, 0u) << "the Edit column changed";
    EXPECT_TRUE(model.enabled(WindowCommand::SaveCorrectedFile));
    EXPECT_TRUE(model.enabled(WindowCommand::Undo));
    EXPECT_EQ(model.findings().cell(*rowOf(model.findings(), 2), FindingColumn::Edit),
              "Edited, passes");
    EXPECT_EQ(model.findings().cell(*rowOf(model.findings(), 3), FindingColumn::Edit), "");
    // With the Edited filter, only rows about the edited record remain.
    model.findings().setEditFilter(static_cast<std::size_t>(EditFilter::Edited));
    ASSERT_GT(model.findings().rowCount(), 0u);
    for (std::size_t row = 0; row < model.findings().rowCount(); ++row) {
        EXPECT_EQ(model.findings().findingAt(row)->record, 2u);
    }

    view.saveTo = scratch.path() / "stock.fixed.csv";
    model.saveCorrectedFileChosen();
    ASSERT_EQ(view.saveDialogs.size(), 1u);
    EXPECT_EQ(view.saveDialogs[0].first, SaveTarget::CorrectedFile);
    // The corrected file's proposed name is the input's stem with ".fixed.csv", beside it.
    EXPECT_EQ(view.saveDialogs[0].second, scratch.path() / "stock.fixed.csv");
    // Saving starts a check of the corrected file, which ends with a wake.
    ASSERT_EQ(model.state(), WindowState::Working) << "the new file is checked";
    endWork(view, model);
    EXPECT_EQ(model.result().input, *view.saveTo);
    // Only record 3 is still rejected.
    EXPECT_EQ(model.result().summary.rejected, 1u);
    EXPECT_EQ(model.texts().summary.rfind("stock.fixed.csv: ", 0), 0u) << model.texts().summary;
    // A changes file named after the corrected file's stem is written beside it.
    EXPECT_TRUE(fs::exists(scratch.path() / "stock.fixed.changes.csv"));
    ASSERT_NE(model.editor(), nullptr);
    EXPECT_EQ(model.editor()->editedRecordCount(), 0u) << "the saved edits are the new file's";
    // Saved edits raise no question about discarding them when the new file is checked.
    EXPECT_TRUE(view.discardQuestions.empty());
}

// The example feed's record 8 lacks the quotes around its Trim: quoted, it passes, and the saved
// file's report has one rejected record fewer.
TEST_F(WindowEditorTest, TheExampleFeedsUnquotedTrimMendedAndSaved) {
    FakeView view;
    WindowModel model(view, {}, services());
    // The example feed shipped with the project is copied in as the input.
    path = input(*readFile((fs::path(KAVRO_EXAMPLES) / "stock.csv").string()));
    model.fileChosen(path);
    endWork(view, model);
    const std::uint64_t rejectedBefore = model.result().summary.rejected;
    const std::optional<std::size_t> row = rowOf(model.findings(), 8);
    ASSERT_TRUE(row);
    model.editRecordChosen(*row);
    // Field numbers start at 1, so field 9 is fields[8]; the marks show where the check found
    // fault.
    const EditorField& trim = model.editor()->form().fields[9 - 1];
    ASSERT_EQ(trim.name, "Trim");
    ASSERT_FALSE(trim.marks.empty());
    model.editorFixChosen(9, FieldFix::Quote);
    ASSERT_EQ(model.editor()->form().state, RecordEditState::Passes);

    view.saveTo = scratch.path() / "stock.fixed.csv";
    model.saveCorrectedFileChosen();
    endWork(view, model);
    EXPECT_EQ(model.result().input, *view.saveTo);
    // Mending one record leaves exactly one rejected record fewer.
    EXPECT_EQ(model.result().summary.rejected, rejectedBefore - 1);
}

// Record 2 has advice on its VIN and StockNumber, fields before its warning on IsCertified: each
// row opens the record at its own finding's field, in the check's order, sorted, and filtered.
TEST_F(WindowEditorTest, EachRowOpensItsRecordAtItsFindingsField) {
    FakeView view;
    WindowModel model(view, {}, services());
    path = input(valid + makeRecord({{4, "\"1HGCM82613A004352\""}, {18, "true"}}) + "\r\n");
    model.fileChosen(path);
    endWork(view, model);
    FindingsTable& table = model.findings();
    // The index of the severity choice labelled "Advice", used below to filter the table to advice
    // alone.
    const auto advice = [&table] {
        const auto& choices = table.severityChoices();
        return std::size_t(std::find_if(choices.begin(), choices.end(),
                                        [](const FilterChoice& c) { return c.label == "Advice"; }) -
                           choices.begin());
    }();
    const struct {
        const char* what;
        std::optional<FindingColumn> sort;
        std::size_t severityChoice;
        // A set, so neither the rows' order nor a field opened twice changes the comparison.
        std::set<int> fields;  // those of the rows opened
    } views[] = {
        {"the check's order", std::nullopt, 0, {4, 5, 18}},
        {"advice first", FindingColumn::Severity, 0, {4, 5, 18}},
        {"advice alone", std::nullopt, advice, {4, 5}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        // Each view sorts and filters the table afresh before its rows are opened.
        table.sortBy(v.sort, true);
        table.setFilter(v.severityChoice, 0);
        std::set<int> opened;
        for (std::size_t row = 0; row < table.rowCount(); ++row) {
            const std::optional<FindingRow> finding = table.findingAt(row);
            // Rows whose record cannot be edited are skipped, so only editable rows add fields.
            if (!model.canEditRow(row)) continue;
            model.editRecordChosen(row);
            const EditorForm& form = model.editor()->form();
            EXPECT_EQ(form.record, finding->record);
            // The editor opens with the focus on the field of the row's own finding.
            EXPECT_EQ(form.focusField, finding->fieldNumber)
                << table.cell(row, FindingColumn::Message);
            opened.insert(finding->fieldNumber);
        }
        EXPECT_EQ(opened, v.fields);
    }
}

TEST_F(WindowEditorTest, NextPreviousUndoAndRedoAsTheMenuOffersThem) {
    FakeView view;
    WindowModel model(view, {}, services());
    checkFeed(model, view);
    const struct {
        // A pointer to a member function lets the table of steps name each command it chooses.
        void (WindowModel::*command)();
        std::uint64_t record;
        bool next, previous, undo, redo;
    } steps[] = {
        {&WindowModel::nextRejectedChosen, 2, true, false, false, false},
        {&WindowModel::nextRejectedChosen, 3, false, true, false, false},
        {&WindowModel::previousRejectedChosen, 2, true, false, false, false},
    };
    // From no open record, Next goes to record 2, the first rejected; at record 3, the last, Next
    // is disabled; Previous returns to record 2.
    for (const auto& step : steps) {
        (model.*step.command)();
        SCOPED_TRACE(step.record);
        EXPECT_EQ(model.editor()->form().record, step.record);
        EXPECT_EQ(model.enabled(WindowCommand::NextRejected), step.next);
        EXPECT_EQ(model.enabled(WindowCommand::PreviousRejected), step.previous);
    }
    model.editorFieldEdited(makeField, "\"Honda\"");
    // Leaving the field ends one undo step, so the first undo goes back to the quoted text, not to
    // the original.
    model.editorFieldLeft();
    model.editorFieldEdited(makeField, "\"Honda\" ");
    model.undoChosen();
    EXPECT_EQ(model.editor()->form().fields[makeField - 1].text, "\"Honda\"");
    EXPECT_TRUE(model.enabled(WindowCommand::Redo));
    model.undoChosen();
    // The second undo restores the original, so nothing is edited and the corrected file cannot be
    // saved.
    EXPECT_EQ(model.editor()->form().fields[makeField - 1].text, "Honda");
    EXPECT_FALSE(model.enabled(WindowCommand::Undo));
    EXPECT_FALSE(model.enabled(WindowCommand::SaveCorrectedFile));
    // Redo applies the quoting again, and the record passes.
    model.redoChosen();
    EXPECT_EQ(model.editor()->form().state, RecordEditState::Passes);
    model.editorClosed();
    EXPECT_FALSE(model.editor()->form().open);
    // Closing the editor keeps its edits, so the corrected file can still be saved.
    EXPECT_TRUE(model.enabled(WindowCommand::SaveCorrectedFile)) << "closing keeps the edits";
}

TEST_F(WindowEditorTest, ASaveThatFailsIsRefusedOrIsCancelledKeepsTheEdits) {
    FakeView view;
    WindowModel model(view, {}, services());
    checkFeed(model, view);
    mendRecord2(model);
    const struct {
        const char* what;
        std::optional<fs::path> target;
        std::string failure;  // its start; empty: none told
    } cases[] = {
        {"cancelled", std::nullopt, ""},
        {"an unwritable folder", scratch.path() / "missing" / "stock.fixed.csv",
         "The corrected file could not be saved as "},
        {"over the input", path, wording::correctedIsInput(path)},
    };
    // Whether the save is cancelled, fails to write, or targets the input itself, the result shown
    // and the one edit are kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.failures.clear();
        view.saveTo = c.target;
        model.saveCorrectedFileChosen();
        EXPECT_EQ(model.state(), WindowState::ShowingResult);
        EXPECT_EQ(model.result().input, path);
        EXPECT_EQ(model.editor()->editedRecordCount(), 1u);
        EXPECT_TRUE(model.enabled(WindowCommand::SaveCorrectedFile));
        if (c.failure.empty()) {
            EXPECT_TRUE(view.failures.empty());
        } else {
            ASSERT_EQ(view.failures.size(), 1u);
            EXPECT_EQ(view.failures[0].rfind(c.failure, 0), 0u) << view.failures[0];
        }
    }
    // No attempt touched the input.
    EXPECT_EQ(readFile(path.string()), valid + unquotedMake + rejected);

    // A changed input is refused, and so is opening another of its records.
    writeFile(path.string(), valid + unquotedMake + rejected + valid);
    view.failures.clear();
    view.saveTo = scratch.path() / "stock.fixed.csv";
    model.saveCorrectedFileChosen();
    model.editRecordChosen(*rowOf(model.findings(), 3));
    // The same message is told twice: once for the save and once for opening another record.
    const std::vector<std::string> told(2, wording::inputChangedSinceCheck(path));
    EXPECT_EQ(view.failures, told);
    EXPECT_FALSE(fs::exists(*view.saveTo));
    // The refused save keeps the edit.
    EXPECT_EQ(model.editor()->editedRecordCount(), 1u);
}

TEST_F(WindowEditorTest, EditsGoOnlyWhenTheUserLetsThem) {
    FakeView view;
    WindowModel model(view, {}, services());
    checkFeed(model, view);
    mendRecord2(model);
    const fs::path other = input(valid, "other.csv");

    // Each refused question names the one edited record; the load and the close are both refused.
    view.letEditsGo = false;
    model.fileChosen(other);
    model.closeAsked();
    EXPECT_EQ(view.discardQuestions, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(model.state(), WindowState::ShowingResult);
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(model.editor()->editedRecordCount(), 1u);

    // Once the edits may go, the chosen file is checked.
    view.letEditsGo = true;
    model.fileChosen(other);
    EXPECT_EQ(model.state(), WindowState::Working);
    endWork(view, model);
    EXPECT_EQ(model.result().input, other);
}

TEST_F(WindowEditorTest, RejectsWorkbookOnlyWhereAWriterIsGiven) {
    FakeView view;
    {
        // The window's own writer: a workbook, read from the input again.
        WindowModel model(view, {}, services());
        // The default services include a writer, so the command is enabled.
        checkFeed(model, view);
        ASSERT_TRUE(model.enabled(WindowCommand::ExportRejectsWorkbook));
        view.saveTo = scratch.path() / "own.xlsx";
        model.exportRejectsWorkbookChosen();
        EXPECT_TRUE(view.failures.empty()) << view.failures.front();
        // .xlsx is a zip container, so the file written must start with the zip signature.
        EXPECT_EQ(readFile(view.saveTo->string()).value_or("").substr(0, 4), "PK\x03\x04");
        WindowServices none = services();
        // Without a writer, the command is disabled.
        none.writeRejectsWorkbook = nullptr;
        WindowModel without(view, {}, none);
        checkFeed(without, view);
        EXPECT_FALSE(without.enabled(WindowCommand::ExportRejectsWorkbook));
    }
    WindowServices given = services();
    std::vector<fs::path> written;
    // The writer is handed the check's result and the chosen target; it fails with a reason, which
    // the model tells as it stands.
    given.writeRejectsWorkbook = [&](const CheckResult& result, const fs::path& to,
                                     std::string& reason) {
        EXPECT_EQ(result.summary.rejected, 2u);
        written.push_back(to);
        reason = "The disk is full.";
        return false;
    };
    WindowModel model(view, {}, given);
    checkFeed(model, view);
    ASSERT_TRUE(model.enabled(WindowCommand::ExportRejectsWorkbook));
    view.saveDialogs.clear();
    view.saveTo = scratch.path() / "rejects.xlsx";
    model.exportRejectsWorkbookChosen();
    ASSERT_EQ(view.saveDialogs.size(), 1u);
    EXPECT_EQ(view.saveDialogs[0].first, SaveTarget::RejectsWorkbook);
    // The proposed name is the input's stem with ".rejects.xlsx", beside it.
    EXPECT_EQ(view.saveDialogs[0].second, scratch.path() / "stock.rejects.xlsx");
    EXPECT_EQ(written, std::vector<fs::path>{*view.saveTo});
    ASSERT_EQ(view.failures.size(), 1u);
    EXPECT_EQ(view.failures[0], "The disk is full.");
}

}  // namespace
}  // namespace kavro::shell
