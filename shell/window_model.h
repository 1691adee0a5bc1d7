// The checker's window without a toolkit: the state of a check, a conversion and the check of
// its result; the recent files; every text the window shows; which commands are enabled; the
// progress share; and the findings table. A Qt or Win32 face draws what it says and hands it
// the user's events; the face keeps only widgets, layout, dialogs and string conversion.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_session.h"
#include "convert_session.h"
#include "findings_table.h"
#include "recent_files.h"
#include "record_editor.h"
#include "rejects_export.h"

namespace kavro::shell {

enum class WindowState { Idle, Working, ShowingResult, Converting };

enum class WindowCommand {
    LoadFile,
    RecentFiles,
    SaveReport,
    ConvertForImport,
    ExportFindings,
    Cancel,
    Exit,
    // The record editor: open the selected finding's record (Show record, Enter), move
    // through the rejected records (F8, Shift+F8), take an edit back or do it again.
    EditRecord,
    NextRejected,
    PreviousRejected,
    Undo,
    Redo,
    SaveCorrectedFile,      // File > Save corrected file as...: enabled once a record is edited
    ExportRejectsWorkbook,  // File > Export rejects as workbook...: where a writer is given
    UserGuide,              // Help > User's guide: opens the guide with the system's viewer
    About,                  // Help > About: the version and the licence
};

// What has changed since the view last drew; a view may redraw more.
enum Redraw : unsigned {
    RedrawCaption = 1u << 0,   // caption and busy cursor
    RedrawPanels = 1u << 1,    // working panel or result panels: summary, side files, hints
    RedrawReport = 1u << 2,    // the report pane's text
    RedrawProgress = 1u << 3,  // the progress bar's share and whether it and Cancel show
    RedrawCommands = 1u << 4,  // which commands are enabled
    RedrawRecent = 1u << 5,    // the recent-files menu
    RedrawFindings = 1u << 6,  // the findings table's rows, filters and count line
    RedrawEditor = 1u << 7,    // the record editor's form: open or closed, rows, marks, verdict
    RedrawAll = (1u << 8) - 1
};

// One side file written by the check, with what its row shows.
struct SideFileLine {
    SideFile file = SideFile::Ok;
    std::string label;  // "OK file: ", as UTF-8
    std::filesystem::path path;
};

// Every text of the window except the findings table's, as UTF-8.
struct WindowTexts {
    std::string caption;
    std::string working;                // "Working ...", while working
    std::string summary;                // names the file checked; empty when there is no summary
    std::filesystem::path checkedFile;  // the file the summary names: its full path for a tooltip
    std::string nextStep;               // what to do next, in plain words; empty while working
    std::vector<SideFileLine> sideFiles;
    std::string hints;  // the conversion's note and the hints, a line each; may be empty
    bool convertBesideHints = false;
    std::string report;  // the report pane's text
};

// A save dialog's purpose: its title and the file types it proposes.
enum class SaveTarget { Report, ConvertedFile, Findings, CorrectedFile, RejectsWorkbook };

struct FindingsExportChoice {
    std::filesystem::path path;
    bool onlyShown = false;  // only the rows that pass the filter
};

// What the model asks of its face. Every call but wakeFromWorker comes on the window's thread.
// The view must outlive the model: work that ends while the model is destroyed still wakes it.
class WindowView {
  public:
    virtual ~WindowView() = default;

    // Redraw the parts named by `parts` (Redraw flags) from the model's state.
    virtual void redraw(unsigned parts) = 0;
    // Called from a worker thread: soon after, on the window's thread, call
    // WindowModel::workEnded().
    virtual void wakeFromWorker() = 0;
    // Start or stop calling WindowModel::tick() about every tickInterval.
    virtual void setTicking(bool on) = 0;

    virtual std::optional<std::filesystem::path> chooseFileToOpen() = 0;
    virtual std::optional<std::filesystem::path> chooseSaveTarget(
        SaveTarget target, const std::filesystem::path& proposed) = 0;
    // Which sheet of a workbook to convert: an index into `names`; `proposed` is the first that
    // holds data. Nothing when the user cancels.
    virtual std::optional<std::size_t> chooseSheet(const std::vector<std::string>& names,
                                                   std::size_t proposed) = 0;
    virtual std::optional<FindingsExportChoice> chooseFindingsExport(
        const std::filesystem::path& proposed, bool filtered) = 0;
    // Hands a file or folder to the desktop; false with the system's words in `reason`.
    virtual bool openWithDesktop(const std::filesystem::path& path, std::string& reason) = 0;
    // A failure that the user must read before going on (a message box).
    virtual void tellFailure(const std::string& text) = 0;
    // The About box: `text` holds a line break between its lines.
    virtual void showAbout(const std::string& title, const std::string& text) = 0;
    virtual void storeRecentFiles(const std::vector<std::string>& paths) = 0;
    // Closes the window; the model has already stopped its work.
    virtual void closeWindow() = 0;
    // Another file is about to be opened (or the window closed) while `editedRecords` records
    // are edited and not saved: true lets them go. A face that does not ask lets them go.
    virtual bool confirmDiscardEdits(std::uint64_t editedRecords) {
        (void)editedRecords;
        return true;
    }
};

// Writes the rejected records of a result as a workbook at `to`; false with a whole sentence
// for the user in `reason`.
using RejectsWorkbookWriter = std::function<bool(
    const CheckResult& result, const std::filesystem::path& to, std::string& reason)>;

// What the model runs; tests stand in for each.
struct WindowServices {
    CheckFunction check = engineCheck;
    ConvertFunction convert = converterConvert;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    std::filesystem::path scratchFolder = std::filesystem::temp_directory_path();
    // None: Export rejects as workbook stays disabled.
    RejectsWorkbookWriter writeRejectsWorkbook = exportRejectsWorkbook;
    // The folder of the program's executable, beside which the user's guide is installed.
    std::filesystem::path programFolder;
};

class WindowModel {
  public:
    static constexpr std::chrono::milliseconds tickInterval{100};
    // Work shorter than this never shows its progress bar: it would only flicker.
    static constexpr std::chrono::milliseconds progressReveal{500};
    // The progress bar counts in thousandths.
    static constexpr int progressSteps = 1000;

