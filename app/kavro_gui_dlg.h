// The checker's main window, drawn from the shell core's WindowModel: a File menu; the summary
// line naming the file, the next step, the side files written and the check's hints; the
// "Report" and "Findings" tabs; and, while work runs, "Working ..." with a progress bar and a
// Cancel button. The window keeps only widgets, layout, dialogs and the conversion between
// QStrings and UTF-8 texts or paths; every decision is the model's.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_model.h"
#include "window_panels.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;

class CKavroSyntaxCheckerGUIDlg : public QDialog, public kavro::shell::WindowView {
    Q_OBJECT

  public:
    // What the window asks of the desktop and the model runs; tests stand in for each.
    struct Services {
        kavro::shell::WindowServices model;
        std::function<std::optional<QString>(QWidget& parent)> chooseFile;
        std::function<std::optional<QString>(QWidget& parent, kavro::shell::SaveTarget target,
                                             const QString& proposed)>
            chooseSaveFile;
        // Whether an export holds only the filtered rows; nothing: cancelled.
        std::function<std::optional<bool>(QWidget& parent)> chooseOnlyShown;
        // Which of a workbook's sheets to convert; nothing: cancelled.
        std::function<std::optional<std::size_t>(QWidget& parent, const QStringList& names,
                                                 std::size_t proposed)>
            chooseSheet;
        std::function<bool(const QUrl& url)> openUrl;
        std::function<void(QWidget& parent, const QString& text)> tellFailure;
        std::function<void(QWidget& parent, const QString& title, const QString& text)> showAbout;
        // Whether edits not saved may go: true lets them go.
        std::function<bool(QWidget& parent, const QString& question)> confirmDiscardEdits;

        Services();
    };

    // `arguments` are the process arguments, the program name first, as 8-bit texts.
    explicit CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments, Services services = {});
    ~CKavroSyntaxCheckerGUIDlg() override;

    // The key under which QSettings keeps the recent files and the window's places.
    static const QString& settingsOrganisation;
    static const QString& settingsApplication;

    // Runs OnInitDialog, then the window until Exit, the close box or Escape ends it.
    int DoModal();
    // Shows the window and hands the command line to the model, which checks the file it
    // names or asks for one. Returns false: the window sets the keyboard focus itself.
    bool OnInitDialog();

    kavro::shell::WindowModel& model() const { return *model_; }

    // kavro::shell::WindowView
    void redraw(unsigned parts) override;
    void wakeFromWorker() override;
    void setTicking(bool on) override;
    std::optional<std::filesystem::path> chooseFileToOpen() override;
    std::optional<std::filesystem::path> chooseSaveTarget(
        kavro::shell::SaveTarget target, const std::filesystem::path& proposed) override;
    std::optional<std::size_t> chooseSheet(const std::vector<std::string>& names,
                                           std::size_t proposed) override;
    std::optional<kavro::shell::FindingsExportChoice> chooseFindingsExport(
        const std::filesystem::path& proposed, bool filtered) override;
    bool openWithDesktop(const std::filesystem::path& path, std::string& reason) override;
    void tellFailure(const std::string& text) override;
    void showAbout(const std::string& title, const std::string& text) override;
    void storeRecentFiles(const std::vector<std::string>& paths) override;
    void closeWindow() override;
    bool confirmDiscardEdits(std::uint64_t editedRecords) override;

    const kavro::gui::WindowPanels& panels() const { return panels_; }
    QPlainTextEdit& reportEdit() const { return *panels_.reportEdit; }
    QLabel& workingLabel() const { return *panels_.workingLabel; }
    QProgressBar& progressBar() const { return *panels_.progressBar; }
    QPushButton& cancelButton() const { return *panels_.cancelButton; }
    const kavro::gui::ElidedLabel& summaryLabel() const { return *panels_.summaryLabel; }
    const kavro::gui::ElidedLabel& nextStepLabel() const { return *panels_.nextStepLabel; }
    QWidget& sideFilesPanel() const { return *panels_.sideFilesPanel; }
    QLabel& hintsLabel() const { return *panels_.hintsLabel; }
    QWidget& hintsBox() const { return *panels_.hintsBox; }
    QTabWidget& tabs() const { return *panels_.tabs; }
    FindingsPage& findingsPage() const { return *panels_.findingsPage; }
    QMenu& recentMenu() const { return *panels_.recentMenu; }
    QAction& saveReportAction() const { return *panels_.saveReportAction; }
    QAction& convertAction() const { return *panels_.convertAction; }
    QAction& exportAction() const { return *panels_.exportAction; }
    QAction& userGuideAction() const { return *panels_.userGuideAction; }
    QAction& aboutAction() const { return *panels_.aboutAction; }
    QPushButton& hintsConvertButton() const { return *panels_.hintsConvertButton; }
    kavro::gui::RecordEditorPanel& editorPanel() const { return *panels_.editorPanel; }

    void done(int result) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void connectToModel();
    void connectEditor();
    void drawCaption();

    QIcon appIcon;
    std::vector<std::string> arguments_;
    Services services_;
    kavro::gui::WindowPanels panels_;
    std::unique_ptr<kavro::shell::WindowModel> model_;
    QTimer ticker_;
    bool busyCursor_ = false;
    bool closing_ = false;  // the model has asked to close
};
