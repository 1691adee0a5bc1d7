// The checker's main window: a File menu; the summary line, the side files written and the
// check's hints; the "Report" and "Findings" tabs; and, while a check or a conversion for
// import runs on its worker thread, "Working ..." with a progress bar and a Cancel button.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_session.h"
#include "convert_session.h"
#include "recent_files.h"

class FindingsPage;
class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

class CKavroSyntaxCheckerGUIDlg : public QDialog {
    Q_OBJECT

  public:
    // Asks the user for a file to check or to save to; nothing when the user cancels.
    using FileChooser = std::function<std::optional<QString>(QWidget& parent)>;
    using SaveChooser = std::function<std::optional<QString>(QWidget& parent, const QString& name)>;
    // Hands a file or folder to the desktop's default handler.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // What the window asks of the desktop and the engine; tests stand in for each.
    struct Services {
        FileChooser chooseFile = chooseFileToOpen;
        SaveChooser chooseSaveFile = chooseFileToSave;
        SaveChooser chooseConvertTarget = chooseFileToConvertTo;
        kavro::shell::CheckFunction check = kavro::shell::engineCheck;
        kavro::shell::ConvertFunction convert = kavro::shell::converterConvert;
        UrlOpener openUrl = openWithDesktop;
    };

    // `arguments` are the process arguments, the program name first, as 8-bit texts.
    explicit CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments);
    CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments, Services services);
    ~CKavroSyntaxCheckerGUIDlg() override;

    // The platform's file-open dialog over `parent`, listing every file.
    static std::optional<QString> chooseFileToOpen(QWidget& parent);
    static std::optional<QString> chooseFileToSave(QWidget& parent, const QString& name);
    static std::optional<QString> chooseFileToConvertTo(QWidget& parent, const QString& name);
    static bool openWithDesktop(const QUrl& url);

    // The key under which QSettings keeps the recent files.
    static const QString settingsOrganisation;
    static const QString settingsApplication;

    // Runs OnInitDialog, then the window until Exit, the close box, Enter or Escape ends it.
    int DoModal();
    // Shows the window, in the Working state while it checks the file named on the command
    // line, or asks for a file. Returns false: the window sets the keyboard focus itself.
    bool OnInitDialog();
    // The File menu's "Load file": asks for a file and checks it; cancelling changes nothing.
    // Refused while a check runs.
    void OnLoadFile();
    // Starts the check of `path` (an 8-bit text, as the engine takes it); the window shows
    // Working until it ends, then its report. False, and nothing done, while a check runs.
    bool startCheck(const std::string& path);
    // File > Convert for import...: asks where to save the checked file in the import's
    // format, proposing NAME.import.csv beside it, converts it there and checks the result.
    // Refused while a check or conversion runs, and before a file has been checked.
    void OnConvertForImport();
    // Stops a running check or conversion; the window then shows that it was cancelled.
    void cancelCheck();
    bool checkRunning() const { return session_ && session_->busy(); }
    bool conversionRunning() const { return convert_ && convert_->busy(); }
    // A check or a conversion runs: the window shows Working.
    bool working() const { return checkRunning() || conversionRunning(); }
    // File > Save report as...
    void OnSaveReportAs();

    QPlainTextEdit& reportEdit() const { return *reportEdit_; }
    QLabel& workingLabel() const { return *workingLabel_; }
    QProgressBar& progressBar() const { return *progressBar_; }
    QPushButton& cancelButton() const { return *cancelButton_; }
    QLabel& summaryLabel() const { return *summaryLabel_; }
    QWidget& sideFilesPanel() const { return *sideFilesPanel_; }
    QLabel& hintsLabel() const { return *hintsLabel_; }
    QWidget& hintsBox() const { return *hintsBox_; }
    QTabWidget& tabs() const { return *tabs_; }
    FindingsPage& findingsPage() const { return *findingsPage_; }
    QMenu& recentMenu() const { return *recentMenu_; }
    QAction& saveReportAction() const { return *saveReportAction_; }
    QAction& convertAction() const { return *convertAction_; }
    QPushButton& hintsConvertButton() const { return *hintsConvertButton_; }
    const kavro::shell::CheckResult& result() const { return result_; }

    void done(int result) override;

  signals:
    // The check has ended and its result is shown.
    void checkEnded();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createMenu();
    void createControls();
    void createWorkingPanel();
    void createResultPanels();
    void OnPaint(QPaintEvent* event);
    void showWorking();
    void revealProgress();
    void updateProgress();
    void onCheckEnded();
    void startConversion(const std::string& input, const std::string& output);
    void onConversionEnded();
    void showResult();
    void showSideFiles();
    void showHints();
    void setResultPanelsVisible(bool visible);
    void rememberRecent(const std::string& path);
    void fillRecentMenu();
    void setMenusForCheck(bool running);
    kavro::shell::Progress workProgress() const;

    QIcon appIcon;
    std::vector<std::string> arguments_;
    Services services_;
    std::unique_ptr<kavro::shell::CheckSession> session_;
    std::unique_ptr<kavro::shell::ConvertSession> convert_;
    kavro::shell::CheckResult result_;
    std::string notice_;          // shown in place of the report: a conversion that failed
    std::string conversionNote_;  // what the conversion of the file shown changed
    kavro::shell::RecentFiles recent_;
    QTimer progressTimer_;
    QTimer revealTimer_;
    QWidget* clientArea_ = nullptr;  // the window below its menu bar
    QAction* loadAction_ = nullptr;
    QAction* saveReportAction_ = nullptr;
    QAction* convertAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
    QWidget* sideFilesPanel_ = nullptr;
    QGridLayout* sideFilesGrid_ = nullptr;
    QWidget* hintsBox_ = nullptr;
    QLabel* hintsLabel_ = nullptr;
    QPushButton* hintsConvertButton_ = nullptr;
    QWidget* workingPanel_ = nullptr;
    QLabel* workingLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPlainTextEdit* reportEdit_ = nullptr;
    FindingsPage* findingsPage_ = nullptr;
};

// Checks the file at `path` (an 8-bit text, as the engine takes it) in `window`: the window
// shows the busy caption and "Working ..." while the check runs, then the report, or the
// success sentence.
void runCheckAndShow(std::string path, CKavroSyntaxCheckerGUIDlg& window);
