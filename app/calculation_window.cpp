/*
 * Builds the window in which a run is described, turns its fields into the command line's options
 * and shows what came of the run. The constructor creates the widgets and ties their signals to
 * handlers; Inputs then reads the widgets afresh whenever a request or the station preview needs
 * them. Run clears old mistakes, lets BuildRequest judge the inputs, and either shows the refusal
 * or makes the pass behind a progress dialog. The pass leaves its result in outcome_, which
 * ShowResult turns into the summary, the table and the mapReady signal. Several combo boxes are
 * read by index or by their text, so their items and the code in Inputs must change together.
 */
#include "calculation_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cctype>
#include <chrono>
#include <exception>
#include <variant>

#include "calc/model/month_names.h"
#include "calc/request/request_builder.h"
#include "calc/request/run_summary.h"
#include "calc/stations/interpolation.h"
#include "calc/stations/stations_file.h"
#include "draw/picture_png.h"
#include "gis/dem_description.h"
#include "gis/gdal_library.h"
#include "icons.h"
#include "job_with_progress.h"

namespace zorvale {
namespace {

// Converts with the explicit length, so the text is taken whole rather than up to the first null
// byte.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths go to the core as their bytes in the system's file name encoding.
std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The formats of the outputs, as the format list offers them.
enum Format { kAsciiGrid, kGeoTiff, kGeoTiffStack, kOtherFormat };
// Likewise the positions of the items in cboLapse: 0 is the table that needs no option, 1 enables
// the file field, 2 sets fitLapseRates.
enum Lapse { kBuiltInTable, kTableFile, kFittedRates };

// A table cell shown as text and sorted by a number: an error by its value, a month by its
// place in the year.
class SortedItem final : public QTableWidgetItem {
  public:
    // The number lives under Qt::UserRole beside the displayed text, so formatting the text does
    // not touch the sort order.
    SortedItem(const QString& text, double key) : QTableWidgetItem(text) {
        setData(Qt::UserRole, key);
    }
    // Compares the stored numbers: as text "10.00" would come before "9.00", by key 9 comes before
    // 10. A cell without a key reads as 0, so a column meant for sorting should hold SortedItem
    // throughout.
    bool operator<(const QTableWidgetItem& other) const override {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

// The key is the unrounded value: 0.121 and 0.124 both show as 0.12 with two decimals, yet still
// sort apart. The item has no owner until the caller puts it in a table with setItem, which takes
// it over.
QTableWidgetItem* NumberItem(double value, int decimals) {
    auto* item = new SortedItem(QString::number(value, 'f', decimals), value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Where the builder's line names an option ("--anchor-elevation must be ..."): the first
// option it names, whole ("--stations" is not "--stations-crs").
std::optional<int> OptionNamedIn(const std::string& line) {
    // Returns nothing when the line names no option; ShowMistake then falls back to the general
    // label.
    std::optional<int> first;
    std::size_t firstAt = std::string::npos;
    // Goes through the options by code, not by their order in the line, so the position of the
    // best match is kept in firstAt. In "--stations-crs is unknown" the name "--stations" matches
    // at 0 but ends before a hyphen and is passed over, while "--stations-crs" ends before a space
    // and is taken.
    for (int code = 0; code < kOptionCount; ++code) {
        const std::string name = OptionNameOf(code);
        for (std::size_t at = line.find(name); at != std::string::npos;
             at = line.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            // A name is whole at the end of the line or before a character that is neither a
            // hyphen nor a letter, so "--stations:" counts. The cast to unsigned char is needed
            // because isalpha is undefined for negative values, which bytes of UTF-8 text can
            // have.
            const bool whole =
                end == line.size() ||
                (line[end] != '-' && !std::isalpha(static_cast<unsigned char>(line[end])));
            // The search goes on one character further, since the same name may stand whole later
            // in the line.
            if (!whole) continue;
            if (at < firstAt) {
                firstAt = at;
                first = code;
            }
            // Later occurrences of the same name cannot come earlier in the line, so the first
            // whole one settles this option.
            break;
        }
    }
    return first;
}

// The label of a row whose field is a row of its own (a path and its Browse button): its access
// key goes to the path.
QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    // QFormLayout makes the buddy itself only when the field is a widget; for a field that is a
    // layout it has to be set by hand, or the access key in the label would lead nowhere.
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CalculationWindow::CalculationWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("CalculationWindow"));
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Calculation"));
    setWindowIcon(ProgramIcon());

    // Created without a parent: the scroll area takes it over in setWidget below, and the widgets
    // put in its layouts become its descendants.
    auto* request = new QWidget;
    auto* requestLayout = new QVBoxLayout(request);

    // The elevation grid.
    auto* demBox = new QGroupBox(QStringLiteral("Elevation grid"));
    auto* demForm = new QFormLayout(demBox);
    txtDem = new QLineEdit;
    txtDem->setObjectName(QStringLiteral("txtDem"));
    cmdDem = new QPushButton(QStringLiteral("Browse..."));
    auto* demRow = new QHBoxLayout;
    demRow->addWidget(txtDem);
    demRow->addWidget(cmdDem);
    demForm->addRow(BuddyLabel(QStringLiteral("&DEM:"), txtDem), demRow);
    lblDem = new QLabel;
    lblDem->setObjectName(QStringLiteral("lblDem"));
    lblDem->setWordWrap(true);
    demForm->addRow(lblDem);
    demForm->addRow(MistakeLabel(kDem));
    requestLayout->addWidget(demBox);
    // Setting the text from code does not emit editingFinished, so a file chosen with Browse must
    // be read here. A cancelled chooser returns an empty string and leaves the description as it
    // was.
    connect(cmdDem, &QPushButton::clicked, this, [this] {
        if (!Browse(txtDem, false,
                    QStringLiteral("Elevation grids (*.asc *.txt *.tif *.tiff);;"
                                   "All files (*)"))
                 .isEmpty()) {
            ReadDem();
        }
    });
    connect(txtDem, &QLineEdit::editingFinished, this, &CalculationWindow::ReadDem);

    // The stations.
    auto* stationsBox = new QGroupBox(QStringLiteral("Stations"));
    auto* stationsForm = new QFormLayout(stationsBox);
    optOneStation = new QRadioButton(QStringLiteral("&One station"));
    optStationsFile = new QRadioButton(QStringLiteral("A &stations file"));
    // The group makes the two buttons exclusive. Its parent is the window, so it needs no field of
    // its own.
    auto* stationKinds = new QButtonGroup(this);
    stationKinds->addButton(optOneStation);
    stationKinds->addButton(optStationsFile);
    optOneStation->setChecked(true);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(optOneStation);
    kinds->addWidget(optStationsFile);
    kinds->addStretch(1);
    stationsForm->addRow(kinds);
    txtElevation = new QLineEdit;
    txtElevation->setObjectName(QStringLiteral("txtElevation"));
    stationsForm->addRow(QStringLiteral("&Elevation:"), txtElevation);
    stationsForm->addRow(MistakeLabel(kAnchorElevation));
    txtTemperature = new QLineEdit;
    txtTemperature->setObjectName(QStringLiteral("txtTemperature"));
    txtTemperature->setPlaceholderText(QStringLiteral("one, or one a month: 5.5, 6.3, ..."));
    stationsForm->addRow(QStringLiteral("&Temperature:"), txtTemperature);
    stationsForm->addRow(MistakeLabel(kAnchorTemperature));
    txtStations = new QLineEdit;
    txtStations->setObjectName(QStringLiteral("txtStations"));
    cmdStations = new QPushButton(QStringLiteral("Browse..."));
    auto* stationsRow = new QHBoxLayout;
    stationsRow->addWidget(txtStations);
    stationsRow->addWidget(cmdStations);
    stationsForm->addRow(BuddyLabel(QStringLiteral("Stations fi&le:"), txtStations), stationsRow);
    stationsForm->addRow(MistakeLabel(kStations));
    lblStations = new QLabel;
    lblStations->setObjectName(QStringLiteral("lblStations"));
    lblStations->setWordWrap(true);
    stationsForm->addRow(lblStations);
    tblStations = new QTableWidget;
    tblStations->setObjectName(QStringLiteral("tblStations"));
    tblStations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblStations->setMinimumHeight(120);
    stationsForm->addRow(tblStations);
    txtStationsCrs = new QLineEdit;
    txtStationsCrs->setObjectName(QStringLiteral("txtStationsCrs"));
    txtStationsCrs->setPlaceholderText(QStringLiteral("the grid's; or EPSG:4326, say"));
    stationsForm->addRow(QStringLiteral("Their coordinate s&ystem:"), txtStationsCrs);
    stationsForm->addRow(MistakeLabel(kStationsCrs));
    cboMethod = new QComboBox;
    // Item 0 is a sentence for the reader and is never passed on: Inputs gives a method only for
    // an index above 0. The other items must stay exactly the core's names, because their text is
    // what the builder receives.
    cboMethod->setObjectName(QStringLiteral("cboMethod"));
    // The core's methods by their names; the first item asks for none, and the run takes the
    // default the core chooses for each month.
    cboMethod->addItem(QStringLiteral("Default (local regression where a month has %1 stations "
                                      "or more, else inverse distance)")
                           .arg(kDefaultFewest));
    for (const MethodKind method : {MethodKind::InverseDistance, MethodKind::Local,
                                    MethodKind::Spline, MethodKind::Kriging, MethodKind::Auto}) {
        const std::string_view name = MethodName(method);
        // MethodName gives a view, which need not end in a null, so its size goes along.
        cboMethod->addItem(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    }
    stationsForm->addRow(QStringLiteral("Met&hod:"), cboMethod);
    stationsForm->addRow(MistakeLabel(kMethod));
    txtNeighbours = new QLineEdit;
    txtNeighbours->setObjectName(QStringLiteral("txtNeighbours"));
    txtNeighbours->setPlaceholderText(QStringLiteral("the method's default"));
    stationsForm->addRow(QStringLiteral("Nearest stations (&K):"), txtNeighbours);
    stationsForm->addRow(MistakeLabel(kNeighbours));
    txtIdwPower = new QLineEdit;
    txtIdwPower->setObjectName(QStringLiteral("txtIdwPower"));
    txtIdwPower->setPlaceholderText(QStringLiteral("2"));
    stationsForm->addRow(QStringLiteral("Distance po&wer:"), txtIdwPower);
    stationsForm->addRow(MistakeLabel(kIdwPower));
    requestLayout->addWidget(stationsBox);
    // Enables the fields of the chosen kind and disables those of the other. Inputs makes the same
    // choice by optOneStation, so what is typed in the disabled fields is kept but not sent. A new
    // field for either kind belongs both here and in Inputs.
    const auto showKind = [this] {
        const bool one = optOneStation->isChecked();
        for (QWidget* w :
             {static_cast<QWidget*>(txtElevation), static_cast<QWidget*>(txtTemperature)}) {
            w->setEnabled(one);
        }
        for (QWidget* w :
             {static_cast<QWidget*>(txtStations), static_cast<QWidget*>(cmdStations),
              static_cast<QWidget*>(tblStations), static_cast<QWidget*>(txtStationsCrs),
              static_cast<QWidget*>(cboMethod), static_cast<QWidget*>(txtNeighbours),
              static_cast<QWidget*>(txtIdwPower)}) {
            w->setEnabled(!one);
        }
    };
    // One connection is enough: the buttons are exclusive, so optOneStation toggles whichever of
    // the two is clicked.
    connect(optOneStation, &QRadioButton::toggled, this, showKind);
    // optOneStation was checked before the connection was made, so the first state has to be set
    // by a direct call.
    showKind();
    connect(cmdStations, &QPushButton::clicked, this, [this] {
        if (!Browse(txtStations, false, QStringLiteral("Stations files (*.csv);;All files (*)"))
                 .isEmpty()) {
            ReadStations();
        }
    });
    connect(txtStations, &QLineEdit::editingFinished, this, &CalculationWindow::ReadStations);

    // The months.
    auto* monthsBox = new QGroupBox(QStringLiteral("Months"));
    auto* monthsGrid = new QGridLayout(monthsBox);
    for (int month = 1; month <= 12; ++month) {
        // Takes the first three bytes of the name as the label, which relies on the name having at
        // least three.
        auto* box = new QCheckBox(QString::fromUtf8(MonthName(month).substr(0, 3).data(), 3));
        box->setObjectName(QStringLiteral("chkMonth%1").arg(month));
        // Months count from 1 and the array from 0, so July (7) is at index 6. Inputs uses the
        // same shift.
        chkMonths[static_cast<std::size_t>(month - 1)] = box;
        // Two rows of six: August (8) gives row 7 / 6 = 1 and column 7 % 6 = 1. Column 6 is left
        // for the two buttons, and the mistake label below spans all seven columns.
        monthsGrid->addWidget(box, (month - 1) / 6, (month - 1) % 6);
    }
    cmdAllMonths = new QPushButton(QStringLiteral("&All"));
    cmdNoMonths = new QPushButton(QStringLiteral("None"));
    monthsGrid->addWidget(cmdAllMonths, 0, 6);
    monthsGrid->addWidget(cmdNoMonths, 1, 6);
    monthsGrid->addWidget(MistakeLabel(kMonth), 2, 0, 1, 7);
    connect(cmdAllMonths, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : chkMonths) box->setChecked(true);
    });
    connect(cmdNoMonths, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : chkMonths) box->setChecked(false);
    });
    requestLayout->addWidget(monthsBox);

