/*
 * Runs the checker window's logic without any toolkit. User events come in through the *Chosen
 * methods, which guard themselves with enabled() and editsMayGo() before opening a file: a
 * workbook is converted first, anything else is checked as it is. Work runs in a CheckSession or
 * ConvertSession whose worker only wakes the view; the view then calls workEnded() on the window's
 * thread, which finishes the session into result_ or notice_, and a conversion that wrote its
 * output hands straight on to the check of that output. Each state change goes through enter(),
 * which recomposes texts_ and asks the view to redraw. The findings table and record editor are
 * rebuilt from each finished check and torn down by clearResult() before new work starts.
 */
#include "window_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "command_line.h"
#include "corrected_file.h"
#include "kavro/convert.h"
#include "kavro/system_files.h"
#include "user_guide.h"
#include "wording.h"

namespace kavro::shell {

namespace fs = std::filesystem;

namespace {

// Picks out the three statuses that refuse the input itself; conversionEnded then gives advice to
// save the file anew instead of the advice to retry the conversion.
bool inputRefused(ConvertStatus status) {
    return status == ConvertStatus::WorkbookInput || status == ConvertStatus::Utf16Input ||
           status == ConvertStatus::NoSeparator;
}

// Appends to the whole file name and keeps its extension, unlike replace_extension: data.csv with
// ".report.txt" becomes data.csv.report.txt.
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path named = path;
    named += std::string(suffix);
    return named;
}

// Scales bytes read over file size to 0..steps, rounded to nearest: with 1000 steps, 250 of 1000
// bytes gives 250. A zero size gives 0 instead of dividing by zero. The share is capped at 1, so a
// read count above the size never pushes the bar past steps.
int shareOf(const Progress& progress, int steps) {
    if (progress.fileSize == 0) return 0;
    const double share =
        static_cast<double>(progress.bytesRead) / static_cast<double>(progress.fileSize);
    return static_cast<int>(std::lround(std::min(share, 1.0) * steps));
}

}  // namespace

WindowModel::WindowModel(WindowView& view, std::vector<std::string> storedRecentFiles,
                         WindowServices services)
    : view_(view), services_(std::move(services)), recent_(storedRecentFiles) {
    // Texts are composed at once, so the view can draw the Idle caption before any event arrives.
    composeTexts();
}

// The sessions' destructors cancel and wait; their last wake may still reach the view.
WindowModel::~WindowModel() {
    // Resetting here, in the body, runs both sessions' destructors while every other member
    // (result_, findings_, editor_) is still alive; by default they would go last, after those, in
    // reverse declaration order.
    check_.reset();
    convert_.reset();
}

void WindowModel::started(const std::vector<std::string>& arguments) {
    const CommandLineInfo request = parseCommandLine(arguments);
    // A command line that names a file opens it; anything else, including no arguments, acts as
    // File > Load file and shows the chooser.
    if (request.shellCommand == ShellCommand::openFile) {
        open(files::pathFromText(request.fileName));
    } else {
        loadFileChosen();
    }
}

void WindowModel::loadFileChosen() {
    // The enabled guard makes this do nothing while work runs; a cancelled chooser returns nothing
    // and leaves the window as it was.
    if (!enabled(WindowCommand::LoadFile)) return;
    if (const std::optional<fs::path> path = view_.chooseFileToOpen()) open(*path);
}

void WindowModel::fileChosen(const fs::path& path) {
    // Drops and chooser answers are ignored while working; open() repeats that test and also asks
    // about unsaved edits.
    if (!working()) open(path);
}

void WindowModel::recentChosen(std::size_t index) {
    // An index past the list, such as one from a menu drawn before the list changed, is ignored
    // instead of being read out of range.
    if (!enabled(WindowCommand::RecentFiles) || index >= recent_.paths().size()) return;
    open(files::pathFromText(recent_.paths()[index]));
}

// The file shown is converted for import, and the converted file checked.
void WindowModel::convertChosen() {
    // A copy: the result, its input with it, is cleared when the conversion starts.
    const fs::path input = result_.input;
    // editsMayGo is asked only once enabled has passed, so the discard question never appears for
    // a disabled command.
    if (enabled(WindowCommand::ConvertForImport) && editsMayGo()) offerConversion(input);
}

