#include "kavro_gui_dlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "command_line.h"
#include "findings_page.h"
#include "presentation.h"
#include "report_text.h"

using kavro::gui::fromEnginePath;
using kavro::gui::fromShell;
using kavro::gui::toEnginePath;

const QString CKavroSyntaxCheckerGUIDlg::settingsOrganisation =
    QStringLiteral("Kavro Syntax Application");
const QString CKavroSyntaxCheckerGUIDlg::settingsApplication =
    QStringLiteral("Kavro Syntax Checker GUI");

namespace {

const QString normalCaption = QStringLiteral("Kavro Syntax Checker GUI");
const QString busyCaption = QStringLiteral("Kavro Syntax Checker GUI (Busy)");
const QString recentFilesKey = QStringLiteral("recentFiles");

// The window's template, in dialog units: its client size and the margin of its report box.
constexpr QSize clientSizeUnits(355, 272);
constexpr QRect marginUnits(0, 0, 7, 7);

// The progress bar counts in thousandths of the file's bytes.
constexpr int progressSteps = 1000;
constexpr int progressIntervalMs = 100;
// A check shorter than this never shows its progress bar: it would only flicker.
constexpr int progressRevealMs = 500;

// The template's 8-point dialog font. Where "MS Shell Dlg 2" is unknown, the font system puts
// its default sans-serif face in its place.
QFont dialogFont() { return QFont(QStringLiteral("MS Shell Dlg 2"), 8); }

// Dialog units are based on the font: a horizontal unit is a quarter of its average character
// width, measured over the Latin letters as Windows measures it, a vertical unit an eighth of
// its character height.
struct DialogBaseUnits {
    int x;
    int y;
};

DialogBaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int mulDiv(int number, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

// Converts the corners, not the size, so that adjacent controls stay adjacent in pixels.
QRect mapDialogRect(const QRect& units, DialogBaseUnits base) {
    const QPoint topLeft(mulDiv(units.left(), base.x, 4), mulDiv(units.top(), base.y, 8));
    const QPoint end(mulDiv(units.left() + units.width(), base.x, 4),
                     mulDiv(units.top() + units.height(), base.y, 8));
    return QRect(topLeft, end - QPoint(1, 1));
}

bool isEnterKey(const QKeyEvent& event) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return enter && modifiers == Qt::NoModifier;
}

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

// Buttons never take Enter: it ends the window wherever the focus is.
QPushButton* plainButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QString labelOf(kavro::SideFile file) {
    const std::string_view label = kavro::sideFileLabel(file);
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

}  // namespace

CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments)
    : CKavroSyntaxCheckerGUIDlg(std::move(arguments), Services{}) {}

CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments,
                                                     Services services)
    : appIcon(QStringLiteral(":/kavro/icon128.png")),
      arguments_(std::move(arguments)),
      services_(std::move(services)) {
    // A caption with the system menu and a sizing frame, but neither minimise nor maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(normalCaption);
    setAcceptDrops(true);
    QStringList stored =
        QSettings(settingsOrganisation, settingsApplication).value(recentFilesKey).toStringList();
    std::vector<std::string> storedPaths;
    for (const QString& path : stored) storedPaths.push_back(toEnginePath(path));
    recent_ = kavro::shell::RecentFiles(storedPaths);
    createMenu();
    createControls();
    progressTimer_.setInterval(progressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { updateProgress(); });
    revealTimer_.setSingleShot(true);
    revealTimer_.setInterval(progressRevealMs);
    connect(&revealTimer_, &QTimer::timeout, this, [this] { revealProgress(); });
}

// The workers must be gone before the widgets that their end would update.
CKavroSyntaxCheckerGUIDlg::~CKavroSyntaxCheckerGUIDlg() {
    session_.reset();
    convert_.reset();
    if (QApplication::overrideCursor() != nullptr && !workingPanel_->isHidden()) {
        QApplication::restoreOverrideCursor();
    }
}