    // The model, the lapse rates and the units.
    auto* modelBox = new QGroupBox(QStringLiteral("Model"));
    auto* modelForm = new QFormLayout(modelBox);
    cboModel = new QComboBox;
    cboModel->setObjectName(QStringLiteral("cboModel"));
    // The items are the very words Inputs gives for kModel, so rewording them changes the request.
    cboModel->addItems({QStringLiteral("banded"), QStringLiteral("layered")});
    modelForm->addRow(QStringLiteral("&Model:"), cboModel);
    cboLapse = new QComboBox;
    cboLapse->setObjectName(QStringLiteral("cboLapse"));
    cboLapse->addItems({QStringLiteral("the built-in table"), QStringLiteral("a lapse table file"),
                        QStringLiteral("fitted from the stations")});
    modelForm->addRow(QStringLiteral("La&pse rates:"), cboLapse);
    txtLapseTable = new QLineEdit;
    txtLapseTable->setObjectName(QStringLiteral("txtLapseTable"));
    modelForm->addRow(QStringLiteral("Lapse ta&ble file:"), txtLapseTable);
    modelForm->addRow(MistakeLabel(kLapseTable));
    // The fitted rates have no field of their own; a mistake about them appears here under the
    // lapse rows.
    modelForm->addRow(MistakeLabel(kFitLapseRates));
    cboElevationUnit = new QComboBox;
    cboElevationUnit->setObjectName(QStringLiteral("cboElevationUnit"));
    // Item 0 means that no unit is given; "m" and "ft" are passed on as they stand.
    cboElevationUnit->addItems(
        {QStringLiteral("the grid's"), QStringLiteral("m"), QStringLiteral("ft")});
    modelForm->addRow(QStringLiteral("Elevations &in:"), cboElevationUnit);
    cboTemperatureUnit = new QComboBox;
    cboTemperatureUnit->setObjectName(QStringLiteral("cboTemperatureUnit"));
    // Read by index, not by text: item 1 is given as "F", item 0 gives no option.
    cboTemperatureUnit->addItems({QStringLiteral("\u00B0C"), QStringLiteral("\u00B0F")});
    modelForm->addRow(QStringLiteral("Temperat&ures in:"), cboTemperatureUnit);
    connect(cboLapse, &QComboBox::currentIndexChanged, this,
            [this](int index) { txtLapseTable->setEnabled(index == kTableFile); });
    // The list already stood at its first item when the signal was connected, so the field's
    // starting state is set here.
    txtLapseTable->setEnabled(false);
    requestLayout->addWidget(modelBox);

