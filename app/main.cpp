#include <QApplication>
#include <csignal>

#include "form1.h"
#include "stop_signals.h"
#include "window_fonts.h"

// The program reads no argument, setting or file: it opens its main window and waits.
int main(int argc, char** argv) {
    // A file-size limit reached while writing a grid must end in a warning and a removed
    // temporary file, not in a killed program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A logout, a closed terminal or Ctrl-C in the middle of a run leave no temporary file.
    zorvale::InstallStopHandlers();
    QApplication app(argc, argv);
    zorvale::InstallFontSubstitutes();
    zorvale::Form1 window;
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
