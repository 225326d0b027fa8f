#include <QApplication>

#include "form1.h"
#include "window_fonts.h"

// The program reads no argument, setting or file: it opens its main window and waits.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zorvale::InstallFontSubstitutes();
    zorvale::Form1 window;
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