    // The outputs.
    auto* outBox = new QGroupBox(QStringLiteral("Outputs"));
    auto* outForm = new QFormLayout(outBox);
    txtFolder = new QLineEdit;
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    cmdFolder = new QPushButton(QStringLiteral("Browse..."));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtFolder);
    folderRow->addWidget(cmdFolder);
    outForm->addRow(BuddyLabel(QStringLiteral("&Folder:"), txtFolder), folderRow);
    connect(cmdFolder, &QPushButton::clicked, this, [this] { Browse(txtFolder, true, {}); });
    txtName = new QLineEdit(QStringLiteral("t_{month}.asc"));
    txtName->setObjectName(QStringLiteral("txtName"));
    outForm->addRow(QStringLiteral("&Name:"), txtName);
    outForm->addRow(MistakeLabel(kOut));
    cboFormat = new QComboBox;
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItems({QStringLiteral("ESRI ASCII grid"), QStringLiteral("GeoTIFF"),
                         QStringLiteral("GeoTIFF, a band per month"),
                         QStringLiteral("another GDAL format")});
    outForm->addRow(QStringLiteral("Format:"), cboFormat);
    txtDriver = new QLineEdit;
    txtDriver->setObjectName(QStringLiteral("txtDriver"));
    txtDriver->setPlaceholderText(QStringLiteral("GDAL driver, e.g. HFA"));
    txtDriver->setEnabled(false);
    outForm->addRow(QStringLiteral("GDAL driver:"), txtDriver);
    outForm->addRow(MistakeLabel(kFormat));
    connect(cboFormat, &QComboBox::currentIndexChanged, this,
            [this](int index) { txtDriver->setEnabled(index == kOtherFormat); });
    chkPicture = new QCheckBox(QStringLiteral("Pi&cture:"));
    chkPicture->setObjectName(QStringLiteral("chkPicture"));
    txtPicture = new QLineEdit(QStringLiteral("temperatures.png"));
    txtPicture->setObjectName(QStringLiteral("txtPicture"));
    // The check box takes the place of the row's label. The file name stays editable while
    // unticked, but Inputs passes it on only when the box is ticked.
    outForm->addRow(chkPicture, txtPicture);
    outForm->addRow(MistakeLabel(kPicture));
    chkCrossValidation = new QCheckBox(QStringLiteral("Cross-&validation:"));
    chkCrossValidation->setObjectName(QStringLiteral("chkCrossValidation"));
    txtCrossValidation = new QLineEdit(QStringLiteral("cross-validation.csv"));
    txtCrossValidation->setObjectName(QStringLiteral("txtCrossValidation"));
    outForm->addRow(chkCrossValidation, txtCrossValidation);
    outForm->addRow(MistakeLabel(kCrossValidate));
    chkErrors = new QCheckBox(QStringLiteral("Standard errors (&G):"));
    chkErrors->setObjectName(QStringLiteral("chkErrors"));
    txtErrors = new QLineEdit(QStringLiteral("standard_errors_{month}.asc"));
    txtErrors->setObjectName(QStringLiteral("txtErrors"));
    outForm->addRow(chkErrors, txtErrors);
    outForm->addRow(MistakeLabel(kErrorOut));
    txtSites = new QLineEdit;
    txtSites->setObjectName(QStringLiteral("txtSites"));
    txtSites->setPlaceholderText(QStringLiteral("a sites file: the name above gets their table"));
    outForm->addRow(QStringLiteral("Sites:"), txtSites);
    outForm->addRow(MistakeLabel(kPoints));
    requestLayout->addWidget(outBox);

