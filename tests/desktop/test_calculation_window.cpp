// The calculation window as a user drives it: the fields filled, Run pressed, the files it
// writes held to zorvale-cli's bytes for the same request, the result pane's words held to the
// command line's, and a wrong value shown with the core's words beside its field.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <map>

#include "calculation_window.h"
#include "form1.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

const std::string kExamples = ZORVALE_EXAMPLES;
const std::string kDem = kExamples + "/mountains.asc";
const std::string kStations = kExamples + "/mountain_stations.csv";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// A summary line without the time it took, which differs from run to run.
std::string WithoutTime(const std::string& line) {
    static const QRegularExpression time(QStringLiteral(" in [0-9.]+ (s|min [0-9]+ s)"));
    return QString::fromStdString(line).replace(time, QStringLiteral(" in TIME")).toStdString();
}

// `text` with every `place` in it replaced by `by`.
std::string Replaced(std::string text, const std::string& place, const std::string& by) {
    for (std::size_t at; (at = text.find(place)) != std::string::npos;) {
        text.replace(at, place.size(), by);
    }
    return text;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(WithoutTime(line.substr(prefix.size())));
        start = end + 1;
    }
    return lines;
}

class CalculationWindowTest : public ::testing::Test {
  public:
    void SetUp() override {
        form.show();
        form.mnuCalculationWindow->trigger();
        window = form.Calculation();
        ASSERT_NE(window, nullptr);
    }

    // Types into a field as the user does, leaving it as focus leaves it.
    static void Type(QLineEdit* field, const std::string& text) {
        field->clear();
        QTest::keyClicks(field, Q(text));
        emit field->editingFinished();
    }

    void StationsRun() {
        Type(window->txtDem, kDem);
        window->optStationsFile->click();
        Type(window->txtStations, kStations);
        window->cmdAllMonths->click();
        window->cboLapse->setCurrentIndex(2);  // fitted from the stations
        Type(window->txtFolder, folder.path().string());
        Type(window->txtName, "t_{month}.asc");
        window->chkCrossValidation->setChecked(true);
        Type(window->txtCrossValidation, "cv.csv");
    }

    Form1 form;
    CalculationWindow* window = nullptr;
    ScratchFolder folder;
    ScratchFolder cliFolder;
};

TEST_F(CalculationWindowTest, TwelveMonthsOfAStationsFileWithFittedRatesAreTheCommandLinesBytes) {
    StationsRun();
    // What was read is shown before the run: the grid and the stations file's table.
    EXPECT_EQ(Text(window->lblDem->text()),
              "40 x 30 cells of 0.025, no coordinate system, elevations 0 to 5193.1");
    ASSERT_EQ(window->tblStations->rowCount(), 5);
    EXPECT_EQ(Text(window->tblStations->item(0, 0)->text()), "Valley Farm");
    EXPECT_EQ(Text(window->tblStations->item(3, 3)->text()), "3105");
    EXPECT_EQ(Text(window->tblStations->item(1, 4 + 6)->text()), "16");  // Pine Ridge in July
    EXPECT_EQ(Text(window->tblStations->item(4, 4 + 1)->text()), "") << "Cedar Flat's February";
    EXPECT_EQ(window->tblStations->columnCount(), 16);

    // Inverse distance, which carries the stations' temperatures by the fitted rates, and each
    // month's standard errors beside its grid.
    window->cboMethod->setCurrentText(QStringLiteral("idw"));
    window->chkErrors->setChecked(true);
    Type(window->txtErrors, "se_{month}.asc");
    window->cmdRun->click();
    ASSERT_EQ(window->LastOutcome().status, PassStatus::Written) << window->LastOutcome().message;

    const RunResult cli = RunProgram(
        {ZORVALE_CLI, "--dem", kDem, "--stations", kStations, "--method", "idw", "--month", "all",
         "--fit-lapse-rates", "--cross-validate", cliFolder / "cv.csv", "--out",
         cliFolder / "t_{month}.asc", "--error-out", cliFolder / "se_{month}.asc"});
    ASSERT_EQ(cli.exitCode, 0) << cli.Describe();
    EXPECT_EQ(folder.Snapshot(), cliFolder.Snapshot());
    EXPECT_EQ(folder.Snapshot().size(), 25U)
        << "twelve grids, their standard errors and the cross-validation";

    // The result pane says what the command line says, but for the folders' names.
    const std::string shown =
        Replaced(Text(window->txtSummary->toPlainText()), folder.path().string(), "FOLDER");
    const std::string said = Replaced(cli.err, cliFolder.path().string(), "FOLDER");
    const std::vector<std::string> cliLines = Lines(said, "zorvale-cli: ");
    EXPECT_EQ(Lines(shown), cliLines);
    ASSERT_GE(cliLines.size(), 12U);
    // Each month's line, whatever notes follow the months before it.
    const auto julyLine =
        std::find_if(cliLines.begin(), cliLines.end(), [](const std::string& line) {
            return line.rfind("July: wrote FOLDER/t_07.asc in TIME: 1200 cells", 0) == 0;
        });
    ASSERT_NE(julyLine, cliLines.end()) << said;
    EXPECT_NE(julyLine->find("fitted (R squared"), std::string::npos) << *julyLine;

    // The cross-validation's table: a month a row, sortable by its errors.
    QTableWidget* table = window->tblCrossValidation;
    ASSERT_EQ(table->rowCount(), 12);
    EXPECT_EQ(Text(table->item(0, 0)->text()), "January");
    EXPECT_EQ(Text(table->item(6, 1)->text()), "5");
    const std::string july = Text(table->item(6, 2)->text());
    EXPECT_NE(said.find("July: 5 stations, mean absolute error " + july), std::string::npos)
        << said;
    table->sortItems(3, Qt::AscendingOrder);
    for (int row = 1; row < 12; ++row) {
        EXPECT_LE(table->item(row - 1, 3)->data(Qt::UserRole).toDouble(),
                  table->item(row, 3)->data(Qt::UserRole).toDouble());
    }
    table->sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(Text(table->item(0, 0)->text()), "December") << "months sort by the year's order";
}