void WindowModel::saveReportChosen() {
    if (!enabled(WindowCommand::SaveReport)) return;
    const std::optional<fs::path> to =
        view_.chooseSaveTarget(SaveTarget::Report, withSuffix(result_.input, ".report.txt"));
    std::string reason;
    if (to && !saveReport(result_, *to, &reason)) {
        view_.tellFailure(wording::reportNotSaved(*to, reason));
    }
}

void WindowModel::exportFindingsChosen() {
    if (!enabled(WindowCommand::ExportFindings)) return;
    // The dialog is told whether the table is filtered; its answer decides whether only the shown
    // rows are written.
    const std::optional<FindingsExportChoice> choice = view_.chooseFindingsExport(
        withSuffix(result_.input, ".findings.csv"), findings_.filtered());
    std::string reason;
    if (choice && !findings_.exportCsv(choice->path, choice->onlyShown, reason)) {
        view_.tellFailure(wording::findingsNotExported(choice->path, reason));
    }
}

// A file that has gone since the check is found missing here: the desktop would only say that
// it failed, if that.
void WindowModel::openSideFileChosen(SideFile file, bool folder) {
    // The side file is looked up among the lines composeTexts built, so only a file this check
    // wrote and listed can be opened; any other file is ignored.
    const auto line =
        std::find_if(texts_.sideFiles.begin(), texts_.sideFiles.end(),
                     [file](const SideFileLine& shown) { return shown.file == file; });
    if (line == texts_.sideFiles.end()) return;
    // For a folder request, the file's parent directory is opened instead of the file.
    const fs::path target = folder ? line->path.parent_path() : line->path;
    std::error_code error;
    std::string reason;
    // A status failure and a missing file both land here; the error's message is used when status
    // reported one, and the stock words otherwise.
    if (!fs::exists(fs::status(target, error))) {
        reason = error ? error.message() : std::string(wording::noReasonGiven);
    } else if (!view_.openWithDesktop(target, reason)) {
        // A desktop failure that gives no words still gets the stock reason, so the message never
        // ends with an empty reason.
        if (reason.empty()) reason = wording::noReasonGiven;
    } else {
        // Success is the only path that tells the user nothing.
        return;
    }
    view_.tellFailure(wording::sideFileNotOpened(target, folder, reason));
}

void WindowModel::userGuideChosen() {
    const std::optional<fs::path> guide = findUserGuide(services_.programFolder);
    if (!guide) {
        // The message lists each place userGuidePlaces gives for the program folder, so the user
        // sees where the guide was looked for.
        view_.tellFailure(wording::userGuideMissing(userGuidePlaces(services_.programFolder)));
        return;
    }
    std::string reason;
    if (view_.openWithDesktop(*guide, reason)) return;
    if (reason.empty()) reason = wording::noReasonGiven;
    view_.tellFailure(wording::userGuideNotOpened(*guide, reason));
}

void WindowModel::aboutChosen() {
    const AboutText about = aboutText();
    view_.showAbout(about.title, about.text);
}

void WindowModel::cancelChosen() {
    // A second cancel while the first is pending does nothing. Both sessions are asked because
    // either may exist. The flag disables Cancel, and in conversionEnded it stops a conversion
    // that finished anyway from going on to its check.
    if (!working() || cancelRequested_) return;
    if (check_) check_->cancel();
    if (convert_) convert_->cancel();
    cancelRequested_ = true;
    view_.redraw(RedrawProgress | RedrawCommands);
}

void WindowModel::escapePressed() {
    if (working()) {
        cancelChosen();
    } else {
        closeAsked();
    }
}

// The work stops within a moment; what it left is kept as if it had ended by itself.
void WindowModel::closeAsked() {
    // The discard question comes first: if it is declined, the window stays open and the work goes
    // on.
    if (!editsMayGo()) return;
    if (state_ == WindowState::Working && check_ && check_->busy()) {
        check_->cancel();
        // The check is cancelled and then finished at once, so its partial result is kept as if it
        // had ended by itself.
        checkEnded();
    } else if (state_ == WindowState::Converting && convert_ && convert_->busy()) {
        convert_->cancel();
        // finish() follows the cancel directly; an empty failure text means the conversion had
        // already written its output.
        const ConversionOutcome outcome = convert_->finish();
        notice_ = conversionFailureText(outcome);
        if (notice_.empty()) {
            convertedButNotChecked(outcome);  // too late to cancel
        } else {
            // The input is kept so that Convert for import stays enabled for a retry.
            result_.input = outcome.input;
            noticeNextStep_ = wording::nextStepAfterConversionFailure();
            workFinished();
        }
    }
    // The window closes whether or not anything was running.
    view_.closeWindow();
}