    cmdRun = new QPushButton(QStringLiteral("&Run"));
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdRun->setDefault(true);
    connect(cmdRun, &QPushButton::clicked, this, &CalculationWindow::Run);
    lblMistake = new QLabel;
    lblMistake->setObjectName(QStringLiteral("lblMistake"));
    lblMistake->setWordWrap(true);
    lblMistake->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(lblMistake, 1);
    runRow->addWidget(cmdRun);
    requestLayout->addLayout(runRow);
    requestLayout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(request);

    // The result pane.
    auto* result = new QWidget;
    auto* resultLayout = new QVBoxLayout(result);
    auto* summaryLabel = new QLabel(QStringLiteral("Summary:"));
    txtSummary = new QPlainTextEdit;
    txtSummary->setObjectName(QStringLiteral("txtSummary"));
    txtSummary->setReadOnly(true);
    txtSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
    summaryLabel->setBuddy(txtSummary);
    resultLayout->addWidget(summaryLabel);
    resultLayout->addWidget(txtSummary, 1);
    auto* tableLabel = new QLabel(QStringLiteral("Cross-validation (degrees):"));
    tblCrossValidation = new QTableWidget(0, 5);
    tblCrossValidation->setObjectName(QStringLiteral("tblCrossValidation"));
    tblCrossValidation->setHorizontalHeaderLabels(
        {QStringLiteral("Month"), QStringLiteral("Stations"), QStringLiteral("MAE"),
         QStringLiteral("RMSE"), QStringLiteral("Bias")});
    tblCrossValidation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets a click on a header sort the rows; ShowResult has to switch it off while it fills the
    // table.
    tblCrossValidation->setSortingEnabled(true);
    tblCrossValidation->verticalHeader()->hide();
    tableLabel->setBuddy(tblCrossValidation);
    resultLayout->addWidget(tableLabel);
    resultLayout->addWidget(tblCrossValidation, 1);

