#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/request/request_builder.h"
#include "form1.h"
#include "frm_about.h"
#include "map_window.h"
#include "window_fonts.h"

namespace {

// The map of a run as the desktop program keeps it: the grid written to a folder of its own,
// which goes with it. Null, with `error` saying why, when the run fails.
std::shared_ptr<const zorvale::Picture> MapOfRun(const QStringList& run, QString& error) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = QStringLiteral("cannot make a folder for the run");
        return nullptr;
    }
    zorvale::RunInputs inputs;
    inputs.Give(zorvale::kDem, run[0].toStdString());
    inputs.Give(zorvale::kAnchorTemperature, run[1].toStdString());
    inputs.Give(zorvale::kAnchorElevation, run[2].toStdString());
    inputs.Give(zorvale::kMonth, run[3].toStdString());
    inputs.Give(zorvale::kOut, folder.filePath(QStringLiteral("t.asc")).toStdString());
    auto built = zorvale::BuildRequest(inputs);
    if (const auto* mistake = std::get_if<zorvale::RequestMistake>(&built)) {
        error = QString::fromStdString(mistake->line);
        return nullptr;
    }
    zorvale::PassRequest request = std::move(std::get<zorvale::PassRequest>(built));
    request.keepPicture = true;
    const zorvale::PassOutcome outcome = zorvale::GridPass(request);
    if (outcome.status != zorvale::PassStatus::Written) {
        error = QString::fromStdString(outcome.message);
        return nullptr;
    }
    return outcome.picture;
}

}  // namespace

// Renders the main window and the About window, as they open, to PNG files for the README;
// given a run, also the map window that shows its map, as View > Temperature Map... opens it.
// Usage: zorvale-screenshots FOLDER [DEM TEMPERATURE ELEVATION MONTH]
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 2 && arguments.size() != 6) {
        err << "usage: zorvale-screenshots FOLDER [DEM TEMPERATURE ELEVATION MONTH]\n";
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
    QApplication::processEvents();

    struct Shot {
        QWidget* window;
        const char* file;
    };
    std::vector<Shot> shots = {{&main, "form1.png"}, {about, "frmAbout.png"}};
    if (arguments.size() == 6) {
        QString error;
        const auto picture = MapOfRun(arguments.mid(2), error);
        if (!picture) {
            err << "cannot make the map: " << error << "\n";
            return 1;
        }
        main.ShowableMap(*picture);
        main.mnuTemperatureMap->trigger();
        zorvale::MapWindow* map = main.TemperatureMapWindow();
        // As it opens on a common screen, not at the picture's own size.
        map->resize(900, 860);
        QApplication::processEvents();
        shots.push_back({map, "mapWindow.png"});
    }
    for (const auto& shot : shots) {
        const QString path = folder.filePath(QString::fromLatin1(shot.file));
        if (!shot.window->grab().save(path)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
        QTextStream(stdout) << path << "\n";
    }
    about->close();
    if (zorvale::MapWindow* map = main.TemperatureMapWindow()) map->close();
    return 0;
}