// One station's two months into one GeoTIFF, a band each, and their picture, as the command line
// writes them.
TEST_F(CalculationWindowTest, AGeoTiffOfABandAMonthAndAPictureAreTheCommandLinesBytes) {
    Type(window->txtDem, kDem);
    Type(window->txtElevation, "1200");
    Type(window->txtTemperature, "-2, 15");
    window->chkMonths[0]->setChecked(true);
    window->chkMonths[6]->setChecked(true);
    Type(window->txtFolder, folder.path().string());
    Type(window->txtName, "t_{month}.tif");
    window->cboFormat->setCurrentIndex(2);  // GeoTIFF, a band per month
    window->chkPicture->setChecked(true);
    Type(window->txtPicture, "t.png");
    window->cmdRun->click();
    ASSERT_EQ(window->LastOutcome().status, PassStatus::Written) << window->LastOutcome().message;

    const RunResult cli =
        RunProgram({ZORVALE_CLI, "--dem", kDem, "--anchor-elevation", "1200",
                    "--anchor-temperature", "-2, 15", "--month", "1,7", "--format", "GTiff",
                    "--out", cliFolder / "t.tif", "--picture", cliFolder / "t.png"});
    ASSERT_EQ(cli.exitCode, 0) << cli.Describe();
    EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"t.png", "t.tif"}));
    EXPECT_EQ(folder.Snapshot(), cliFolder.Snapshot());
}

// The temperatures at sites, by the layered model in feet and degrees Fahrenheit: the table
// and the summary line of the command line.
TEST_F(CalculationWindowTest, ATableOfSitesIsTheCommandLinesTable) {
    Type(window->txtDem, kDem);
    Type(window->txtElevation, "3937");
    Type(window->txtTemperature, "59");
    for (const int month : {5, 6, 7}) window->chkMonths[month]->setChecked(true);
    window->cboModel->setCurrentIndex(1);            // layered
    window->cboElevationUnit->setCurrentIndex(2);    // ft
    window->cboTemperatureUnit->setCurrentIndex(1);  // °F
    Type(window->txtSites, kExamples + "/plots.csv");
    Type(window->txtFolder, folder.path().string());
    Type(window->txtName, "plots.csv");
    window->cmdRun->click();
    ASSERT_EQ(window->LastOutcome().status, PassStatus::Written) << window->LastOutcome().message;

    const RunResult cli = RunProgram(
        {ZORVALE_CLI, "--dem", kDem, "--anchor-elevation", "3937", "--anchor-temperature", "59",
         "--month", "6,7,8", "--model", "layered", "--elevation-unit", "ft", "--temperature-unit",
         "F", "--points", kExamples + "/plots.csv", "--out", cliFolder / "plots.csv"});
    ASSERT_EQ(cli.exitCode, 0) << cli.Describe();
    EXPECT_EQ(folder.Snapshot(), cliFolder.Snapshot());
    const std::vector<std::string> shown =
        Lines(Replaced(Text(window->txtSummary->toPlainText()), folder.path().string(), "FOLDER"));
    const std::vector<std::string> said =
        Lines(Replaced(cli.err, cliFolder.path().string(), "FOLDER"), "zorvale-cli: ");
    EXPECT_EQ(shown, said);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find(": 5 sites, 1 outside the grid"), std::string::npos) << shown[0];
}