    auto* splitter = new QSplitter;
    splitter->addWidget(scroll);
    splitter->addWidget(result);
    // Gives the extra width to the result pane when the window grows.
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Every access key of the window is its own, so that each reaches its field at once; the
    // fields without one are reached with Tab.
    // Esc closes it, as it does a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(1100, 760);
}

// Makes the hidden label and registers it under its option, which is how ShowMistake finds it. An
// option for which this was not called has its mistakes shown in lblMistake instead. Call it once
// per option: a second call would replace the entry, and the first label would no longer be
// reached. The caller puts the label in a layout, which gives it its parent.
QLabel* CalculationWindow::MistakeLabel(int option) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("lblMistake_") +
                         QString::fromLatin1(OptionOf(option).name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    // An explicit hide keeps the label hidden when the window itself is shown, and leaves no empty
    // line under the field.
    label->hide();
    mistakes_[option] = label;
    return label;
}

QString CalculationWindow::MistakeShown(int option) const {
    const auto found = mistakes_.find(option);
    if (found == mistakes_.end()) return {};
    // isHidden tells whether the label itself was hidden; isVisible would also be false for a
    // shown label while the window is closed.
    return found->second->isHidden() ? QString() : found->second->text();
}

// Lets the user choose an existing file, or a folder when `folder` is true, and writes the choice
// into the field. Returns the new text, or an empty string on cancelling, in which case the field
// is untouched. `types` is used for files only.
QString CalculationWindow::Browse(QLineEdit* field, bool folder, const QString& types) {
    QFileDialog chooser(this);
    // Set first, because Qt wants this option chosen before the dialog's other properties.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    if (folder) {
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
    } else {
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setNameFilter(types);
    }
    // Starts the chooser at what the field already holds.
    if (!field->text().isEmpty()) chooser.selectFile(field->text());
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    field->setText(chooser.selectedFiles().constFirst());
    return field->text();
}

