#include "kavro_gui_dlg.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>

#include "desktop_dialogs.h"
#include "findings_page.h"
#include "record_editor_panel.h"
#include "report_text.h"
#include "window_settings.h"
#include "window_widgets.h"
#include "wording.h"

using kavro::gui::fromPath;
using kavro::gui::fromShell;
using kavro::gui::toPath;
using kavro::shell::WindowCommand;
using kavro::shell::WindowModel;

const QString& CKavroSyntaxCheckerGUIDlg::settingsOrganisation = kavro::gui::settingsOrganisation;
const QString& CKavroSyntaxCheckerGUIDlg::settingsApplication = kavro::gui::settingsApplication;

namespace {

// The first local file among dropped items, if it may be copied: accepting a move could make
// the drag source delete the user's file.
std::optional<QString> droppedFile(const QDropEvent& event) {
    const QMimeData* mime = event.mimeData();
    if (mime == nullptr || !(event.possibleActions() & Qt::CopyAction)) return std::nullopt;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return std::nullopt;
}

}  // namespace

CKavroSyntaxCheckerGUIDlg::Services::Services()
    : chooseFile(kavro::gui::askForFileToOpen),
      chooseSaveFile(kavro::gui::askWhereToSave),
      chooseOnlyShown(kavro::gui::askOnlyShown),
      chooseSheet(kavro::gui::askForSheet),
      openUrl(kavro::gui::openUrl),
      tellFailure(kavro::gui::showFailure),
      showAbout(kavro::gui::showAbout),
      confirmDiscardEdits(kavro::gui::askDiscardEdits) {}

CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments,
                                                     Services services)
    : appIcon(QStringLiteral(":/kavro/icon128.png")),
      arguments_(std::move(arguments)),
      services_(std::move(services)),
      panels_(*this) {
    // A caption with the system menu and a sizing frame, but neither minimise nor maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    // The user's guide is installed beside the program, wherever the package put it.
    if (services_.model.programFolder.empty()) {
        services_.model.programFolder = toPath(QCoreApplication::applicationDirPath());
    }
    model_ = std::make_unique<WindowModel>(*this, kavro::gui::storedRecentFiles(), services_.model);
    panels_.findingsPage->setTable(&model_->findings());
    connectToModel();
    kavro::gui::restorePlaces(*this, *panels_.findingsPage);
    redraw(kavro::shell::RedrawAll);
}

// The work must be gone before the widgets that its end would update, and the findings table
// let go of before the model that holds it: the widgets still draw while the window closes.
CKavroSyntaxCheckerGUIDlg::~CKavroSyntaxCheckerGUIDlg() {
    panels_.findingsPage->setTable(nullptr);
    panels_.findingsPage->openRecord = nullptr;
    kavro::gui::RecordEditorPanel& editor = *panels_.editorPanel;
    editor.fieldEdited = nullptr;
    editor.fieldLeft = nullptr;  // the box with the focus is left as the widgets go
    editor.fixChosen = nullptr;
    model_.reset();
    if (busyCursor_) QApplication::restoreOverrideCursor();
}