void CKavroSyntaxCheckerGUIDlg::createMenu() {
    auto* menuBar = new QMenuBar(this);
    QMenu* fileMenu = menuBar->addMenu(QStringLiteral("File"));
    loadAction_ = fileMenu->addAction(QStringLiteral("Load file"), this,
                                      &CKavroSyntaxCheckerGUIDlg::OnLoadFile);
    loadAction_->setShortcut(QKeySequence::Open);
    recentMenu_ = fileMenu->addMenu(QStringLiteral("Recent files"));
    fillRecentMenu();
    saveReportAction_ = fileMenu->addAction(QStringLiteral("Save report as..."), this,
                                            &CKavroSyntaxCheckerGUIDlg::OnSaveReportAs);
    saveReportAction_->setEnabled(false);
    convertAction_ = fileMenu->addAction(QStringLiteral("Convert for import..."), this,
                                         &CKavroSyntaxCheckerGUIDlg::OnConvertForImport);
    convertAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    convertAction_->setEnabled(false);
    fileMenu->addAction(QStringLiteral("Exit"), this, &QDialog::accept);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setMenuBar(menuBar);
    clientArea_ = new QWidget(this);
    frame->addWidget(clientArea_);
}

void CKavroSyntaxCheckerGUIDlg::createControls() {
    clientArea_->setFont(dialogFont());
    const DialogBaseUnits base = dialogBaseUnits(clientArea_->font());
    const QRect margin = mapDialogRect(marginUnits, base);
    auto* layout = new QVBoxLayout(clientArea_);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());

    createResultPanels();
    layout->addWidget(summaryLabel_);
    layout->addWidget(sideFilesPanel_);
    layout->addWidget(hintsBox_);
    createWorkingPanel();
    layout->addWidget(workingPanel_, 1);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabs"));
    reportEdit_ = new QPlainTextEdit;
    reportEdit_->setObjectName(QStringLiteral("reportEdit"));
    reportEdit_->setReadOnly(true);
    reportEdit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportEdit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reportEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reportEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    findingsPage_ = new FindingsPage;
    tabs_->addTab(reportEdit_, QStringLiteral("Report"));
    tabs_->addTab(findingsPage_, QStringLiteral("Findings"));
    layout->addWidget(tabs_, 1);
    tabs_->hide();
    reportEdit_->hide();

    const QRect client = mapDialogRect(QRect(QPoint(0, 0), clientSizeUnits), base);
    resize(client.width(), client.height() + this->layout()->menuBar()->sizeHint().height());
}

void CKavroSyntaxCheckerGUIDlg::createResultPanels() {
    summaryLabel_ = new QLabel;
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
    QFont bold = summaryLabel_->font();
    bold.setBold(true);
    summaryLabel_->setFont(bold);
    summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    sideFilesPanel_ = new QWidget;
    sideFilesPanel_->setObjectName(QStringLiteral("sideFilesPanel"));
    sideFilesGrid_ = new QGridLayout(sideFilesPanel_);
    sideFilesGrid_->setContentsMargins(0, 0, 0, 0);
    sideFilesGrid_->setColumnStretch(0, 1);

    // Hints say in one sentence what would otherwise be repeated for every record, so they
    // stand out above everything else that the check found; converting is what mends most of
    // them, so it is offered beside them.
    auto* hints = new QLabel;
    hints->setObjectName(QStringLiteral("hintsLabel"));
    hints->setWordWrap(true);
    hints->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintsLabel_ = hints;
    hintsBox_ = new QWidget;
    hintsBox_->setObjectName(QStringLiteral("hintsBox"));
    hintsBox_->setAutoFillBackground(true);
    QPalette palette = hintsBox_->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC2));
    palette.setColor(QPalette::WindowText, Qt::black);
    hintsBox_->setPalette(palette);
    hintsConvertButton_ =
        plainButton(QStringLiteral("Convert for import..."), QStringLiteral("hintsConvertButton"));
    connect(hintsConvertButton_, &QPushButton::clicked, this, [this] { OnConvertForImport(); });
    auto* hintsLayout = new QHBoxLayout(hintsBox_);
    hintsLayout->addWidget(hints, 1);
    hintsLayout->addWidget(hintsConvertButton_, 0, Qt::AlignTop);
    setResultPanelsVisible(false);
}

void CKavroSyntaxCheckerGUIDlg::createWorkingPanel() {
    workingPanel_ = new QWidget;
    workingPanel_->setObjectName(QStringLiteral("workingPanel"));
    auto* layout = new QVBoxLayout(workingPanel_);
    workingLabel_ = new QLabel(QStringLiteral("Working ..."));
    workingLabel_->setObjectName(QStringLiteral("workingLabel"));
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, progressSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(workingLabel_->fontMetrics().horizontalAdvance('M') * 20);
    cancelButton_ = plainButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelCheck(); });
    layout->addStretch(1);
    layout->addWidget(workingLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(progressBar_, 0, Qt::AlignHCenter);
    layout->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    progressBar_->hide();
    cancelButton_->hide();
    workingLabel_->hide();
    workingPanel_->hide();
}

