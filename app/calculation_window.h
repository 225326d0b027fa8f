#pragma once

#include <QWidget>
#include <array>
#include <map>
#include <memory>

#include "calc/engine/grid_pass.h"
#include "calc/picture/picture.h"
#include "calc/request/run_options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zorvale {

// The window "Calculation": the whole request of a run in one place, as the command line takes
// it: the elevation grid, one station or a stations file, the months, the model, the lapse
// rates and the units, and the outputs; Run makes the request of them with the core's request
// builder and runs it behind the progress dialog, and the result pane shows what the command
// line would say of it and the cross-validation's table. A value the builder refuses is shown
// with its words beside its field. The window keeps what it holds while the program runs: the
// main window keeps it, closed or open.
class CalculationWindow : public QWidget {
    Q_OBJECT

  public:
    explicit CalculationWindow(QWidget* parent = nullptr);

    // The elevation grid.
    QLineEdit* txtDem = nullptr;
    QPushButton* cmdDem = nullptr;
    QLabel* lblDem = nullptr;  // its size, cells, coordinate system and elevations, once read
    // The stations: one, or a file of several.
    QRadioButton* optOneStation = nullptr;
    QRadioButton* optStationsFile = nullptr;
    QLineEdit* txtElevation = nullptr;
    QLineEdit* txtTemperature = nullptr;  // one, or one a month separated by commas
    QLineEdit* txtStations = nullptr;
    QPushButton* cmdStations = nullptr;
    QLineEdit* txtStationsCrs = nullptr;
    QTableWidget* tblStations = nullptr;  // what the stations file holds, once read
    QLabel* lblStations = nullptr;        // or the mistake in it, with its line
    // How the stations' temperatures combine: the core's methods, or its default.
    QComboBox* cboMethod = nullptr;
    QLineEdit* txtIdwPower = nullptr;
    QLineEdit* txtNeighbours = nullptr;
    // The months.
    std::array<QCheckBox*, 12> chkMonths{};
    QPushButton* cmdAllMonths = nullptr;
    QPushButton* cmdNoMonths = nullptr;
    // The model, the lapse rates and the units.
    QComboBox* cboModel = nullptr;
    QComboBox* cboLapse = nullptr;  // built-in, a file, fitted from the stations
    QLineEdit* txtLapseTable = nullptr;
    QComboBox* cboElevationUnit = nullptr;
    QComboBox* cboTemperatureUnit = nullptr;
    // The outputs.
    QLineEdit* txtFolder = nullptr;
    QPushButton* cmdFolder = nullptr;
    QLineEdit* txtName = nullptr;  // with {month} for a file a month
    QComboBox* cboFormat = nullptr;
    QLineEdit* txtDriver = nullptr;  // the GDAL driver of the format "Other"
    QCheckBox* chkPicture = nullptr;
    QLineEdit* txtPicture = nullptr;
    QCheckBox* chkCrossValidation = nullptr;
    QLineEdit* txtCrossValidation = nullptr;
    QCheckBox* chkErrors = nullptr;  // --error-out: each month's standard errors
    QLineEdit* txtErrors = nullptr;
    QLineEdit* txtSites = nullptr;
    // The run and its result.
    QPushButton* cmdRun = nullptr;
    QLabel* lblMistake = nullptr;  // a mistake of no one field
    QPlainTextEdit* txtSummary = nullptr;
    QTableWidget* tblCrossValidation = nullptr;

    // The inputs of the fields as the command line's options.
    RunInputs Inputs() const;
    // The mistake shown beside the field of `option`; empty when none.
    QString MistakeShown(int option) const;
    // The last run's outcome.
    const PassOutcome& LastOutcome() const { return outcome_; }

  signals:
    // A run wrote its grids and drew their picture.
    void mapReady(const zorvale::Picture& picture);

  public slots:
    void Run();

  private:
    void ReadDem();
    void ReadStations();
    void ShowMistake(const QString& line);
    void ClearMistakes();
    void ShowResult(const PassRequest& request, double seconds);
    QLabel* MistakeLabel(int option);
    QString Browse(QLineEdit* field, bool folder, const QString& types);

    std::map<int, QLabel*> mistakes_;
    PassOutcome outcome_;
};

}  // namespace zorvale
