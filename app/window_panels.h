// The main window's widgets and how each shows the window model: the File menu, the summary
// and next step, the side files, the hint band, the working panel and the tabs. They are built
// into the window given and drawn from the model; the window connects them to the model's
// events.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "window_model.h"

class FindingsPage;
class QAction;
class QDialog;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kavro::gui {

class ElidedLabel;
class RecordEditorPanel;

class WindowPanels {
  public:
    explicit WindowPanels(QDialog& window);

    // Draws the parts named by `parts` (shell::Redraw flags) from the model, but the caption.
    void draw(const shell::WindowModel& model, unsigned parts);

    // What a side file's Open or Show folder button and a recent file's menu item ask for.
    std::function<void(SideFile file, bool folder)> openSideFile;
    std::function<void(std::size_t index)> openRecent;

    QWidget* clientArea = nullptr;  // the window below its menu bar
    QAction* loadAction = nullptr;
    QMenu* recentMenu = nullptr;
    QAction* saveReportAction = nullptr;
    QAction* convertAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* saveCorrectedAction = nullptr;
    QAction* exportRejectsAction = nullptr;
    QAction* exitAction = nullptr;
    // The Edit menu: the record editor's commands.
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* editRecordAction = nullptr;
    QAction* nextRejectedAction = nullptr;
    QAction* previousRejectedAction = nullptr;
    // The Help menu.
    QAction* userGuideAction = nullptr;
    QAction* aboutAction = nullptr;
    ElidedLabel* summaryLabel = nullptr;
    ElidedLabel* nextStepLabel = nullptr;
    QWidget* sideFilesPanel = nullptr;
    QWidget* hintsBox = nullptr;
    QLabel* hintsLabel = nullptr;
    QPushButton* hintsConvertButton = nullptr;
    QWidget* workingPanel = nullptr;
    QLabel* workingLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    QTabWidget* tabs = nullptr;
    QPlainTextEdit* reportEdit = nullptr;
    FindingsPage* findingsPage = nullptr;
    RecordEditorPanel* editorPanel = nullptr;  // a tab of its own while a record is open

  private:
    void createMenu(QDialog& window);
    void createEditMenu(QMenuBar& menuBar);
    void createHelpMenu(QMenuBar& menuBar);
    void createControls(QDialog& window);
    void createResultPanels();
    QWidget* createWorkingPanel();
    void drawPanels(const shell::WindowModel& model);
    void drawSideFiles(const shell::WindowModel& model);
    void drawReport(const shell::WindowModel& model);
    void drawProgress(const shell::WindowModel& model);
    void drawCommands(const shell::WindowModel& model);
    void drawRecent(const shell::WindowModel& model);
    void drawEditor(const shell::WindowModel& model);

    QGridLayout* sideFilesGrid_ = nullptr;
    // The editor's opening drawn last, to turn to the editor and put the focus in it at the next.
    std::optional<std::uint64_t> editorOpening_;
};

}  // namespace kavro::gui
