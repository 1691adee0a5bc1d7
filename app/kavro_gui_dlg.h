// The checker's main window: a File menu, the read-only report box and the "Working ..." label.
#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavro/check.h"

class QLabel;
class QPlainTextEdit;

class CKavroSyntaxCheckerGUIDlg : public QDialog {
    Q_OBJECT

  public:
    // Asks the user for the file to check; nothing when the user cancels.
    using FileChooser = std::function<std::optional<QString>(QWidget& parent)>;
    // Checks one file and returns its report; the engine's checkFile unless a test stands in.
    using CheckRunner = std::function<std::string(const std::string& path)>;

    // `arguments` are the process arguments, the program name first, as 8-bit texts.
    explicit CKavroSyntaxCheckerGUIDlg(std::vector<std::string> arguments,
                                       FileChooser chooseFile = chooseFileToOpen,
                                       CheckRunner runCheck = checkWithEngine);

    // The engine's check, gathering the whole report for the window.
    static std::string checkWithEngine(const std::string& path) { return kavro::reportOf(path); }

    // The platform's file-open dialog over `parent`, listing every file.
    static std::optional<QString> chooseFileToOpen(QWidget& parent);

    // Runs OnInitDialog, then the window until Exit, the close box, Enter or Escape ends it.
    int DoModal();
    // Checks the file named on the command line before the window is first shown, or shows the
    // window and asks for a file. Returns false: the window sets the keyboard focus itself.
    bool OnInitDialog();
    // The File menu's "Load file": asks for a file and checks it; cancelling changes nothing.
    void OnLoadFile();

    QPlainTextEdit& reportEdit() const { return *reportEdit_; }
    QLabel& workingLabel() const { return *workingLabel_; }
    const CheckRunner& checkRunner() const { return runCheck_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createMenu();
    void createControls();
    void OnPaint(QPaintEvent* event);

    QIcon appIcon;
    std::vector<std::string> arguments_;
    FileChooser chooseFile_;
    CheckRunner runCheck_;
    QWidget* clientArea_ = nullptr;  // the window below its menu bar; the controls' parent
    QPlainTextEdit* reportEdit_ = nullptr;
    QLabel* workingLabel_ = nullptr;
};

// Checks the file at `path` (an 8-bit text, as the engine takes it) and shows its report, or the
// success sentence, in `window`, with the busy caption and "Working ..." while the check runs.
void runCheckAndShow(std::string path, CKavroSyntaxCheckerGUIDlg& window);
