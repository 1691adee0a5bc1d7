#include "kavro_gui_dlg.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <new>
#include <utility>

#include "command_line.h"
#include "report_text.h"

namespace {

const QString normalCaption = QStringLiteral("Kavro Syntax Checker GUI");
const QString busyCaption = QStringLiteral("Kavro Syntax Checker GUI (Busy)");
const QString outOfMemoryNotice = QStringLiteral(
    "The check of this file was stopped because the computer ran out of memory, so there is no "
    "report to show. Close other programs, or split the file into smaller files, and check it "
    "again.");

// The window's template, in dialog units.
constexpr QSize clientSizeUnits(355, 272);
constexpr QRect reportEditUnits(7, 7, 341, 258);
constexpr QRect workingLabelUnits(146, 132, 37, 8);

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

std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

CKavroSyntaxCheckerGUIDlg::CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments,
                                                     FileChooser chooseFile, CheckRunner runCheck)
    : appIcon(QStringLiteral(":/kavro/icon128.png")),
      arguments_(std::move(arguments)),
      chooseFile_(std::move(chooseFile)),
      runCheck_(std::move(runCheck)) {
    // A caption with the system menu and a sizing frame, but neither minimise nor maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(normalCaption);
    setAcceptDrops(true);
    createMenu();
    createControls();
}

void CKavroSyntaxCheckerGUIDlg::createMenu() {
    auto* menuBar = new QMenuBar(this);
    QMenu* fileMenu = menuBar->addMenu(QStringLiteral("File"));
    fileMenu->addAction(QStringLiteral("Load file"), this, &CKavroSyntaxCheckerGUIDlg::OnLoadFile);
    fileMenu->addAction(QStringLiteral("Exit"), this, &QDialog::accept);

    // The layout only puts the menu bar above the client area; the controls inside the client
    // area have none, so resizing the window leaves them where the template puts them.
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

    reportEdit_ = new QPlainTextEdit(clientArea_);
    reportEdit_->setObjectName(QStringLiteral("reportEdit"));
    reportEdit_->setGeometry(mapDialogRect(reportEditUnits, base));
    reportEdit_->setReadOnly(true);
    reportEdit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reportEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    reportEdit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    reportEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reportEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportEdit_->hide();

    workingLabel_ = new QLabel(QStringLiteral("Working ..."), clientArea_);
    workingLabel_->setObjectName(QStringLiteral("workingLabel"));
    workingLabel_->setGeometry(mapDialogRect(workingLabelUnits, base));
    workingLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    workingLabel_->hide();

    const QRect client = mapDialogRect(QRect(QPoint(0, 0), clientSizeUnits), base);
    resize(client.width(), client.height() + layout()->menuBar()->sizeHint().height());
}

std::optional<QString> CKavroSyntaxCheckerGUIDlg::chooseFileToOpen(QWidget& parent) {
    const QString path = QFileDialog::getOpenFileName(&parent, QStringLiteral("Open"));
    if (path.isEmpty()) return std::nullopt;
    return path;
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
        runCheckAndShow(request.fileName, *this);
    } else {
        showNormal();
        OnLoadFile();
    }
    return false;
}

void CKavroSyntaxCheckerGUIDlg::OnLoadFile() {
    if (const std::optional<QString> path = chooseFile_(*this)) {
        runCheckAndShow(toEnginePath(*path), *this);
    }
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

// Enter ends the window as Exit does, wherever the focus is; Escape ends it through QDialog.
void CKavroSyntaxCheckerGUIDlg::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(*event)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CKavroSyntaxCheckerGUIDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFile(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

// The check runs after the drop has been answered, so that the drag source is not kept waiting
// for the whole check.
void CKavroSyntaxCheckerGUIDlg::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(*event);
    if (!path) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QMetaObject::invokeMethod(
        this, [this, enginePath = toEnginePath(*path)] { runCheckAndShow(enginePath, *this); },
        Qt::QueuedConnection);
}

namespace {

void showWorking(CKavroSyntaxCheckerGUIDlg& window) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window.setWindowTitle(busyCaption);
    window.reportEdit().clear();
    window.reportEdit().hide();
    window.workingLabel().show();
    // The check runs on this thread and no event is handled until it ends, so paint now.
    window.workingLabel().repaint();
    window.repaint();
}

// The text to show: the report with its trailer or the success sentence, or a notice when the
// check ran out of memory.
QString checkAndPresent(const std::string& path, const CKavroSyntaxCheckerGUIDlg& window) {
    try {
        return kavro::gui::reportToDisplayText(kavro::presentReport(window.checkRunner()(path)));
    } catch (const std::bad_alloc&) {
        return outOfMemoryNotice;
    }
}

void showReport(CKavroSyntaxCheckerGUIDlg& window, const QString& text) {
    QPlainTextEdit& report = window.reportEdit();
    window.workingLabel().hide();
    report.show();
    report.setPlainText(text);
    window.setWindowTitle(normalCaption);
    QTextCursor caret = report.textCursor();
    caret.clearSelection();
    report.setTextCursor(caret);
    report.ensureCursorVisible();
    report.repaint();
    QApplication::restoreOverrideCursor();
    window.repaint();
    report.setFocus();
}

}  // namespace

void runCheckAndShow(std::string path, CKavroSyntaxCheckerGUIDlg& window) {
    showWorking(window);
    showReport(window, checkAndPresent(path, window));
}
