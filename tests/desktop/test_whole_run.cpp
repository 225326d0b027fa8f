// Whole runs through the real main window and Qt's real dialogs, answered as a user would: the
// grid written is the one zorvale-cli writes for the same answers. Runs on the offscreen
// platform and, where xvfb-run is installed, on an X server.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <filesystem>

#include "calc/picture/picture_builder.h"
#include "dialog_robot.h"
#include "form1.h"
#include "map_window.h"
#include "picture_probe.h"
#include "raster_files.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFirstNoticeTitle = "Where is the DEM File Located?";
const std::string kFirstNotice = "Please select DEM/Elevation file";

DialogRobot::Step TypeTemperature(const std::string& answer) {
    return Type("Mean Monthly Temperature", "Enter MMAT for Anchor Elevation", answer);
}
DialogRobot::Step TypeElevation(const std::string& answer) {
    return Type("Elevation of Anchor Station", "Please Enter the Elevation of Your Anchor Station",
                answer);
}
DialogRobot::Step TypeMonth(const std::string& answer, const std::string& refused = "") {
    return Type("Which Month Are You Interested In?", "Enter the Month of Interest (1-12)", answer,
                refused);
}
DialogRobot::Step OutputNotice() {
    return PressOk("Output Locattion?", "Please Name The Output File");
}
DialogRobot::Step Done() {
    return PressOk("Done", "Calculation of Mean Monthly Temperature Complete");
}

// Confirms the file the chooser proposes, after checking that it is the one expected.
DialogRobot::Step ConfirmProposed(const std::string& expected) {
    // The path is captured by copy because the step runs later, when the dialog opens and this
    // function has long returned.
    return [expected](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        // A failed ASSERT leaves only this lambda, not the test.
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->selectedFiles(), QStringList{QString::fromStdString(expected)});
        // ChooseFile only builds a step, so the result is called at once on the same dialog.
        ChooseFile(chooser->acceptMode(), expected)(dialog);
    };
}

// Answers the question asked before an existing file is overwritten. Only part of the text is
// checked, as the full wording is Qt's own.
DialogRobot::Step Replace() {
    return [](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(Text(box->text()).find("already exists"), std::string::npos);
        box->button(QMessageBox::Yes)->click();
    };
}

// The form and the robot live for the whole test, so a second click continues with the file names
// that the first run left in the form.
class WholeRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dem, kSmallDem);
        form.show();
        // The click on the button needs a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // One click of Calculate Temperatures; returns when the run has ended.
    void ClickCalculate() {
        // The dialogs open and are answered inside this call, so the whole script must be queued
        // before it.
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        EXPECT_EQ(robot.stepsLeft(), 0U) << "the run ended before every scripted dialog";
    }

    // Scripts a run from the first notice to the output chooser: the elevation grid `dem`, 12.5
    // degrees at 850 in July, saved as `saveAs`.
    DialogRobot& AnswerJulyRunSavingAs(const std::string& saveAs) {
        // Returns the robot, so that each test can add what should follow the output chooser, be
        // it the completion notice or a warning.
        return robot.Then(PressOk(kFirstNoticeTitle, kFirstNotice))
            .Then(ChooseFile(QFileDialog::AcceptOpen, dem))
            .Then(TypeTemperature("12.5"))
            .Then(TypeElevation("850"))
            .Then(TypeMonth("7"))
            .Then(OutputNotice())
            .Then(ChooseFile(QFileDialog::AcceptSave, saveAs));
    }

    // Declared first because both paths are built from it, and so destroyed last, after the robot
    // and the form.
    ScratchFolder folder;
    const std::string dem = folder / "dem.asc";
    const std::string out = folder / "temperatures.asc";
    Form1 form;
    DialogRobot robot;
};

TEST_F(WholeRunTest, WritesTheSameBytesAsTheCli) {
    AnswerJulyRunSavingAs(out).Then(Done());
    ClickCalculate();
    EXPECT_EQ(ReadFile(out), CliOutput(dem, "12.5", "850", "7", folder / "cli.asc"));
}