void CKavroSyntaxCheckerGUIDlg::connectToModel() {
    WindowModel& model = *model_;
    const std::pair<QAction*, void (WindowModel::*)()> commands[] = {
        {panels_.loadAction, &WindowModel::loadFileChosen},
        {panels_.saveReportAction, &WindowModel::saveReportChosen},
        {panels_.convertAction, &WindowModel::convertChosen},
        {panels_.exportAction, &WindowModel::exportFindingsChosen},
        {panels_.saveCorrectedAction, &WindowModel::saveCorrectedFileChosen},
        {panels_.exportRejectsAction, &WindowModel::exportRejectsWorkbookChosen},
        {panels_.exitAction, &WindowModel::closeAsked},
        {panels_.undoAction, &WindowModel::undoChosen},
        {panels_.redoAction, &WindowModel::redoChosen},
        {panels_.nextRejectedAction, &WindowModel::nextRejectedChosen},
        {panels_.previousRejectedAction, &WindowModel::previousRejectedChosen},
        {panels_.userGuideAction, &WindowModel::userGuideChosen},
        {panels_.aboutAction, &WindowModel::aboutChosen}};
    for (const auto& [action, event] : commands) {
        connect(action, &QAction::triggered, this, [&model, event = event] { (model.*event)(); });
    }
    connect(panels_.hintsConvertButton, &QPushButton::clicked, this,
            [&model] { model.convertChosen(); });
    connect(panels_.cancelButton, &QPushButton::clicked, this, [&model] { model.cancelChosen(); });
    panels_.openSideFile = [&model](kavro::SideFile file, bool folder) {
        model.openSideFileChosen(file, folder);
    };
    panels_.openRecent = [&model](std::size_t index) { model.recentChosen(index); };
    ticker_.setInterval(WindowModel::tickInterval);
    connect(&ticker_, &QTimer::timeout, this, [&model] { model.tick(); });
    connectEditor();
}

void CKavroSyntaxCheckerGUIDlg::connectEditor() {
    WindowModel& model = *model_;
    FindingsPage& findings = *panels_.findingsPage;
    findings.openRecord = [&model](int row) { model.editRecordChosen(std::size_t(row)); };
    connect(panels_.editRecordAction, &QAction::triggered, &findings,
            [&findings] { findings.showRecord(); });
    kavro::gui::RecordEditorPanel& editor = *panels_.editorPanel;
    editor.fieldEdited = [&model](int number, const std::string& text) {
        model.editorFieldEdited(number, text);
    };
    editor.fieldLeft = [&model] { model.editorFieldLeft(); };
    editor.fixChosen = [&model](int number, kavro::shell::FieldFix fix) {
        model.editorFixChosen(number, fix);
    };
    const std::pair<QPushButton*, void (WindowModel::*)()> buttons[] = {
        {editor.previousButton, &WindowModel::previousRejectedChosen},
        {editor.nextButton, &WindowModel::nextRejectedChosen},
        {editor.undoButton, &WindowModel::undoChosen},
        {editor.redoButton, &WindowModel::redoChosen},
        {editor.closeButton, &WindowModel::editorClosed}};
    for (const auto& [button, event] : buttons) {
        connect(button, &QPushButton::clicked, this, [&model, event = event] { (model.*event)(); });
    }
}

int CKavroSyntaxCheckerGUIDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CKavroSyntaxCheckerGUIDlg::OnInitDialog() {
    setWindowIcon(appIcon);  // Qt keeps one icon for the large and the small size
    showNormal();
    model_->started(arguments_);
    return false;
}

void CKavroSyntaxCheckerGUIDlg::redraw(unsigned parts) {
    if (!model_) return;  // the model is being taken down with the window
    if (parts & kavro::shell::RedrawCaption) drawCaption();
    panels_.draw(*model_, parts);
}

void CKavroSyntaxCheckerGUIDlg::drawCaption() {
    setWindowTitle(fromShell(model_->texts().caption));
    if (model_->working() == busyCursor_) return;
    busyCursor_ = model_->working();
    if (busyCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CKavroSyntaxCheckerGUIDlg::wakeFromWorker() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (model_) model_->workEnded();
        },
        Qt::QueuedConnection);
}

void CKavroSyntaxCheckerGUIDlg::setTicking(bool on) {
    if (on) {
        ticker_.start();
    } else {
        ticker_.stop();
    }
}

std::optional<std::filesystem::path> CKavroSyntaxCheckerGUIDlg::chooseFileToOpen() {
    const std::optional<QString> path = services_.chooseFile(*this);
    if (!path) return std::nullopt;
    return toPath(*path);
}

std::optional<std::filesystem::path> CKavroSyntaxCheckerGUIDlg::chooseSaveTarget(
    kavro::shell::SaveTarget target, const std::filesystem::path& proposed) {
    const std::optional<QString> path = services_.chooseSaveFile(*this, target, fromPath(proposed));
    if (!path) return std::nullopt;
    return toPath(*path);
}

