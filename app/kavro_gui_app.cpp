#include "kavro_gui_app.h"

#include "kavro_gui_dlg.h"

CKavroSyntaxCheckerGUIApp::CKavroSyntaxCheckerGUIApp(int& argc, char** argv)
    : QApplication(argc, argv), arguments_(argv, argv + argc) {}

bool CKavroSyntaxCheckerGUIApp::InitInstance() {
    // The key under which QSettings would keep the framework's settings; the checker itself
    // stores none.
    setOrganizationName(QStringLiteral("Kavro Syntax Application"));
    setApplicationName(QStringLiteral("Kavro Syntax Checker GUI"));
    setApplicationVersion(QStringLiteral(KAVRO_GUI_VERSION));
    setDesktopFileName(QStringLiteral("kavro-syntax-checker-gui"));

    CKavroSyntaxCheckerGUIDlg dialog(arguments_);
    dialog.DoModal();
    return false;
}