// Checks the file types a chooser offers, then chooses `path` in it.
DialogRobot::Step ChooseFileOffering(QFileDialog::AcceptMode mode, const QStringList& filters,
                                     const std::string& path) {
    // Captures copies, since the arguments are gone by the time the chooser opens.
    return [=](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        // The filters must match in number and order, not merely be present.
        EXPECT_EQ(chooser->nameFilters(), filters);
        ChooseFile(mode, path)(dialog);
    };
}

// The format follows from the name chosen. A GeoTIFF cannot match the command line's text byte for
// byte, so the cell values are compared instead.
TEST_F(WholeRunTest, GeoTiffIsOfferedInBothChoosersAndATifNameWritesOne) {
    const QStringList ascii = {"Ascii Files (*.asc)", "Text Files (*.txt)"};
    const std::string tif = folder / "temperatures.tif";
    robot.Then(PressOk(kFirstNoticeTitle, kFirstNotice))
        .Then(ChooseFileOffering(QFileDialog::AcceptOpen,
                                 ascii + QStringList{"GeoTIFF (*.tif *.tiff)", "All files (*)"},
                                 dem))
        .Then(TypeTemperature("12.5"))
        .Then(TypeElevation("850"))
        .Then(TypeMonth("7"))
        .Then(OutputNotice())
        .Then(ChooseFileOffering(QFileDialog::AcceptSave,
                                 ascii + QStringList{"GeoTIFF (*.tif *.tiff)"}, tif))
        .Then(Done());
    ClickCalculate();
    const test_support::RasterRead written = test_support::ReadRaster(tif);
    // GTiff is GDAL's short name for its GeoTIFF driver. It shows that the content, and not just
    // the file name, is GeoTIFF.
    EXPECT_EQ(written.driver, "GTiff");
    const auto text = CliOutput(dem, "12.5", "850", "7", folder / "cli.asc");
    ASSERT_TRUE(text);
    EXPECT_EQ(written.cells, test_support::AsciiCells(*text));
}

TEST_F(WholeRunTest, SecondRunOffersTheFirstRunsFilesAndAsksAgainAfterAWrongMonth) {
    AnswerJulyRunSavingAs(out).Then(Done());
    ClickCalculate();

    robot.Then(PressOk(kFirstNoticeTitle, kFirstNotice))
        .Then(ConfirmProposed(dem))
        .Then(TypeTemperature("-3.5"))
        .Then(TypeElevation("1600"))
        .Then(TypeMonth("13"))
        .Then(PressOk("Which Month Are You Interested In?",
                      "The month must be a whole number from 1 to 12."))
        .Then(TypeMonth("1", "13"))
        .Then(OutputNotice())
        .Then(ConfirmProposed(out))
        .Then(Replace())
        .Then(Done());
    ClickCalculate();
    EXPECT_EQ(ReadFile(out), CliOutput(dem, "-3.5", "1600", "1", folder / "cli.asc"));
}

TEST_F(WholeRunTest, FirstSaveChooserOpensInTheFolderOfTheElevationGrid) {
    // If the working folder were the scratch folder, the chooser would open there by default and
    // the check below would prove nothing.
    ASSERT_NE(fs::current_path(), folder.path()) << "the program works in another folder";
    robot.Then(PressOk(kFirstNoticeTitle, kFirstNotice))
        .Then(ChooseFile(QFileDialog::AcceptOpen, dem))
        .Then(TypeTemperature("12.5"))
        .Then(TypeElevation("850"))
        .Then(TypeMonth("7"))
        .Then(OutputNotice())
        .Then([this](QDialog* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            // Checked before any file is picked, as picking one could change the chooser's folder.
            EXPECT_EQ(chooser->directory().absolutePath().toStdString(), folder.path().string());
            ChooseFile(QFileDialog::AcceptSave, out)(dialog);
        })
        .Then(Done());
    ClickCalculate();
    EXPECT_EQ(ReadFile(out), CliOutput(dem, "12.5", "850", "7", folder / "cli.asc"));
}

