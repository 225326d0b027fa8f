#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/request/request_builder.h"
#include "calculation_window.h"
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

// Renders the main window and the About window, as they open, and the calculation window after a
// run of the example stations, to PNG files for the README;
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

    // Each window as it is drawn at that moment: the map window shows two runs in turn.
    struct Shot {
        QPixmap pixels;
        const char* file;
    };
    std::vector<Shot> shots = {{main.grab(), "form1.png"}, {about->grab(), "frmAbout.png"}};

    // The calculation window after a run of the example stations, as the README describes it:
    // twelve months, fitted rates and a cross-validation, written into a folder of its own.
    QTemporaryDir runFolder;
    const QString started = QDir::currentPath();
    bool copied = runFolder.isValid();
    for (const QString& name :
         {QStringLiteral("mountains.asc"), QStringLiteral("mountain_stations.csv")}) {
        copied =
            copied && QFile::copy(QStringLiteral("examples/") + name, runFolder.filePath(name));
    }
    if (!copied || !QDir::setCurrent(runFolder.path())) {
        err << "cannot make a folder for the example run\n";
        return 1;
    }
    main.mnuCalculationWindow->trigger();
    zorvale::CalculationWindow* calculation = main.Calculation();
    calculation->txtDem->setText(QStringLiteral("mountains.asc"));
    emit calculation->txtDem->editingFinished();
    calculation->optStationsFile->click();
    calculation->txtStations->setText(QStringLiteral("mountain_stations.csv"));
    emit calculation->txtStations->editingFinished();
    calculation->cmdAllMonths->click();
    calculation->cboLapse->setCurrentIndex(2);
    calculation->chkCrossValidation->setChecked(true);
    calculation->resize(1280, 900);
    calculation->Run();
    QDir::setCurrent(started);
    if (calculation->LastOutcome().status != zorvale::PassStatus::Written) {
        err << "the example run failed: "
            << QString::fromStdString(calculation->LastOutcome().message) << "\n";
        return 1;
    }
    QApplication::processEvents();
    shots.push_back({calculation->grab(), "calculationWindow.png"});
    shots.push_back({calculation->txtSummary->parentWidget()->grab(), "calculationResult.png"});
    // The run's twelve maps, the stations drawn on them, as View > Temperature Map... opens them.
    main.mnuTemperatureMap->trigger();
    if (zorvale::MapWindow* map = main.TemperatureMapWindow()) {
        map->resize(900, 860);
        QApplication::processEvents();
        shots.push_back({map->grab(), "calculationMap.png"});
    }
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
        shots.push_back({map->grab(), "mapWindow.png"});
    }
    for (const auto& shot : shots) {
        const QString path = folder.filePath(QString::fromLatin1(shot.file));
        if (!shot.pixels.save(path)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
        QTextStream(stdout) << path << "\n";
    }
    about->close();
    calculation->close();
    if (zorvale::MapWindow* map = main.TemperatureMapWindow()) map->close();
    return 0;
}