std::optional<QString> CKavroSyntaxCheckerGUIDlg::chooseFileToOpen(QWidget& parent) {
    const QString path = QFileDialog::getOpenFileName(&parent, QStringLiteral("Open"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

namespace {

std::optional<QString> chooseWhereToSave(QWidget& parent, const QString& title,
                                         const QString& name) {
    const QString path = QFileDialog::getSaveFileName(&parent, title, name);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<QString> CKavroSyntaxCheckerGUIDlg::chooseFileToSave(QWidget& parent,
                                                                   const QString& name) {
    return chooseWhereToSave(parent, QStringLiteral("Save report as"), name);
}

std::optional<QString> CKavroSyntaxCheckerGUIDlg::chooseFileToConvertTo(QWidget& parent,
                                                                        const QString& name) {
    return chooseWhereToSave(parent, QStringLiteral("Convert for import"), name);
}

bool CKavroSyntaxCheckerGUIDlg::openWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

int CKavroSyntaxCheckerGUIDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CKavroSyntaxCheckerGUIDlg::OnInitDialog() {
    // The window itself was built from its template by the constructor.
    setWindowIcon(appIcon);  // Qt keeps one icon for the large and the small size
    const kavro::shell::CommandLineInfo request = kavro::shell::parseCommandLine(arguments_);
    if (request.shellCommand == kavro::shell::ShellCommand::openFile) {
        // Shown at once, already Working: a long check must not leave the user without a
        // window.
        startCheck(request.fileName);
        showNormal();
    } else {
        showNormal();
        OnLoadFile();
    }
    return false;
}

void CKavroSyntaxCheckerGUIDlg::OnLoadFile() {
    if (working()) return;
    if (const std::optional<QString> path = services_.chooseFile(*this)) {
        startCheck(toEnginePath(*path));
    }
}

bool CKavroSyntaxCheckerGUIDlg::startCheck(const std::string& path) {
    if (working()) return false;
    rememberRecent(path);
    result_ = {};  // the last report's temporary files go now
    notice_.clear();
    conversionNote_.clear();
    if (!session_) session_ = std::make_unique<kavro::shell::CheckSession>(services_.check);
    showWorking();
    session_->start(path, [this] {
        QMetaObject::invokeMethod(
            this, [this] { onCheckEnded(); }, Qt::QueuedConnection);
    });
    progressTimer_.start();
    revealTimer_.start();
    return true;
}

// The file shown is converted into the import's format, and the converted file checked.
void CKavroSyntaxCheckerGUIDlg::OnConvertForImport() {
    if (working() || result_.input.empty()) return;
    const std::string input = result_.input.string();
    const QString proposed = fromEnginePath(kavro::importPathFor(result_.input).string());
    if (const std::optional<QString> output = services_.chooseConvertTarget(*this, proposed)) {
        startConversion(input, toEnginePath(*output));
    }
}

void CKavroSyntaxCheckerGUIDlg::startConversion(const std::string& input,
                                                const std::string& output) {
    result_ = {};
    notice_.clear();
    conversionNote_.clear();
    if (!convert_) convert_ = std::make_unique<kavro::shell::ConvertSession>(services_.convert);
    showWorking();
    convert_->start(input, output, [this] {
        QMetaObject::invokeMethod(
            this, [this] { onConversionEnded(); }, Qt::QueuedConnection);
    });
    progressTimer_.start();
    revealTimer_.start();
}

// A conversion that wrote its output hands the Working state on to the check of that output.
void CKavroSyntaxCheckerGUIDlg::onConversionEnded() {
    if (!conversionRunning()) return;  // a window that was closed has taken its outcome already
    const kavro::shell::ConversionOutcome outcome = convert_->finish();
    notice_ = kavro::shell::conversionFailureText(outcome);
    if (!notice_.empty()) {
        showResult();
        return;
    }
    QApplication::restoreOverrideCursor();  // the check sets its own
    startCheck(outcome.output.string());
    conversionNote_ = kavro::shell::conversionNote(outcome);
}

void CKavroSyntaxCheckerGUIDlg::cancelCheck() {
    if (!working()) return;
    if (checkRunning()) session_->cancel();
    if (conversionRunning()) convert_->cancel();
    cancelButton_->setEnabled(false);
}

void CKavroSyntaxCheckerGUIDlg::onCheckEnded() {
    // A window that was closed during the check has taken its result already.
    if (!checkRunning()) return;
    result_ = session_->finish();
    showResult();
    emit checkEnded();
}

// Closing the window during a check or conversion cancels it; it stops within a moment.
void CKavroSyntaxCheckerGUIDlg::done(int result) {
    if (checkRunning()) {
        session_->cancel();
        result_ = session_->finish();
        showResult();
    }
    if (conversionRunning()) {
        convert_->cancel();
        const kavro::shell::ConversionOutcome outcome = convert_->finish();
        notice_ = kavro::shell::conversionFailureText(outcome);
        // Too late to cancel: the file was converted, but it is not checked.
        if (notice_.empty()) notice_ = kavro::shell::conversionNote(outcome);
        showResult();
    }
    QDialog::done(result);
}

void CKavroSyntaxCheckerGUIDlg::showWorking() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(busyCaption);
    reportEdit_->clear();
    reportEdit_->hide();
    tabs_->hide();
    findingsPage_->setFindings(nullptr, {});
    setResultPanelsVisible(false);
    progressBar_->setValue(0);
    progressBar_->hide();
    cancelButton_->setEnabled(true);
    cancelButton_->hide();
    workingLabel_->show();
    workingPanel_->show();
    setMenusForCheck(true);
}

void CKavroSyntaxCheckerGUIDlg::revealProgress() {
    if (!working()) return;
    updateProgress();
    progressBar_->show();
    cancelButton_->show();
}

kavro::shell::Progress CKavroSyntaxCheckerGUIDlg::workProgress() const {
    if (conversionRunning()) return convert_->progress();
    if (session_) return session_->progress();
    return {};
}

void CKavroSyntaxCheckerGUIDlg::updateProgress() {
    const kavro::shell::Progress progress = workProgress();
    if (progress.fileSize == 0) return;
    const double share =
        static_cast<double>(progress.bytesRead) / static_cast<double>(progress.fileSize);
    progressBar_->setValue(static_cast<int>(std::lround(std::min(share, 1.0) * progressSteps)));
}

void CKavroSyntaxCheckerGUIDlg::showResult() {
    progressTimer_.stop();
    revealTimer_.stop();
    workingLabel_->hide();
    workingPanel_->hide();
    tabs_->setCurrentWidget(reportEdit_);
    tabs_->show();
    reportEdit_->show();
    reportEdit_->setPlainText(
        fromShell(notice_.empty() ? kavro::shell::shownText(result_) : notice_));
    setWindowTitle(normalCaption);
    QTextCursor caret = reportEdit_->textCursor();
    caret.clearSelection();
    caret.movePosition(QTextCursor::Start);
    reportEdit_->setTextCursor(caret);
    reportEdit_->ensureCursorVisible();
    const bool finished = notice_.empty() && result_.ending == kavro::shell::Ending::Finished;
    summaryLabel_->setText(finished ? fromShell(kavro::shell::summaryLine(result_.summary))
                                    : QString());
    summaryLabel_->setVisible(finished);
    showSideFiles();
    showHints();
    findingsPage_->setFindings(result_.findings.get(), result_.input.string());
    setMenusForCheck(false);
    QApplication::restoreOverrideCursor();
    reportEdit_->setFocus();
}

void CKavroSyntaxCheckerGUIDlg::showSideFiles() {
    while (QLayoutItem* item = sideFilesGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const kavro::SideFile file : kavro::allSideFiles) {
        if (result_.summary.outcome(file) != kavro::SideFileOutcome::Written) continue;
        const QString label = labelOf(file);
        const QFileInfo info(fromEnginePath(kavro::sideFilePath(result_.input, file).string()));
        auto* name = new QLabel(label + QStringLiteral(" file: ") + info.filePath());
        name->setObjectName(QStringLiteral("sideFile") + label);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton* open = plainButton(QStringLiteral("Open"), QStringLiteral("open") + label);
        QPushButton* folder =
            plainButton(QStringLiteral("Show folder"), QStringLiteral("showFolder") + label);
        const QUrl fileUrl = QUrl::fromLocalFile(info.absoluteFilePath());
        const QUrl folderUrl = QUrl::fromLocalFile(info.absolutePath());
        connect(open, &QPushButton::clicked, this, [this, fileUrl] { services_.openUrl(fileUrl); });
        connect(folder, &QPushButton::clicked, this,
                [this, folderUrl] { services_.openUrl(folderUrl); });
        sideFilesGrid_->addWidget(name, row, 0);
        sideFilesGrid_->addWidget(open, row, 1);
        sideFilesGrid_->addWidget(folder, row, 2);
        ++row;
    }
    sideFilesPanel_->setVisible(row > 0);
}

void CKavroSyntaxCheckerGUIDlg::showHints() {
    QStringList lines;
    if (!conversionNote_.empty()) lines << fromShell(conversionNote_);
    for (const std::string& hint : result_.hints) {
        lines << QStringLiteral("Hint: ") + kavro::gui::reportToDisplayText(hint);
    }
    hintsLabel_->setText(lines.join(QLatin1Char('\n')));
    hintsBox_->setVisible(!lines.isEmpty());
    hintsConvertButton_->setVisible(result_.conversionHelps);
}

void CKavroSyntaxCheckerGUIDlg::setResultPanelsVisible(bool visible) {
    summaryLabel_->setVisible(visible);
    sideFilesPanel_->setVisible(visible);
    hintsBox_->setVisible(visible);
}

void CKavroSyntaxCheckerGUIDlg::setMenusForCheck(bool running) {
    loadAction_->setEnabled(!running);
    recentMenu_->menuAction()->setEnabled(!running && !recent_.paths().empty());
    saveReportAction_->setEnabled(!running && kavro::shell::hasReport(result_));
    convertAction_->setEnabled(!running && !result_.input.empty());
    hintsConvertButton_->setEnabled(!running && !result_.input.empty());
}

void CKavroSyntaxCheckerGUIDlg::OnSaveReportAs() {
    if (working() || !kavro::shell::hasReport(result_)) return;
    const QString suggested =
        fromEnginePath(result_.input.string()) + QStringLiteral(".report.txt");
    const std::optional<QString> path = services_.chooseSaveFile(*this, suggested);
    if (!path) return;
    std::string reason;
    if (!kavro::shell::saveReport(result_, toEnginePath(*path), &reason)) {
        QMessageBox::warning(this, normalCaption,
                             QStringLiteral("The report could not be saved as %1: %2.")
                                 .arg(*path, QString::fromStdString(reason)));
    }
}

void CKavroSyntaxCheckerGUIDlg::rememberRecent(const std::string& path) {
    recent_.add(path);
    QStringList paths;
    for (const std::string& recent : recent_.paths()) paths << fromEnginePath(recent);
    QSettings(settingsOrganisation, settingsApplication).setValue(recentFilesKey, paths);
    fillRecentMenu();
}

void CKavroSyntaxCheckerGUIDlg::fillRecentMenu() {
    recentMenu_->clear();
    int number = 0;
    for (const std::string& path : recent_.paths()) {
        const QString text = QStringLiteral("&%1 %2").arg(++number).arg(fromEnginePath(path));
        recentMenu_->addAction(text, this, [this, path] { startCheck(path); });
    }
    recentMenu_->menuAction()->setEnabled(!recent_.paths().empty() && !working());
}

void CKavroSyntaxCheckerGUIDlg::paintEvent(QPaintEvent* event) { OnPaint(event); }

// Window systems seldom paint a minimised window's contents, showing its icon instead; where
// one does, the icon is drawn centred in the client area.
void CKavroSyntaxCheckerGUIDlg::OnPaint(QPaintEvent* event) {
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const QRect client = clientArea_->geometry();
    const QPoint origin(client.left() + (client.width() - iconSize + 1) / 2,
                        client.top() + (client.height() - iconSize + 1) / 2);
    QPainter painter(this);
    painter.drawPixmap(QRect(origin, QSize(iconSize, iconSize)), appIcon.pixmap(iconSize));
}

// Enter ends the window as Exit does, wherever the focus is; Escape cancels a running check or
// conversion, and otherwise ends the window through QDialog.
void CKavroSyntaxCheckerGUIDlg::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(*event)) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && working()) {
        cancelCheck();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKavroSyntaxCheckerGUIDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!working() && droppedFile(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

// The check starts after the drop has been answered, so that the drag source is not kept
// waiting.
void CKavroSyntaxCheckerGUIDlg::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(*event);
    if (!path || working()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QMetaObject::invokeMethod(
        this, [this, enginePath = toEnginePath(*path)] { startCheck(enginePath); },
        Qt::QueuedConnection);
}

void runCheckAndShow(std::string path, CKavroSyntaxCheckerGUIDlg& window) {
    window.startCheck(path);
}