TEST_F(WholeRunTest, ElevationGridAsTheOutputIsRefusedInTheChooserBeforeAnyQuestion) {
    // The run is scripted to save over its own elevation grid, so the next dialog has to be the
    // refusal.
    AnswerJulyRunSavingAs(dem)
        .Then([this](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(Text(box->text()),
                      dem +
                          " is the elevation grid itself. Choose another file for the "
                          "temperatures.");
            // Closes the warning. Its parent, the chooser, stays open behind it.
            box->buttons().first()->click();
            // Back in the chooser, which is still open, the user names another file.
            auto* chooser = qobject_cast<QFileDialog*>(box->parentWidget());
            ASSERT_NE(chooser, nullptr);
            // Queued, so that the new choice is made once this step has returned and the warning
            // is done. With the chooser as context object, the call is dropped if the chooser is
            // destroyed first.
            QMetaObject::invokeMethod(
                chooser,
                [this, chooser] {
                    chooser->selectFile(QString::fromStdString(out));
                    ChooseFile(QFileDialog::AcceptSave, out)(chooser);
                },
                Qt::QueuedConnection);
        })
        .Then(Done());
    ClickCalculate();
    // The refused choice must not have altered the elevation grid.
    EXPECT_EQ(ReadFile(dem), kSmallDem);
    EXPECT_EQ(ReadFile(out), CliOutput(dem, "12.5", "850", "7", folder / "cli.asc"));
}

// Once the Done notice of a run is dismissed, and not before, View > Temperature Map... opens
// the map of the grid just written.
TEST_F(WholeRunTest, AfterARunTheViewMenuOpensTheMapOfTheGridWritten) {
    EXPECT_FALSE(form.mnuTemperatureMap->isEnabled());
    AnswerJulyRunSavingAs(out).Then([this](QDialog* dialog) {
        EXPECT_FALSE(form.mnuTemperatureMap->isEnabled()) << "enabled before Done was dismissed";
        Done()(dialog);
    });
    ClickCalculate();
    ASSERT_TRUE(form.mnuTemperatureMap->isEnabled());
    form.mnuTemperatureMap->trigger();
    MapWindow* window = form.TemperatureMapWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The picture of the cells written, as the picture module makes it.
    const std::vector<float> cells = test_support::AsciiCells(ReadFile(out).value_or(""));
    ASSERT_EQ(cells.size(), 12U);
    // The grid's place from its header: the west edge, the north edge and the cell's size.
    PictureCaption caption = Caption({7}, 12.5, 850.0);
    caption.model = "banded";
    caption.lapseTable = "built-in";
    caption.geoTransform = std::array<double, 6>{100.5, 30.0, 0.0, 290.25, 0.0, -30.0};
    PictureBuilder builder(4, 3, 1600, caption, -9999.0F);
    builder.Add(0, cells.data(), cells.size());
    const Picture expected = builder.Finish();
    const Picture& shown = window->picture();
    ASSERT_EQ(shown.maps.size(), 1U);
    EXPECT_EQ(shown.maps[0].bytes, expected.maps[0].bytes);
    EXPECT_EQ(Texts(shown), Texts(expected));
    // In degrees Celsius, from the built-in table, the desktop's only ones.
    const std::vector<std::string> texts = Texts(shown);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\u00B0C"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Model: banded; lapse table: built-in"),
              texts.end());

    // And the window shows it: each cell's colour at the middle of the cell, and the window
    // behind the no-data cell.
    const QImage grabbed = window->grab().toImage();
    const QRect area = window->PictureArea();
    const PixelRect& map = shown.mapPlaces[0];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            const double x = map.x + (column + 0.5) * map.width / 4.0;
            const double y = map.y + (row + 0.5) * map.height / 3.0;
            const QColor got = grabbed.pixelColor(
                QPoint(area.x() + static_cast<int>(x * area.width() / shown.width),
                       area.y() + static_cast<int>(y * area.height() / shown.height)));
            const Rgba want = CellColour(expected, 0, 4, 3, column, row);
            if (cells[static_cast<std::size_t>(row * 4 + column)] == -9999.0F) {
                EXPECT_EQ(got, window->palette().color(QPalette::Window));
            } else {
                EXPECT_EQ(got, QColor(want.red, want.green, want.blue, want.alpha));
            }
        }
    }
    window->close();
}

}  // namespace
}  // namespace zorvale::testing