std::optional<std::size_t> CKavroSyntaxCheckerGUIDlg::chooseSheet(
    const std::vector<std::string>& names, std::size_t proposed) {
    QStringList shown;
    for (const std::string& name : names) shown.append(QString::fromStdString(name));
    return services_.chooseSheet(*this, shown, proposed);
}

std::optional<kavro::shell::FindingsExportChoice> CKavroSyntaxCheckerGUIDlg::chooseFindingsExport(
    const std::filesystem::path& proposed, bool filtered) {
    kavro::shell::FindingsExportChoice choice;
    if (filtered) {
        const std::optional<bool> onlyShown = services_.chooseOnlyShown(*this);
        if (!onlyShown) return std::nullopt;
        choice.onlyShown = *onlyShown;
    }
    const std::optional<std::filesystem::path> path =
        chooseSaveTarget(kavro::shell::SaveTarget::Findings, proposed);
    if (!path) return std::nullopt;
    choice.path = *path;
    return choice;
}

// The desktop says only whether it could, so `reason` stays empty: the model gives its own.
bool CKavroSyntaxCheckerGUIDlg::openWithDesktop(const std::filesystem::path& path, std::string&) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return services_.openUrl(QUrl::fromLocalFile(fromPath(error ? path : absolute)));
}

void CKavroSyntaxCheckerGUIDlg::tellFailure(const std::string& text) {
    services_.tellFailure(*this, fromShell(text));
}

void CKavroSyntaxCheckerGUIDlg::showAbout(const std::string& title, const std::string& text) {
    services_.showAbout(*this, fromShell(title), fromShell(text));
}

void CKavroSyntaxCheckerGUIDlg::storeRecentFiles(const std::vector<std::string>& paths) {
    kavro::gui::storeRecentFiles(paths);
}

bool CKavroSyntaxCheckerGUIDlg::confirmDiscardEdits(std::uint64_t editedRecords) {
    return services_.confirmDiscardEdits(
        *this, fromShell(kavro::shell::wording::discardEditsQuestion(editedRecords)));
}

void CKavroSyntaxCheckerGUIDlg::closeWindow() {
    kavro::gui::storePlaces(*this, *panels_.findingsPage);
    closing_ = true;
    QDialog::done(QDialog::Accepted);
    closing_ = false;
}

// Every way to end the window (Exit, the close box, Escape) goes through the model, which
// stops running work first.
void CKavroSyntaxCheckerGUIDlg::done(int result) {
    if (closing_) {
        QDialog::done(result);
    } else {
        model_->closeAsked();
    }
}

void CKavroSyntaxCheckerGUIDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kavro::gui::fitOnScreen(*this);
}

void CKavroSyntaxCheckerGUIDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) kavro::gui::useHintColours(*panels_.hintsBox);
}

// Window systems seldom paint a minimised window's contents, showing its icon instead; where
// one does, the icon is drawn centred in the client area.
void CKavroSyntaxCheckerGUIDlg::paintEvent(QPaintEvent* event) {
    if (isMinimized()) {
        kavro::gui::paintIconCentred(*this, panels_.clientArea->geometry(), appIcon);
    } else {
        QDialog::paintEvent(event);
    }
}

// Escape goes to the model, which cancels running work or closes the window. Enter belongs to
// the control with the focus and never ends the window: no button is a default one.
void CKavroSyntaxCheckerGUIDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_->escapePressed();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKavroSyntaxCheckerGUIDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (model_->enabled(WindowCommand::LoadFile) && droppedFile(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

// The check starts after the drop has been answered, so that the drag source is not kept
// waiting.
void CKavroSyntaxCheckerGUIDlg::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(*event);
    if (!path || !model_->enabled(WindowCommand::LoadFile)) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QMetaObject::invokeMethod(
        this, [this, dropped = toPath(*path)] { model_->fileChosen(dropped); },
        Qt::QueuedConnection);
}