// Runs when the path is edited or chosen, and only describes the file. The label shows either the
// description or the reason it could not be made; neither stops a run, which makes its own request
// from the path.
void CalculationWindow::ReadDem() {
    if (txtDem->text().isEmpty()) {
        lblDem->clear();
        return;
    }
    std::string error;
    const auto description = DescribeDem(PathBytes(txtDem->text()), error);
    lblDem->setText(description ? FromUtf8(DescriptionText(*description)) : FromUtf8(error));
}

void CalculationWindow::ReadStations() {
    // The old table goes before anything is read, so that neither an empty path nor a refused file
    // leaves the stations of an earlier one on show.
    tblStations->clear();
    tblStations->setRowCount(0);
    tblStations->setColumnCount(0);
    lblStations->clear();
    if (txtStations->text().isEmpty()) return;
    // The stations as the run reads them, by the core's rules (units, missing values, normals).
    const auto read = StationsToPrint(Inputs());
    if (const auto* mistake = std::get_if<RequestMistake>(&read)) {
        lblStations->setText(FromUtf8(mistake->line));
        return;
    }
    // Points into `read`, so the variant has to stay alive and unchanged until the table is
    // filled.
    const StationNetwork* const network = &std::get<StationNetwork>(read);
    QStringList header{QStringLiteral("Name"), QStringLiteral("x"), QStringLiteral("y"),
                       QStringLiteral("Elevation")};
    // One column for each month the network holds, in its order, after the four fixed ones.
    for (const int month : network->months) {
        header << QString::fromUtf8(MonthName(month).substr(0, 3).data(), 3);
    }
    tblStations->setColumnCount(static_cast<int>(header.size()));
    tblStations->setHorizontalHeaderLabels(header);
    tblStations->setRowCount(static_cast<int>(network->stations.size()));
    for (int row = 0; row < tblStations->rowCount(); ++row) {
        const Station& station = network->stations[static_cast<std::size_t>(row)];
        tblStations->setItem(row, 0, new QTableWidgetItem(FromUtf8(station.name)));
        // Twelve significant digits keep projected coordinates readable: 1234567.8 stays as it is,
        // where the default of six would give 1.23457e+06.
        tblStations->setItem(row, 1, new QTableWidgetItem(QString::number(station.x, 'g', 12)));
        tblStations->setItem(row, 2, new QTableWidgetItem(QString::number(station.y, 'g', 12)));
        tblStations->setItem(row, 3, new QTableWidgetItem(FromUtf8(station.elevationText)));
        for (std::size_t i = 0; i < network->months.size(); ++i) {
            // The station's temperatures are indexed by month of the year, the columns by position
            // in the network's months. With months 1 and 7, i = 1 reads temperatures[6] and fills
            // column 5. A month without a value gets an empty cell, not a zero.
            const auto& value =
                station.temperatures[static_cast<std::size_t>(network->months[i] - 1)];
            tblStations->setItem(row, static_cast<int>(4 + i),
                                 new QTableWidgetItem(value ? QString::number(*value) : QString()));
        }
    }
    lblStations->setText(QStringLiteral("%1 stations, %2 months")
                             .arg(network->stations.size())
                             .arg(network->months.size()));
}

