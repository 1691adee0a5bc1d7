/*
 * Builds the main window's menu bar and client area with its labels, side-file rows, hint band,
 * working panel and tabs, then redraws them from the window model. Building has a fixed order:
 * createMenu makes clientArea and the frame layout, and createControls then fills the client area
 * and measures the menu bar. Drawing goes through draw, which calls one drawing method per
 * shell::Redraw flag it is given. Each drawing method only reads the model and sets texts,
 * visibility and enabled states. Side-file buttons and recent-file items ask for their work
 * through openSideFile and openRecent, which the window sets.
 */
#include "window_panels.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "findings_page.h"
#include "record_editor_panel.h"
#include "report_text.h"
#include "window_widgets.h"
#include "wording.h"

namespace kavro::gui {

using shell::WindowCommand;

namespace {

// The window's first size in dialog units: enough for the side files, two lines of hints and
// ten rows of findings over the record.
constexpr QSize clientSizeUnits(460, 380);
// The client area's margin on all four sides, in dialog units.
constexpr int marginUnits = 7;

// A recent file's menu item is shortened past this many average characters.
constexpr int recentItemCharacters = 80;

}  // namespace

// createMenu must come first: it creates clientArea and the frame whose menu bar createControls
// measures for the window's first size.
WindowPanels::WindowPanels(QDialog& window) {
    createMenu(window);
    createControls(window);
}

void WindowPanels::createMenu(QDialog& window) {
    // The bar, the frame and clientArea are parented to the window, which deletes them; the
    // members are plain pointers into that tree.
    auto* menuBar = new QMenuBar(&window);
    QMenu* file = menuBar->addMenu(fromShell(shell::wording::fileMenu));
    loadAction = file->addAction(fromShell(shell::wording::loadFileItem));
    loadAction->setShortcut(QKeySequence::Open);
    // The recent menu starts empty and is filled by drawRecent; tooltips are shown because each
    // item's text may be shortened but its tooltip holds the whole path.
    recentMenu = file->addMenu(fromShell(shell::wording::recentFilesItem));
    recentMenu->setToolTipsVisible(true);
    saveReportAction = file->addAction(fromShell(shell::wording::saveReportItem));
    convertAction = file->addAction(fromShell(shell::wording::convertItem));
    convertAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    exportAction = file->addAction(fromShell(shell::wording::exportFindingsItem));
    file->addSeparator();
    saveCorrectedAction = file->addAction(fromShell(shell::wording::saveCorrectedItem));
    exportRejectsAction = file->addAction(fromShell(shell::wording::exportRejectsItem));
    file->addSeparator();
    exitAction = file->addAction(fromShell(shell::wording::exitItem));
    createEditMenu(*menuBar);
    createHelpMenu(*menuBar);

    // The frame has no margins or spacing, so the menu bar sits flush at the top and clientArea
    // takes all the room beneath it.
    auto* frame = new QVBoxLayout(&window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setMenuBar(menuBar);
    clientArea = new QWidget(&window);
    frame->addWidget(clientArea);
}

// Undo and Redo go across every edit of the session, so they are the window's, not a box's.
void WindowPanels::createEditMenu(QMenuBar& menuBar) {
    QMenu* edit = menuBar.addMenu(QStringLiteral("&Edit"));
    undoAction = edit->addAction(fromShell(shell::wording::undoItem));
    undoAction->setShortcut(QKeySequence::Undo);
    redoAction = edit->addAction(fromShell(shell::wording::redoItem));
    // Redo answers both Ctrl+Y and Ctrl+Shift+Z.
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    editRecordAction = edit->addAction(fromShell(shell::wording::editRecordItem));
    nextRejectedAction = edit->addAction(fromShell(shell::wording::nextRejectedItem));
    nextRejectedAction->setShortcut(QKeySequence(Qt::Key_F8));
    previousRejectedAction = edit->addAction(fromShell(shell::wording::previousRejectedItem));
    previousRejectedAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
}

void WindowPanels::createHelpMenu(QMenuBar& menuBar) {
    QMenu* help = menuBar.addMenu(fromShell(shell::wording::helpMenu));
    userGuideAction = help->addAction(fromShell(shell::wording::userGuideItem));
    userGuideAction->setShortcut(QKeySequence::HelpContents);
    aboutAction = help->addAction(fromShell(shell::wording::aboutItem));
    // With AboutRole, Qt may move this item into the application menu on platforms that have one.
    aboutAction->setMenuRole(QAction::AboutRole);
}

void WindowPanels::createControls(QDialog& window) {
    // The font is set before anything is measured: the margin and the window size below are dialog
    // units in this font, and the children inherit it.
    clientArea->setFont(dialogFont());
    const QSize margin = fromDialogUnits(QSize(marginUnits, marginUnits), clientArea->font());
    auto* layout = new QVBoxLayout(clientArea);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    // createResultPanels creates the four widgets added next, so it must run before them. Top to
    // bottom the order is summary, next step, side files, hints, then the working panel, which
    // shares the spare height with the tabs.
    createResultPanels();
    layout->addWidget(summaryLabel);
    layout->addWidget(nextStepLabel);
    layout->addWidget(sideFilesPanel);
    layout->addWidget(hintsBox);
    layout->addWidget(createWorkingPanel(), 1);

    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabs"));
    reportEdit = new QPlainTextEdit;
    reportEdit->setObjectName(QStringLiteral("reportEdit"));
    reportEdit->setReadOnly(true);
    reportEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reportEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reportEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    findingsPage = new FindingsPage;
    tabs->addTab(reportEdit, fromShell(shell::wording::reportTab));
    tabs->addTab(findingsPage, fromShell(shell::wording::findingsTab));
    editorPanel = new RecordEditorPanel;
    // The editor's tab exists from the start, hidden and untitled; drawEditor names it and shows
    // it only while a record is open.
    tabs->addTab(editorPanel, QString());
    tabs->setTabVisible(tabs->indexOf(editorPanel), false);
    layout->addWidget(tabs, 1);

    // clientSizeUnits covers only the area below the menu bar, so the bar's height is added to the
    // window's height.
    const QSize client = fromDialogUnits(clientSizeUnits, clientArea->font());
    window.resize(client.width(),
                  client.height() + window.layout()->menuBar()->sizeHint().height());
}

void WindowPanels::createResultPanels() {
    // Both lines use ElidedLabel so that a long file name shortens the text rather than widening
    // the window.
    summaryLabel = new ElidedLabel(QStringLiteral("summaryLabel"));
    QFont bold = summaryLabel->font();
    bold.setBold(true);
    summaryLabel->setFont(bold);
    nextStepLabel = new ElidedLabel(QStringLiteral("nextStepLabel"));

    sideFilesPanel = new QWidget;
    sideFilesPanel->setObjectName(QStringLiteral("sideFilesPanel"));
    sideFilesGrid_ = new QGridLayout(sideFilesPanel);
    sideFilesGrid_->setContentsMargins(0, 0, 0, 0);
    // Column 0 takes the spare width, so the label grows and the two buttons keep their natural
    // size.
    sideFilesGrid_->setColumnStretch(0, 1);

    // Hints say in one sentence what would otherwise be repeated for every record, so they
    // stand out above everything else that the check found; converting is what mends most of
    // them, so it is offered beside them.
    hintsLabel = new QLabel;
    hintsLabel->setObjectName(QStringLiteral("hintsLabel"));
    hintsLabel->setWordWrap(true);
    hintsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A path without a blank in it may be cut at the band's edge, but never widens the window.
    hintsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hintsBox = new QWidget;
    hintsBox->setObjectName(QStringLiteral("hintsBox"));
    hintsConvertButton =
        plainButton(QStringLiteral("Con&vert for import..."), QStringLiteral("hintsConvertButton"));
    auto* hintsLayout = new QHBoxLayout(hintsBox);
    hintsLayout->addWidget(hintsLabel, 1);
    hintsLayout->addWidget(hintsConvertButton, 0, Qt::AlignTop);
    useHintColours(*hintsBox);
}

QWidget* WindowPanels::createWorkingPanel() {
    workingPanel = new QWidget;
    workingPanel->setObjectName(QStringLiteral("workingPanel"));
    auto* layout = new QVBoxLayout(workingPanel);
    workingLabel = new QLabel;
    workingLabel->setObjectName(QStringLiteral("workingLabel"));
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar's range uses the same steps as model.progressValue, which is passed through
    // unchanged.
    progressBar->setRange(0, shell::WindowModel::progressSteps);
    progressBar->setTextVisible(false);
    // The bar is a fixed twenty 'M' widths wide, so it does not stretch with the window.
    progressBar->setFixedWidth(workingLabel->fontMetrics().horizontalAdvance('M') * 20);
    cancelButton =
        plainButton(fromShell(shell::wording::cancelButton), QStringLiteral("cancelButton"));
    layout->addStretch(1);
    layout->addWidget(workingLabel, 0, Qt::AlignHCenter);
    layout->addWidget(progressBar, 0, Qt::AlignHCenter);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return workingPanel;
}

void WindowPanels::draw(const shell::WindowModel& model, unsigned parts) {
    if (parts & shell::RedrawPanels) drawPanels(model);
    // The editor redraws the table for its edits alone: the rows are those of the same check.
    const bool editsOnly = (parts & shell::RedrawEditor) && !(parts & shell::RedrawReport);
    if (parts & shell::RedrawFindings) {
        if (editsOnly) {
            findingsPage->editsChanged();
        } else {
            findingsPage->refresh();
        }
    }
    if (parts & shell::RedrawEditor) drawEditor(model);
    // The report is drawn after the editor, so when both are named in a shown result the report
    // tab ends up current and focused.
    if (parts & shell::RedrawReport) drawReport(model);
    if (parts & shell::RedrawProgress) drawProgress(model);
    if (parts & shell::RedrawCommands) drawCommands(model);
    if (parts & shell::RedrawRecent) drawRecent(model);
}

void WindowPanels::drawPanels(const shell::WindowModel& model) {
    const shell::WindowTexts& texts = model.texts();
    // Every band is hidden while the model is working, and the text bands are also hidden when
    // their text is empty; the working label and panel show only while working.
    const bool working = model.working();
    workingLabel->setText(fromShell(texts.working));
    workingLabel->setVisible(working);
    workingPanel->setVisible(working);
    // The summary's tooltip is the checked file's path rather than the summary text itself.
    summaryLabel->setFullText(fromShell(texts.summary), fromPath(texts.checkedFile));
    summaryLabel->setVisible(!working && !texts.summary.empty());
    nextStepLabel->setFullText(fromShell(texts.nextStep));
    nextStepLabel->setVisible(!working && !texts.nextStep.empty());
    drawSideFiles(model);
    hintsLabel->setText(fromShell(texts.hints));
    hintsBox->setVisible(!working && !texts.hints.empty());
    // The convert button follows only convertBesideHints, but it lives in hintsBox, so it is
    // hidden whenever the band is.
    hintsConvertButton->setVisible(texts.convertBesideHints);
    tabs->setVisible(model.state() == shell::WindowState::ShowingResult);
}

void WindowPanels::drawSideFiles(const shell::WindowModel& model) {
    // The grid is emptied and rebuilt on every draw so its rows always match the model's lines.
    // Deleting each widget removes it from the grid and drops its button connections; the layout
    // item is deleted after it.
    while (QLayoutItem* item = sideFilesGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<shell::SideFileLine>& lines = model.texts().sideFiles;
    for (int row = 0; row < int(lines.size()); ++row) {
        const shell::SideFileLine& line = lines[std::size_t(row)];
        const std::string_view id = sideFileLabel(line.file);
        // The side file's label text names the widgets, e.g. "sideFile", "open" and "showFolder"
        // followed by it.
        const QString name = QString::fromLatin1(id.data(), qsizetype(id.size()));
        auto* label = new ElidedLabel(QStringLiteral("sideFile") + name);
        // The label shows the side file's label text followed by its path; the tooltip is the path
        // alone.
        label->setFullText(fromShell(line.label) + fromPath(line.path), fromPath(line.path));
        QPushButton* open =
            plainButton(fromShell(shell::wording::openButton), QStringLiteral("open") + name);
        QPushButton* folder = plainButton(fromShell(shell::wording::showFolderButton),
                                          QStringLiteral("showFolder") + name);
        // The side file is captured by value, so each row's buttons keep their own file.
        // openSideFile is read only at click time.
        const SideFile file = line.file;
        QObject::connect(open, &QPushButton::clicked, [this, file] { openSideFile(file, false); });
        QObject::connect(folder, &QPushButton::clicked, [this, file] { openSideFile(file, true); });
        sideFilesGrid_->addWidget(label, row, 0);
        sideFilesGrid_->addWidget(open, row, 1);
        sideFilesGrid_->addWidget(folder, row, 2);
    }
    // The panel shows only when the model is idle and has at least one side file.
    sideFilesPanel->setVisible(!model.working() && !lines.empty());
}

void WindowPanels::drawReport(const shell::WindowModel& model) {
    reportEdit->setPlainText(fromShell(model.texts().report));
    // The caret goes back to the start so a new report is seen from its first line. While no
    // result is shown, the text is still replaced, but the tab and focus are left alone.
    QTextCursor caret = reportEdit->textCursor();
    caret.movePosition(QTextCursor::Start);
    reportEdit->setTextCursor(caret);
    if (model.state() != shell::WindowState::ShowingResult) return;
    tabs->setCurrentWidget(reportEdit);
    reportEdit->setFocus();
}

void WindowPanels::drawProgress(const shell::WindowModel& model) {
    progressBar->setValue(model.progressValue());
    // Cancel shows and hides with the bar.
    progressBar->setVisible(model.progressShown());
    cancelButton->setVisible(model.progressShown());
}

void WindowPanels::drawCommands(const shell::WindowModel& model) {
    // Each action is paired with the command whose enabled state it mirrors. The recent menu is
    // governed through its menuAction. An action missing from this table keeps the state it was
    // built with.
    const std::pair<QAction*, WindowCommand> actions[] = {
        {loadAction, WindowCommand::LoadFile},
        {recentMenu->menuAction(), WindowCommand::RecentFiles},
        {saveReportAction, WindowCommand::SaveReport},
        {convertAction, WindowCommand::ConvertForImport},
        {exportAction, WindowCommand::ExportFindings},
        {saveCorrectedAction, WindowCommand::SaveCorrectedFile},
        {exportRejectsAction, WindowCommand::ExportRejectsWorkbook},
        {exitAction, WindowCommand::Exit},
        {undoAction, WindowCommand::Undo},
        {redoAction, WindowCommand::Redo},
        {editRecordAction, WindowCommand::EditRecord},
        {nextRejectedAction, WindowCommand::NextRejected},
        {previousRejectedAction, WindowCommand::PreviousRejected}};
    for (const auto& [action, command] : actions) action->setEnabled(model.enabled(command));
    // The editor panel's buttons mirror the same commands as the Edit menu, so the two are always
    // enabled alike.
    const std::pair<QPushButton*, WindowCommand> buttons[] = {
        {editorPanel->undoButton, WindowCommand::Undo},
        {editorPanel->redoButton, WindowCommand::Redo},
        {editorPanel->nextButton, WindowCommand::NextRejected},
        {editorPanel->previousButton, WindowCommand::PreviousRejected}};
    for (const auto& [button, command] : buttons) button->setEnabled(model.enabled(command));
    hintsConvertButton->setEnabled(model.enabled(WindowCommand::ConvertForImport));
    cancelButton->setEnabled(model.enabled(WindowCommand::Cancel));
}

void WindowPanels::drawEditor(const shell::WindowModel& model) {
    const int tab = tabs->indexOf(editorPanel);
    const shell::RecordEditor* editor = model.editor();
    // No editor, or an editor with no open form, hides the tab. Resetting editorOpening_ here
    // means a record opened again turns to the tab, even if its opening value matches the last one
    // drawn.
    if (editor == nullptr || !editor->form().open) {
        tabs->setTabVisible(tab, false);
        editorOpening_.reset();
        return;
    }
    const shell::EditorForm& form = editor->form();
    editorPanel->draw(form);
    tabs->setTabText(tab, fromShell(form.heading));
    tabs->setTabVisible(tab, true);
    // Redraws for edits carry the same opening, so they refresh the form without taking the tab or
    // the focus away from the user. Only a new opening turns to the editor and focuses its field.
    if (editorOpening_ == form.opening) return;
    editorOpening_ = form.opening;
    tabs->setCurrentWidget(editorPanel);
    editorPanel->focusField(form.focusField);
}

void WindowPanels::drawRecent(const shell::WindowModel& model) {
    // The menu is redrawn from the slot of one of its own items: they go once that has ended.
    for (QAction* item : recentMenu->actions()) {
        // Items are taken out of the menu at once so they no longer show, and are deleted once the
        // event loop runs again.
        recentMenu->removeAction(item);
        item->deleteLater();
    }
    const QFontMetrics metrics = recentMenu->fontMetrics();
    // The menu's width budget: with an average character width of 6 pixels, a path wider than 480
    // pixels is shortened in the middle.
    const int room = metrics.averageCharWidth() * recentItemCharacters;
    const std::vector<std::string>& paths = model.recentFiles();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const QString path = fromPathText(paths[index]);
        const QString shown = metrics.elidedText(path, Qt::ElideMiddle, room);
        // Items are numbered from 1 with the number as their mnemonic, e.g. "&1 path".
        QAction* item = recentMenu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(shown));
        item->setToolTip(path);
        // The index is captured by value and refers to the model's recent-file list as it was when
        // drawn.
        QObject::connect(item, &QAction::triggered, [this, index] { openRecent(index); });
    }
    // An empty list shows one disabled placeholder item, so the submenu is never empty.
    if (paths.empty())
        recentMenu->addAction(fromShell(shell::wording::noRecentFiles))->setEnabled(false);
    recentMenu->menuAction()->setEnabled(model.enabled(WindowCommand::RecentFiles));
}

}  // namespace kavro::gui