void WindowModel::tick() {
    if (!working()) return;
    // The bar is revealed only once the work has lasted progressReveal (500 ms). Ticks come about
    // every 100 ms, so a 300 ms check never shows the bar, while a longer one first shows it on
    // the first tick at or after 500 ms.
    if (!progressShown_ && services_.now() - workStarted_ >= progressReveal) {
        progressShown_ = true;
    }
    if (progressShown_) view_.redraw(RedrawProgress);
}

// A wake that comes after its session was finished otherwise (a close) finds nothing ended.
void WindowModel::workEnded() {
    // Only the session that matches the state is asked. busy() keeps a session that closeAsked has
    // already finished from being finished a second time.
    if (state_ == WindowState::Working && check_ && check_->busy() && check_->ended()) {
        checkEnded();
    } else if (state_ == WindowState::Converting && convert_ && convert_->busy() &&
               convert_->ended()) {
        conversionEnded();
    }
}

bool WindowModel::enabled(WindowCommand command) const {
    // Cancel, Exit, UserGuide and About are the only commands that do not need the window idle.
    const bool idle = !working();
    switch (command) {
        case WindowCommand::LoadFile:
            return idle;
        case WindowCommand::RecentFiles:
            return idle && !recent_.paths().empty();
        case WindowCommand::SaveReport:
            // A conversion notice in place of the report disables saving, as it does the rejects
            // export below.
            return idle && notice_.empty() && hasReport(result_);
        case WindowCommand::ConvertForImport:
            return idle && !result_.input.empty();
        case WindowCommand::ExportFindings:
            // Needs at least one finding; result_.findings is null after a failed or cancelled
            // conversion.
            return idle && result_.findings && result_.findings->size() > 0;
        case WindowCommand::Cancel:
            return !idle && !cancelRequested_;
        case WindowCommand::Exit:
        case WindowCommand::UserGuide:
        case WindowCommand::About:
            return true;
        case WindowCommand::EditRecord:
            // An editor exists only after a finished check with findings, so each editor command
            // is off otherwise.
            return idle && editor_ != nullptr;
        case WindowCommand::NextRejected:
            return idle && editor_ && editor_->hasNextRejected();
        case WindowCommand::PreviousRejected:
            return idle && editor_ && editor_->hasPreviousRejected();
        case WindowCommand::Undo:
            return idle && editor_ && editor_->canUndo();
        case WindowCommand::Redo:
            return idle && editor_ && editor_->canRedo();
        case WindowCommand::SaveCorrectedFile:
            return idle && editor_ && editor_->editedRecordCount() > 0;
        case WindowCommand::ExportRejectsWorkbook:
            return idle && services_.writeRejectsWorkbook && notice_.empty() && result_.findings &&
                   result_.summary.rejected > 0;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

bool WindowModel::canEditRow(std::size_t tableRow) const {
    const std::optional<FindingRow> finding = findings_.findingAt(tableRow);
    // A finding that lacks either a record number or an offset cannot be opened in the editor.
    return enabled(WindowCommand::EditRecord) && finding && finding->record && finding->offset;
}

// ---- The record editor ---------------------------------------------------------------------

void WindowModel::editRecordChosen(std::size_t tableRow) {
    // The shown row is mapped to the store's index, and both lookups must succeed before the
    // editor is asked.
    const std::optional<std::size_t> index = findings_.storeIndexAt(tableRow);
    if (!canEditRow(tableRow) || !index) return;
    // A refused open tells the editor's notice, if it set one, and redraws nothing.
    if (!editor_->openFinding(*index)) {
        if (!editor_->form().notice.empty()) view_.tellFailure(editor_->form().notice);
        return;
    }
    // false: opening a record changes no edit, so the findings table is not redrawn.
    editorChanged(false);
}

void WindowModel::nextRejectedChosen() {
    if (!enabled(WindowCommand::NextRejected)) return;
    if (editor_->openNextRejected()) {
        editorChanged(false);
    } else if (!editor_->form().notice.empty()) {
        view_.tellFailure(editor_->form().notice);
    }
}

void WindowModel::previousRejectedChosen() {
    if (!enabled(WindowCommand::PreviousRejected)) return;
    if (editor_->openPreviousRejected()) {
        editorChanged(false);
    } else if (!editor_->form().notice.empty()) {
        view_.tellFailure(editor_->form().notice);
    }
}

void WindowModel::editorFieldEdited(int number, const std::string& text) {
    // Guarded by working() instead of enabled(). Only an editField that reports a change redraws
    // the findings.
    if (!working() && editor_ && editor_->editField(number, text)) editorChanged(true);
}

void WindowModel::editorFieldLeft() {
    // Closes the current typing step, so the next keystrokes become a separate Undo step; nothing
    // is redrawn.
    if (editor_) editor_->finishEdit();
}

void WindowModel::editorFixChosen(int number, FieldFix fix) {
    if (!working() && editor_ && editor_->applyFix(number, fix)) editorChanged(true);
}

void WindowModel::undoChosen() {
    if (enabled(WindowCommand::Undo) && editor_->undo()) editorChanged(true);
}

void WindowModel::redoChosen() {
    if (enabled(WindowCommand::Redo) && editor_->redo()) editorChanged(true);
}

void WindowModel::editorClosed() {
    if (!editor_) return;
    // Closing keeps the edits; only the form and the commands are redrawn.
    editor_->close();
    editorChanged(false);
}

// The new file's check replaces the session: its edits are in the file now.
void WindowModel::saveCorrectedFileChosen() {
    if (!enabled(WindowCommand::SaveCorrectedFile)) return;
    // Ends any typing step in progress before the edited records are taken for saving.
    editor_->finishEdit();
    const std::optional<fs::path> to =
        view_.chooseSaveTarget(SaveTarget::CorrectedFile, correctedPathFor(result_.input));
    if (!to) return;
    const CorrectedSave save = saveCorrectedFile(editor_->input(), editor_->editedRecords(), *to);
    // On any outcome but Saved, the editor and its edits stay untouched, so the user can choose
    // another target.
    if (save.outcome != SaveOutcome::Saved) {
        view_.tellFailure(save.sentence);
        return;
    }
    // startCheck's clearResult destroys this editor, so nothing may use editor_ after this call.
    startCheck(*to, {});
}

void WindowModel::exportRejectsWorkbookChosen() {
    if (!enabled(WindowCommand::ExportRejectsWorkbook)) return;
    // Unlike the report's proposal, this one drops the input's extension: data.csv becomes
    // data.rejects.xlsx in the same folder.
    fs::path proposed = result_.input.parent_path() / result_.input.stem();
    proposed += ".rejects.xlsx";
    const std::optional<fs::path> to =
        view_.chooseSaveTarget(SaveTarget::RejectsWorkbook, proposed);
    std::string reason;
    // The writer's reason is already a whole sentence, so it is told as it is.
    if (to && !services_.writeRejectsWorkbook(result_, *to, reason)) view_.tellFailure(reason);
}

bool WindowModel::editsMayGo() {
    const std::uint64_t edited = editor_ ? editor_->editedRecordCount() : 0;
    // While working, the edits go without a question. Otherwise only a nonzero count of edited
    // records asks the view, and a missing editor counts as zero.
    return edited == 0 || working() || view_.confirmDiscardEdits(edited);
}

void WindowModel::editorChanged(bool editsChanged) {
    // The form and the commands are always redrawn; the findings table only when the edits
    // changed.
    unsigned parts = RedrawEditor | RedrawCommands;
    if (editsChanged) {
        findings_.editsChanged();
        parts |= RedrawFindings;
    }
    view_.redraw(parts);
}

int WindowModel::progressValue() const {
    // Only the session that matches the state is read; Idle and ShowingResult give 0.
    if (state_ == WindowState::Converting && convert_) {
        return shareOf(convert_->progress(), progressSteps);
    }
    if (state_ == WindowState::Working && check_) return shareOf(check_->progress(), progressSteps);
    return 0;
}

// A workbook's bytes are no records: checking them would only say so.
void WindowModel::open(const fs::path& path) {
    // Both guards come first, so a declined discard question leaves the current result and edits
    // in place.
    if (working() || !editsMayGo()) return;
    if (isWorkbookFile(path)) {
        offerConversion(path);
    } else {
        startCheck(path, {});
    }
}

// Each dialog cancelled leaves the window as it was.
void WindowModel::offerConversion(const fs::path& input) {
    std::optional<ConvertOptions> options = chooseConvertOptions(input);
    // Each cancelled dialog returns here before the recent files or the result are touched.
    if (!options) return;
    const std::optional<fs::path> output =
        view_.chooseSaveTarget(SaveTarget::ConvertedFile, importPathFor(input));
    if (!output) return;
    // Only a workbook input is recorded here, so picking it from the recent list offers conversion
    // again; the converted output is recorded when it is checked.
    if (isWorkbookFile(input)) {
        recent_.add(files::pathText(input));
        view_.storeRecentFiles(recent_.paths());
    }
    startConversion(input, *output, std::move(*options));
}

// A CSV file and a workbook of one sheet need no choice; an unreadable workbook is refused
// before any dialog, with the reader's words.
std::optional<ConvertOptions> WindowModel::chooseConvertOptions(const fs::path& input) {
    // A file that is not a workbook gets default options, with no dialog.
    if (!isWorkbookFile(input)) return ConvertOptions{};
    const SheetListing listing = listSheets(input);
    if (!listing.ok) {
        showConversionRefusal(input, listing.message);
        return std::nullopt;
    }
    ConvertOptions options;
    // With zero or one sheet, the default options stand and the sheet stays unset.
    if (listing.names.size() < 2) return options;
    const std::optional<std::size_t> sheet =
        view_.chooseSheet(listing.names, listing.firstWithData);
    // An index outside the names is treated like a cancelled dialog.
    if (!sheet || *sheet >= listing.names.size()) return std::nullopt;
    options.sheet = listing.names[*sheet];
    return options;
}

void WindowModel::showConversionRefusal(const fs::path& input, const std::string& message) {
    // The refusal is shown as a finished result: the notice replaces the report, and keeping the
    // input leaves Convert for import enabled.
    clearResult();
    notice_ = wording::conversionFailed(message);
    result_.input = input;
    noticeNextStep_ = wording::nextStepAfterRefusedInput();
    workFinished();
}

bool WindowModel::startCheck(const fs::path& path, std::string conversionNote) {
    // The path is recorded before the check runs, so even an unopenable file is listed until
    // checkEnded removes it.
    recent_.add(files::pathText(path));
    view_.storeRecentFiles(recent_.paths());
    clearResult();
    conversionNote_ = std::move(conversionNote);
    // Each session is created once and reused for later work.
    if (!check_) check_ = std::make_unique<CheckSession>(services_.check, services_.scratchFolder);
    // Coming from Converting means the conversion's output is being checked: the start time, the
    // progress reveal and the cancel flag carry on instead of restarting.
    const bool handedOver = state_ == WindowState::Converting;
    enter(WindowState::Working, RedrawAll, !handedOver);
    // The callback runs on the worker thread and only wakes the view; all handling of the result
    // waits for workEnded on the window's thread.
    check_->start(path, [this] { view_.wakeFromWorker(); });
    return true;
}

void WindowModel::startConversion(const fs::path& input, const fs::path& output,
                                  ConvertOptions options) {
    clearResult();
    if (!convert_) convert_ = std::make_unique<ConvertSession>(services_.convert);
    // A conversion always counts as fresh work.
    enter(WindowState::Converting, RedrawAll, true);
    convert_->start(
        input, output, [this] { view_.wakeFromWorker(); }, std::move(options));
}

void WindowModel::checkEnded() {
    result_ = check_->finish();
    // An unopenable file whose check finished is dropped from the recent files, so the menu stops
    // offering it.
    if (result_.ending == Ending::Finished && result_.unopenable) {
        recent_.remove(RecentFiles::entryFor(files::pathText(result_.input)));
        view_.storeRecentFiles(recent_.paths());
    }
    // The table is given the findings before the editor is built over the same findings.
    findings_.setFindings(result_.findings.get(), result_.input);
    // A cancelled or failed check leaves editor_ null, as clearResult left it.
    if (result_.ending == Ending::Finished && result_.findings) {
        editor_ = std::make_unique<RecordEditor>(CheckedInput{result_.input, result_.inputVersion},
                                                 *result_.findings);
        findings_.setEditStates(&editor_->editStates());
    }
    workFinished();
}

// A conversion that wrote its output hands the Working state on to the check of that output,
// unless the user cancelled when it was too late to stop it.
void WindowModel::conversionEnded() {
    const ConversionOutcome outcome = convert_->finish();
    notice_ = conversionFailureText(outcome);
    // If cancelRequested_ is set here, the cancel came too late: the output was written, so it is
    // reported but not checked.
    if (notice_.empty() && !cancelRequested_) {
        startCheck(outcome.output, conversionNote(outcome));
        return;
    }
    if (notice_.empty()) {
        convertedButNotChecked(outcome);
        return;
    }
    // The input stays the result's, so that converting it can be tried again.
    result_.input = outcome.input;
    // A refused input needs a different file, so it gets the save-anew advice; any other failure
    // invites a retry.
    noticeNextStep_ = inputRefused(outcome.result.status)
                          ? wording::nextStepAfterRefusedInput()
                          : wording::nextStepAfterConversionFailure();
    workFinished();
}

void WindowModel::convertedButNotChecked(const ConversionOutcome& outcome) {
    // The conversion note becomes the notice, so the report pane shows it and Save report and the
    // rejects export stay disabled.
    notice_ = conversionNote(outcome);
    result_.input = outcome.input;
    noticeNextStep_ = wording::nextStepAfterUncheckedConversion(outcome.output);
    workFinished();
}

void WindowModel::workFinished() {
    // The ticking stops before ShowingResult is entered, because enter() with freshWork false does
    // not touch it.
    view_.setTicking(false);
    enter(WindowState::ShowingResult, RedrawAll, false);
}

void WindowModel::clearResult() {
    // The table lets go of the result's findings before the editor and the result they come from
    // are destroyed.
    findings_.setFindings(nullptr, {});
    editor_.reset();  // before the findings it points into
    result_ = {};     // the last report's temporary files go now
    notice_.clear();
    noticeNextStep_.clear();
    conversionNote_.clear();
}

// Work handed from a conversion to the check of its output goes on as one: the progress bar
// that has shown stays.
void WindowModel::enter(WindowState state, unsigned parts, bool freshWork) {
    state_ = state;
    if (freshWork) {
        workStarted_ = services_.now();
        progressShown_ = false;
        cancelRequested_ = false;
        view_.setTicking(true);
    }
    // Leaving work always hides the progress bar.
    if (!working()) progressShown_ = false;
    // The texts are recomposed on each state change, before the redraw, so the view never draws
    // texts from the previous state.
    composeTexts();
    view_.redraw(parts);
}

void WindowModel::composeTexts() {
    // Starts from empty texts, so any field not set below is blank in this state.
    texts_ = WindowTexts{};
    texts_.caption = std::string(working() ? wording::busyCaption : wording::normalCaption);
    if (working()) {
        texts_.working = std::string(wording::workingLabel);
        return;
    }
    // Idle shows only the caption.
    if (state_ != WindowState::ShowingResult) return;
    // A notice replaces the report, and then no summary, side files or hints are shown.
    texts_.report = notice_.empty() ? shownText(result_) : notice_;
    texts_.nextStep = nextStep();
    const bool finished = notice_.empty() && result_.ending == Ending::Finished;
    if (!finished) return;
    texts_.summary = wording::summary(result_.input, result_.summary);
    texts_.checkedFile = result_.input;
    composeSideFiles();
    // The conversion note leads, with each hint on its own line: a note and two hints give three
    // lines.
    std::string hints = conversionNote_;
    for (const std::string& hint : result_.hints) {
        if (!hints.empty()) hints += '\n';
        hints += wording::hintLine(hint);
    }
    texts_.hints = std::move(hints);
    texts_.convertBesideHints = result_.conversionHelps;
}

void WindowModel::composeSideFiles() {
    for (const SideFile file : allSideFiles) {
        // Only side files that the summary marks as written get a row.
        if (result_.summary.outcome(file) != SideFileOutcome::Written) continue;
        std::error_code error;
        const fs::path path = sideFilePath(result_.input, file);
        const fs::path absolute = fs::absolute(path, error);
        texts_.sideFiles.push_back(
            {file, wording::sideFileLabel(file), error ? path : absolute.lexically_normal()});
    }
}

std::string WindowModel::nextStep() const {
    // A notice brings its own next step, which was chosen when the notice was set.
    if (!notice_.empty()) return noticeNextStep_;
    switch (result_.ending) {
        case Ending::Finished:
            break;
        case Ending::Cancelled:
            return wording::nextStepAfterCancel();
        case Ending::OutOfMemory:
        case Ending::Failed:
            return wording::nextStepAfterFailure();
    }
    // For an unopenable input, the next step gives the reason and says the file left the recent
    // files.
    if (result_.unopenable) {
        return wording::nextStepAfterUnopenable(result_.input, *result_.unopenable);
    }
    return wording::nextStepAfterCheck({result_.input, result_.summary, !result_.hints.empty()});
}

}  // namespace kavro::shell