// Gathers the options without judging them; the builder does that, so its wording of a mistake is
// what the user sees. Most empty fields are left out, so that the builder takes them as not given.
// The stations file, the lapse table and the GDAL driver are given even when empty once their
// choice is made, so the choice itself still reaches the builder.
RunInputs CalculationWindow::Inputs() const {
    RunInputs inputs;
    // Each value goes in as bytes in the file name encoding, whether it is a path or not.
    const auto give = [&inputs](int option, const QString& text) {
        inputs.Give(option, PathBytes(text));
    };
    if (!txtDem->text().isEmpty()) give(kDem, txtDem->text());
    if (optOneStation->isChecked()) {
        if (!txtElevation->text().isEmpty()) give(kAnchorElevation, txtElevation->text());
        if (!txtTemperature->text().isEmpty()) give(kAnchorTemperature, txtTemperature->text());
    } else {
        give(kStations, txtStations->text());
        if (!txtStationsCrs->text().isEmpty()) give(kStationsCrs, txtStationsCrs->text());
        if (!txtIdwPower->text().isEmpty()) give(kIdwPower, txtIdwPower->text());
        if (cboMethod->currentIndex() > 0) give(kMethod, cboMethod->currentText());
        if (!txtNeighbours->text().isEmpty()) give(kNeighbours, txtNeighbours->text());
    }
    QStringList months;
    for (int month = 1; month <= 12; ++month) {
        if (chkMonths[static_cast<std::size_t>(month - 1)]->isChecked()) {
            months << QString::number(month);
        }
    }
    // All twelve become "all"; January, February and December become "1,2,12". With none ticked
    // the option is left out, and the builder decides what that means.
    if (months.size() == 12) {
        give(kMonth, QStringLiteral("all"));
    } else if (!months.isEmpty()) {
        give(kMonth, months.join(u','));
    }
    give(kModel, cboModel->currentText());
    if (cboLapse->currentIndex() == kTableFile) give(kLapseTable, txtLapseTable->text());
    // A flag of the inputs rather than an option with a value, so it is set directly.
    inputs.fitLapseRates = cboLapse->currentIndex() == kFittedRates;
    if (cboElevationUnit->currentIndex() > 0) give(kElevationUnit, cboElevationUnit->currentText());
    if (cboTemperatureUnit->currentIndex() == 1) give(kTemperatureUnit, QStringLiteral("F"));

    const QDir folder(txtFolder->text().isEmpty() ? QStringLiteral(".") : txtFolder->text());
    // Puts an output's name under the folder: "out" and "t_{month}.asc" give "out/t_{month}.asc".
    // QDir returns an absolute name unchanged, and with no folder the name stays as typed.
    const auto inFolder = [&](const QString& name) {
        return txtFolder->text().isEmpty() ? name : folder.filePath(name);
    };
    QString name = txtName->text();
    switch (cboFormat->currentIndex()) {
        case kGeoTiff:
            give(kFormat, QStringLiteral("GTiff"));
            break;
        case kGeoTiffStack:
            // One file holds the months, a band each.
            name.remove(QStringLiteral("_{month}")).remove(QStringLiteral("{month}"));
            give(kFormat, QStringLiteral("GTiff"));
            break;
        case kOtherFormat:
            give(kFormat, txtDriver->text());
            break;
        // The ASCII grid needs no format option.
        default:
            break;
    }
    if (!name.isEmpty()) give(kOut, inFolder(name));
    if (chkPicture->isChecked()) give(kPicture, inFolder(txtPicture->text()));
    if (chkCrossValidation->isChecked()) give(kCrossValidate, inFolder(txtCrossValidation->text()));
    if (chkErrors->isChecked()) give(kErrorOut, inFolder(txtErrors->text()));
    // The sites file is read, not written, so the output folder is not put before it.
    if (!txtSites->text().isEmpty()) give(kPoints, txtSites->text());
    return inputs;
}

// Empties the labels as well as hiding them, so that no text of an earlier attempt remains behind
// a hidden label.
void CalculationWindow::ClearMistakes() {
    for (auto& [option, label] : mistakes_) {
        label->clear();
        label->hide();
    }
    lblMistake->clear();
}

void CalculationWindow::ShowMistake(const QString& line) {
    const std::optional<int> option = OptionNamedIn(line.toStdString());
    // Both a line that names no option and an option without a label end up at mistakes_.end(),
    // and so in the general label beside the Run button.
    const auto found = option ? mistakes_.find(*option) : mistakes_.end();
    if (found == mistakes_.end()) {
        lblMistake->setText(line);
        return;
    }
    found->second->setText(line);
    found->second->show();
}

