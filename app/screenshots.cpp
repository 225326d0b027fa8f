/*
 * Builds both windows the way the program does, shows them, and saves a grab of each into the
 * given folder, printing each path written. It stops at the first failure.
 */
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTextStream>

#include "form1.h"
#include "frm_about.h"
#include "window_fonts.h"

// Renders the main window and the About window, as they open, to PNG files for the README.
// Usage: zorvale-screenshots FOLDER
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Taken from Qt rather than argv, because QApplication removes the options it handles itself,
    // such as -platform, and the count below must not include them.
    const QStringList arguments = QApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: zorvale-screenshots FOLDER\n";
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "cannot create " << folder.path() << "\n";
        return 1;
    }
    zorvale::InstallFontSubstitutes();

    zorvale::Form1 main;
    main.show();
    auto* about = new zorvale::frmAbout;
    about->show();
    // No event loop runs here, so the pending show and layout events are handled by hand before
    // the grabs.
    QApplication::processEvents();

    const struct {
        QWidget* window;
        const char* file;
    } shots[] = {{&main, "form1.png"}, {about, "frmAbout.png"}};
    for (const auto& shot : shots) {
        const QString path = folder.filePath(QString::fromLatin1(shot.file));
        if (!shot.window->grab().save(path)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
        QTextStream(stdout) << path << "\n";
    }
    about->close();
    return 0;
}
