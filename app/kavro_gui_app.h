// The checker's application object: it lives as long as the process and runs the main window.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

class CKavroSyntaxCheckerGUIApp : public QApplication {
    Q_OBJECT

  public:
    // Qt takes its own options (such as -platform or -style) out of argc and argv here.
    CKavroSyntaxCheckerGUIApp(int& argc, char** argv);

    // Runs the main window modally and returns false once it has ended: the process then ends,
    // without an event loop of the application's own.
    bool InitInstance();

  private:
    std::vector<std::string> arguments_;  // what Qt left of the command line, as 8-bit texts
};