// A refused request returns before outcome_ is touched, so the last run's result stays on show and
// in LastOutcome. Once the request is built, every way out goes through ShowResult, whether the
// run was written, cancelled or failed.
void CalculationWindow::Run() {
    ClearMistakes();
    auto built = BuildRequest(Inputs());
    if (const auto* mistake = std::get_if<RequestMistake>(&built)) {
        ShowMistake(FromUtf8(mistake->line));
        return;
    }
    // Moves the request out of the variant; `built` is not used after this.
    PassRequest request = std::move(std::get<PassRequest>(built));
    request.writePicture = WritePicturePng;
    // Asks for the picture to be kept in the outcome too, where ShowResult takes it for mapReady.
    request.keepPicture = true;
    const auto started = std::chrono::steady_clock::now();
    // Reset before the job, so that an exception cannot leave the previous run's warnings, picture
    // or errors beside the new message.
    outcome_ = PassOutcome{};
    try {
        // The job works on the local request by reference and writes outcome_, which is read right
        // after the call. This relies on RunJobWithProgress returning only when the job has ended.
        RunJobWithProgress(this, [this, &request](ProgressView& progress) {
            // The callback and the cancel flag belong to this job's progress view, so they can be
            // set only here, where the view exists, and serve for this pass alone.
            request.options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
                progress.Update(done, total);
            };
            request.options.cancel = &progress.CancelRequested();
            outcome_ = GridPass(request, &Rasters());
        });
    } catch (const std::exception& error) {
        // Running out of memory or threads must not take the window down with it.
        outcome_.status = PassStatus::OutputError;
        outcome_.message = error.what();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    ShowResult(request, took.count());
}

void CalculationWindow::ShowResult(const PassRequest& request, double seconds) {
    txtSummary->clear();
    // With sorting on, setting a cell in the sorted column could move its row at once, and the
    // row's remaining cells would land in another month.
    tblCrossValidation->setSortingEnabled(false);
    tblCrossValidation->setRowCount(0);
    QStringList lines;
    // Warnings come first and are shown whatever the status, so a failed run still tells what led
    // up to it.
    for (const std::string& warning : outcome_.warnings) lines << FromUtf8("warning: " + warning);
    switch (outcome_.status) {
        case PassStatus::Written:
            for (const std::string& line : RunSummaryLines(request, outcome_, seconds)) {
                lines << FromUtf8(line);
            }
            for (const std::string& line : CrossValidationLines(request, outcome_)) {
                lines << FromUtf8(line);
            }
            break;
        case PassStatus::Cancelled:
            lines << QStringLiteral("The calculation was cancelled. Nothing was written.");
            break;
        // Any other status is taken as a failure that explains itself in its message.
        default:
            lines << FromUtf8(outcome_.message);
            break;
    }
    txtSummary->setPlainText(lines.join(u'\n'));
    // Filled whatever the status; a run without cross-validation has no months here, and the table
    // stays empty.
    const auto& months = outcome_.crossValidation;
    tblCrossValidation->setRowCount(static_cast<int>(months.size()));
    for (int row = 0; row < tblCrossValidation->rowCount(); ++row) {
        const MonthErrors& m = months[static_cast<std::size_t>(row)];
        // The key is the month's number, so January comes before April although the names would
        // sort the other way.
        tblCrossValidation->setItem(
            row, 0, new SortedItem(FromUtf8(std::string(MonthName(m.month))), m.month));
        tblCrossValidation->setItem(row, 1, NumberItem(static_cast<double>(m.stations), 0));
        tblCrossValidation->setItem(row, 2, NumberItem(m.meanAbsoluteError, 2));
        tblCrossValidation->setItem(row, 3, NumberItem(m.rootMeanSquareError, 2));
        tblCrossValidation->setItem(row, 4, NumberItem(m.bias, 2));
    }
    tblCrossValidation->setSortingEnabled(true);
    // Turning sorting on sorts by the column last chosen in the header; this brings a new result
    // back to the order of the year.
    tblCrossValidation->sortItems(0, Qt::AscendingOrder);
    // Comes last, when the pane is complete, because directly connected slots run before emit
    // returns. The picture is passed by reference into outcome_, which the next run resets, so a
    // receiver that wants to keep it needs its own copy.
    if (outcome_.status == PassStatus::Written && outcome_.picture)
        emit mapReady(*outcome_.picture);
}

}  // namespace zorvale