// A value the core refuses is shown in its words beside the field it belongs to, and nothing is
// written.
TEST_F(CalculationWindowTest, AMistakeIsShownBesideItsFieldInTheCoresWords) {
    const struct {
        const char* name;
        std::function<void(CalculationWindowTest&)> fill;
        int option;
        std::string words;
    } cases[] = {
        {"an elevation beyond single precision",
         [](CalculationWindowTest& t) {
             Type(t.window->txtElevation, "1e39");
             Type(t.window->txtTemperature, "15");
             t.window->chkMonths[6]->setChecked(true);
         },
         kAnchorElevation,
         "--anchor-elevation must be a number within single precision, found '1e39'"},
        {"no month",
         [](CalculationWindowTest& t) {
             Type(t.window->txtElevation, "1200");
             Type(t.window->txtTemperature, "15");
         },
         kMonth, "missing --month (a month from 1 to 12)"},
        {"a temperature a month for one month",
         [](CalculationWindowTest& t) {
             Type(t.window->txtElevation, "1200");
             Type(t.window->txtTemperature, "15, 16");
             t.window->chkMonths[6]->setChecked(true);
         },
         kAnchorTemperature,
         "--anchor-temperature gives 2 temperatures for 1 month asked (give one, or one per "
         "month)"},
        {"fitted rates of one station",
         [](CalculationWindowTest& t) {
             Type(t.window->txtElevation, "1200");
             Type(t.window->txtTemperature, "15");
             t.window->chkMonths[6]->setChecked(true);
             t.window->cboLapse->setCurrentIndex(2);
         },
         kFitLapseRates,
         "--fit-lapse-rates fits the rates from several stations (--stations FILE.csv)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (QLineEdit* field : {window->txtElevation, window->txtTemperature}) field->clear();
        window->cmdNoMonths->click();
        window->cboLapse->setCurrentIndex(0);
        Type(window->txtDem, kDem);
        Type(window->txtFolder, folder.path().string());
        c.fill(*this);
        window->cmdRun->click();
        EXPECT_EQ(Text(window->MistakeShown(c.option)), c.words);
        EXPECT_TRUE(folder.Snapshot().empty());
    }
}

TEST_F(CalculationWindowTest, AMistakeInTheStationsFileIsShownWithItsLine) {
    WriteFile(folder / "bad.csv", "name,x,y,elevation,jul\nA,1,2,100,15\nB,1,x,200,14\n");
    window->optStationsFile->click();
    Type(window->txtStations, folder / "bad.csv");
    EXPECT_EQ(window->tblStations->rowCount(), 0);
    const std::string said = Text(window->lblStations->text());
    EXPECT_NE(said.find("line 3"), std::string::npos) << said;
}

// The window keeps its request while the program runs, and is reached from the keyboard.
TEST_F(CalculationWindowTest, ItKeepsWhatItHoldsAndOpensAndClosesFromTheKeyboard) {
    EXPECT_EQ(form.mnuCalculation->title(), "&Calculation");
    EXPECT_EQ(form.mnuCalculationWindow->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    Type(window->txtElevation, "1234");
    window->chkMonths[2]->setChecked(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(form.Calculation(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Text(window->txtElevation->text()), "1234");
    EXPECT_TRUE(window->chkMonths[2]->isChecked());

    // Each access key of the window is its own: one shared by two controls would press neither.
    std::map<QChar, QString> keys;
    const auto keyOf = [&keys](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        if (at < 0 || at + 1 >= text.size()) return;
        const QChar key = text.at(at + 1).toUpper();
        EXPECT_EQ(keys.count(key), 0U) << Text(text) << " and " << Text(keys[key]);
        keys[key] = text;
    };
    for (QLabel* label : window->findChildren<QLabel*>()) keyOf(label->text());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) keyOf(button->text());
    EXPECT_GE(keys.size(), 15U);
    // Run's own key is Alt+R.
    EXPECT_EQ(window->cmdRun->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
}

}  // namespace
}  // namespace zorvale::testing
