#include "kavro_gui_app.h"

int main(int argc, char** argv) {
    CKavroSyntaxCheckerGUIApp theApp(argc, argv);
    // The main window is the whole program: once InitInstance has run it, the process ends.
    return theApp.InitInstance() ? CKavroSyntaxCheckerGUIApp::exec() : 0;
}
