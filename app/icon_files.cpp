#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "icons.h"

// Writes the program icon, drawn by the same code as the window icon, as one PNG file per size
// for the desktop's icon theme: FOLDER/zorvale-SIZE.png. Run by the build.
// Usage: zorvale-icon-files FOLDER SIZE...
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: zorvale-icon-files FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "zorvale-icon-files: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&number);
        if (!number || size < 16 || size > 1024) {
            std::fprintf(stderr, "zorvale-icon-files: '%s' is not a size from 16 to 1024\n",
                         argv[i]);
            return 2;
        }
        const QString path = folder.filePath(QStringLiteral("zorvale-%1.png").arg(size));
        if (!zorvale::ProgramIconImage(size).save(path, "PNG")) {
            std::fprintf(stderr, "zorvale-icon-files: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
