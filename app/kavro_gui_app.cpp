/*
 * Gives the application the organisation, name, version and desktop file name that QSettings and
 * the desktop read, then runs the main dialog modally from InitInstance with the arguments Qt
 * left.
 */
#include "kavro_gui_app.h"

#include "kavro_gui_dlg.h"

CKavroSyntaxCheckerGUIApp::CKavroSyntaxCheckerGUIApp(int& argc, char** argv)
    : QApplication(argc, argv), arguments_(argv, argv + argc) {}

bool CKavroSyntaxCheckerGUIApp::InitInstance() {
    // The key under which QSettings keeps the settings: the recent files.
    setOrganizationName(CKavroSyntaxCheckerGUIDlg::settingsOrganisation);
    setApplicationName(CKavroSyntaxCheckerGUIDlg::settingsApplication);
    setApplicationVersion(QStringLiteral(KAVRO_GUI_VERSION));
    setDesktopFileName(QStringLiteral("kavro-syntax-checker-gui"));

    CKavroSyntaxCheckerGUIDlg dialog(arguments_);
    dialog.DoModal();
    // The dialog's own loop has already ended here, so false tells the caller that no application
    // loop follows.
    return false;
}