    WindowModel(WindowView& view, std::vector<std::string> storedRecentFiles,
                WindowServices services = {});
    // Stops work still running and waits for it.
    ~WindowModel();
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // Events, on the window's thread.
    // The window is shown: checks the file the command line names, or asks for one.
    void started(const std::vector<std::string>& arguments);
    void loadFileChosen();  // File > Load file: asks for a file, then checks it
    void fileChosen(const std::filesystem::path& path);  // a drop, or a chooser's answer
    void recentChosen(std::size_t index);
    void convertChosen();
    void saveReportChosen();
    void exportFindingsChosen();
    void openSideFileChosen(SideFile file, bool folder);
    void cancelChosen();
    // Escape: cancels running work; with nothing running it closes the window.
    void escapePressed();
    // The close box or Exit: stops running work, keeps what it left, and closes the window.
    void closeAsked();
    void tick();
    void workEnded();

    // The record editor. `tableRow` is a row of findings(), as it is shown.
    void editRecordChosen(std::size_t tableRow);
    void nextRejectedChosen();
    void previousRejectedChosen();
    // The user typed in field `number` of the form (UTF-8, the whole field's new text).
    void editorFieldEdited(int number, const std::string& text);
    // The user left a field: typing in it again is another step for Undo.
    void editorFieldLeft();
    void editorFixChosen(int number, FieldFix fix);
    void undoChosen();
    void redoChosen();
    void editorClosed();
    // Asks where to save (NAME.fixed.csv proposed), writes the corrected file and its change
    // list, then checks the new file and shows its report. A refusal or failure is told and
    // keeps every edit; so does a cancelled dialog.
    void saveCorrectedFileChosen();
    void exportRejectsWorkbookChosen();
    // Help > User's guide: hands the installed guide to the desktop, or says where it looked.
    void userGuideChosen();
    void aboutChosen();

    // What the view draws.
    WindowState state() const { return state_; }
    bool working() const {
        return state_ == WindowState::Working || state_ == WindowState::Converting;
    }
    bool enabled(WindowCommand command) const;
    const WindowTexts& texts() const { return texts_; }
    bool progressShown() const { return progressShown_; }
    int progressValue() const;  // 0 to progressSteps
    const std::vector<std::string>& recentFiles() const { return recent_.paths(); }
    FindingsTable& findings() { return findings_; }
    const FindingsTable& findings() const { return findings_; }
    const CheckResult& result() const { return result_; }
    // The edits of the result shown; null while there is no finished check with findings.
    const RecordEditor* editor() const { return editor_.get(); }
    // Whether the table's row is a finding of a record, which the editor can open.
    bool canEditRow(std::size_t tableRow) const;

  private:
    // A file the user chose: a workbook is converted first, anything else checked as it is.
    void open(const std::filesystem::path& path);
    // Asks for the sheet, if there are several, and for the output; then converts.
    void offerConversion(const std::filesystem::path& input);
    std::optional<ConvertOptions> chooseConvertOptions(const std::filesystem::path& input);
    void showConversionRefusal(const std::filesystem::path& input, const std::string& message);
    bool startCheck(const std::filesystem::path& path, std::string conversionNote);
    void startConversion(const std::filesystem::path& input, const std::filesystem::path& output,
                         ConvertOptions options);
    void checkEnded();
    void conversionEnded();
    void convertedButNotChecked(const ConversionOutcome& outcome);
    void workFinished();
    void clearResult();
    // Whether the edits may go: none unsaved, or the user lets them go.
    bool editsMayGo();
    // The editor did something: redraws the form, the commands and the table's Edit column.
    void editorChanged(bool editsChanged);
    // `freshWork`: work begins, rather than going on from a conversion to its check.
    void enter(WindowState state, unsigned parts, bool freshWork);
    void composeTexts();
    void composeSideFiles();
    std::string nextStep() const;

    WindowView& view_;
    WindowServices services_;
    WindowState state_ = WindowState::Idle;
    std::unique_ptr<CheckSession> check_;
    std::unique_ptr<ConvertSession> convert_;
    CheckResult result_;
    std::string notice_;          // shown in place of the report: a conversion that failed
    std::string conversionNote_;  // what the conversion of the file shown changed
    std::string noticeNextStep_;  // the next step after the notice
    RecentFiles recent_;
    WindowTexts texts_;
    FindingsTable findings_;
    std::unique_ptr<RecordEditor> editor_;
    std::chrono::steady_clock::time_point workStarted_{};
    bool progressShown_ = false;
    bool cancelRequested_ = false;
};

}  // namespace kavro::shell
