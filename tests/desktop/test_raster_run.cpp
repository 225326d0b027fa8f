// The desktop program's calculation run with the job for every raster format, as the main
// window gives it: GeoTIFF offered in both choosers, the save name deciding the format, and
// Cancel in the progress dialog leaving everything as it was.

#include <gtest/gtest.h>

#include <filesystem>

#include "file_bytes.h"
#include "gis/gdal_library.h"
#include "raster_files.h"
#include "run/run_calculation.h"
#include "scratch_folder.h"
#include "scripted_dialogue.h"

namespace zorvale::testing {
namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Drives RunCalculation on a one-row elevation raster that SetUp makes afresh for each test, and
// reads the result back with ReadRaster. Run feeds a scripted list of answers and hands back what
// was shown, so a test checks the dialogs by their place in that list and then looks at the files
// in the scratch folder. The two choosers belong to the fixture, so they carry their state from
// one run to the next within a test.
const std::string kAscii = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";
const std::string kOpenFilter = kAscii + "|GeoTIFF (*.tif *.tiff)|*.tif;*.tiff|All files (*)|*";
const std::string kSaveFilter = kAscii + "|GeoTIFF (*.tif *.tiff)|*.tif;*.tiff";

class RasterRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RasterRecipe recipe;
        recipe.columns = 7;
        recipe.rows = 1;
        recipe.cells = {900, 1200, 1500, 1501, 4600, -9999, 1000};
        recipe.system = "EPSG:32633";
        MakeRaster(folder_.File("dem.tif"), recipe);
    }

    std::vector<Shown> Run(const std::string& out, bool pressCancel = false) {
        ScriptedDialogue dialogue({folder_.File("dem.tif"), "15", "1200", "7", out});
        dialogue.pressCancelInProgress = pressCancel;
        // The fourth argument is what adds GeoTIFF to the filters; a run without it offers the two
        // text types alone.
        RunCalculation(dialogue, open_, save_, &Rasters());
        EXPECT_EQ(dialogue.unusedAnswers(), 0U);
        return dialogue.shown;
    }

    ScratchFolder folder_;
    FileChooser open_;
    FileChooser save_;
};

TEST_F(RasterRunTest, GeoTiffIsOfferedAndTheSaveNameDecidesTheFormat) {
    // One value per cell of SetUp's row, for 15 degrees at 1200. 1500 and 1501 fall under
    // different rates: 300 up costs 4.62 (0.0154 a unit), 301 up costs 2.59 (0.0086 a unit), which
    // pins the edge of the band. 1000 lies 200 below the station and gains 1.72, and the no-data
    // cell stays -9999.
    const std::vector<float> july = {15.0F, 15.0F, 10.38F, 12.41F, -14.24F, -9999.0F, 16.72F};
    for (const char* name : {"t.tif", "t.asc"}) {
        SCOPED_TRACE(name);
        const std::vector<Shown> shown = Run(folder_.File(name));
        // The first cell lies below every band: the warning follows the completion notice.
        ASSERT_EQ(shown.size(), 10U);
        EXPECT_EQ(shown[1].kind, Shown::OpenChooser);
        EXPECT_EQ(shown[1].title, kOpenFilter);
        EXPECT_EQ(shown[6].kind, Shown::SaveChooser);
        EXPECT_EQ(shown[6].title, kSaveFilter);
        EXPECT_EQ(shown[7].kind, Shown::Progress);
        EXPECT_EQ(shown[8], (Shown{Shown::Message,
                                   "Calculation of Mean Monthly Temperature Complete", "Done"}));
        EXPECT_EQ(shown[9].kind, Shown::Warning);
        const RasterRead written = ReadRaster(folder_.File(name));
        EXPECT_EQ(written.driver, std::string(name).ends_with(".tif") ? "GTiff" : "AAIGrid");
        EXPECT_EQ(written.cells, july);
        EXPECT_NE(written.systemWkt, "");
    }
    // An ESRI ASCII grid keeps its coordinate system in a .prj file beside it, so the pass for
    // t.asc must have left one.
    EXPECT_TRUE(fs::exists(folder_ / "t.prj"));
}

TEST_F(RasterRunTest, CancelInTheProgressDialogWritesNothing) {
    WriteFile(folder_.File("t.tif"), "old");
    const auto before = folder_.Snapshot();
    const std::vector<Shown> shown = Run(folder_.File("t.tif"), true);
    EXPECT_EQ(shown.back().title, "Cancelled");
    EXPECT_TRUE(folder_.Snapshot() == before) << "a file was changed or left behind";
}

TEST_F(RasterRunTest, ARasterGdalCannotReadIsAWarningNamingIt) {
    WriteFile(folder_.File("words.tif"), "not a raster\n");
    ScriptedDialogue dialogue(
        {folder_.File("words.tif"), "15", "1200", "7", folder_.File("t.tif")});
    RunCalculation(dialogue, open_, save_, &Rasters());
    ASSERT_FALSE(dialogue.shown.empty());
    EXPECT_EQ(dialogue.shown.back().kind, Shown::Warning);
    // With position 0, rfind matches at the very start or not at all, so this tests for a prefix;
    // the reason that follows it is left open.
    EXPECT_EQ(dialogue.shown.back().prompt.rfind(
                  folder_.File("words.tif") + ": cannot read the elevation grid: ", 0),
              0U)
        << dialogue.shown.back().prompt;
    EXPECT_FALSE(fs::exists(folder_ / "t.tif"));
}

}  // namespace
}  // namespace zorvale::testing
