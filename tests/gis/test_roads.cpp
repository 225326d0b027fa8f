// Every source with every sink, one month and three: each month's cells are, bit for bit, the
// floats the reference pass writes for the same elevations as an ESRI ASCII grid.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/month_names.h"
#include "child_process.h"
#include "draw/picture_png.h"
#include "file_bytes.h"
#include "gis/gdal_library.h"
#include "raster_files.h"
#include "reference_pass.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale;
using namespace zorvale::test_support;

// Compares bytes rather than values, so 0.0 and -0.0 count as different, while two NaNs count as
// equal whatever their payload. The first difference ends the comparison and is described in
// where; on success where is left untouched.
bool SameFloats(const std::vector<float>& a, const std::vector<float>& b, std::string& where) {
    if (a.size() != b.size()) {
        where = std::to_string(a.size()) + " cells against " + std::to_string(b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 &&
            !(std::isnan(a[i]) && std::isnan(b[i]))) {
            where = "cell " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
                    std::to_string(b[i]);
            return false;
        }
    }
    return true;
}

// Each test gets its own folder. The GeoTIFF in it is also the source of the VRT and the yardstick
// for the coordinate system of written rasters, so it has to stay in place until the test ends.
class RoadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 333 x 211 cells: several blocks of rows and tiles, both bands, no-data.
        recipe_.columns = 333;
        recipe_.rows = 211;
        recipe_.noData = -32768.0;
        recipe_.cells = Terrain(recipe_.columns, recipe_.rows, recipe_.noData);
        recipe_.system = "EPSG:32633";
        MakeAsciiGrid(folder_.File("dem.asc"), recipe_);
        MakeRaster(folder_.File("dem.tif"), recipe_);
        // The VRT repeats by hand what recipe_ holds: the size, the no-data value and the system.
        // They must be changed together. Its source path is relative, so dem.tif has to lie in the
        // same folder.
        WriteFile(folder_.File("dem.vrt"),
                  "<VRTDataset rasterXSize=\"333\" rasterYSize=\"211\">\n"
                  "  <SRS>EPSG:32633</SRS>\n"
                  "  <GeoTransform>500000, 30, 0, 4600020, 0, -30</GeoTransform>\n"
                  "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
                  "    <NoDataValue>-32768</NoDataValue>\n"
                  "    <SimpleSource><SourceFilename relativeToVRT=\"1\">dem.tif</SourceFilename>"
                  "<SourceBand>1</SourceBand></SimpleSource>\n"
                  "  </VRTRasterBand>\n"
                  "</VRTDataset>\n");
        // The ESRI ASCII grid's coordinate system, as the .prj the program writes of the
        // raster's.
        PassRequest prj;
        prj.elevations = folder_.File("dem.tif");
        prj.months = {7.0F};
        prj.anchorTemperatures = {15.0};
        prj.outputs = {folder_.File("prj.asc")};
        // This pass is run for its .prj alone: the grid it writes is deleted below. A fatal
        // failure here keeps GoogleTest from running the test body.
        ASSERT_EQ(GridPass(prj, &Rasters()).status, PassStatus::Written);
        fs::rename(folder_ / "prj.prj", folder_ / "dem.prj");
        fs::remove(folder_ / "prj.asc");
    }

    // The reference pass's cells of a month, from the ESRI ASCII grid of the same elevations.
    std::vector<float> Expected(float month) {
        RunSettings settings;
        settings.InputPath = folder_.File("dem.asc");
        settings.OutputPath = folder_.File("reference.asc");
        settings.AnchorTemperature = kTemperatures[0];
        settings.AnchorElevation = 1200.0F;
        settings.Month = month;
        // The temperature is looked up by the month's place in kMonths: 1.0 is at index 1 and
        // takes -4.1. Exact float comparison works because callers pass the table's own values or
        // the literal 7.0F. A month not in the table would run with July's 15.0.
        for (std::size_t i = 0; i < std::size(kMonths); ++i) {
            if (kMonths[i] == month) settings.AnchorTemperature = kTemperatures[i];
        }
        const PassOutcome reference = ReferenceGridPass(settings);
        EXPECT_EQ(reference.status, PassStatus::Written) << reference.message;
        return AsciiCells(ReadFileOrThrow(settings.OutputPath));
    }

    // Each month's cells of the outputs of a run.
    std::vector<std::vector<float>> Written(const PassRequest& request) {
        std::vector<std::vector<float>> months;
        for (std::size_t i = 0; i < request.months.size(); ++i) {
            // With a band per month there is one path for all months: a stack of three is opened
            // three times, giving bands 0, 1 and 2 in turn. Otherwise month i has its own path,
            // and band 0 of that raster is taken.
            const std::string& path = request.outputs[request.bandPerMonth ? 0 : i];
            if (path.ends_with(".asc")) {
                months.push_back(AsciiCells(ReadFileOrThrow(path)));
            } else {
                const RasterRead raster = ReadRaster(path);
                EXPECT_TRUE(raster.opened) << path;
                // An empty result makes the caller's size check fail fatally, so the missing
                // months are not indexed.
                if (!raster.opened) return {};
                // The output must carry the system of dem.tif whichever source was read. An ESRI
                // ASCII grid has no field for one, so for dem.asc it has to come by way of the
                // .prj made in SetUp.
                EXPECT_TRUE(
                    SameSystem(raster.systemWkt, ReadRaster(folder_.File("dem.tif")).systemWkt));
                months.push_back(raster.bandCells.at(request.bandPerMonth ? i : 0));
            }
        }
        return months;
    }

    // The two tables are paired by index and must keep the same order. The months are not in
    // calendar order, so a pass that sorted its outputs would put January's cells where July's are
    // expected.
    static constexpr float kMonths[] = {7.0F, 1.0F, 12.0F};
    static constexpr double kTemperatures[] = {15.0, -4.1, -2.8};

    ScratchFolder folder_;
    RasterRecipe recipe_;
};

TEST_F(RoadsTest, EverySourceIntoEverySinkWritesTheReferenceCells) {
    const std::vector<std::string> sources = {"dem.asc", "dem.tif", "dem.vrt"};
    enum class Sink { Ascii, GeoTiff, Stack };
    for (const std::string& source : sources) {
        for (const Sink sink : {Sink::Ascii, Sink::GeoTiff, Sink::Stack}) {
            for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
                // A stack needs several months to differ from the plain GeoTIFF case: with one it
                // would hold a single band too.
                if (sink == Sink::Stack && count == 1) continue;
                SCOPED_TRACE(source +
                             (sink == Sink::Ascii     ? " into ESRI ASCII"
                              : sink == Sink::GeoTiff ? " into GeoTIFF"
                                                      : " into a stack") +
                             ", " + std::to_string(count) + " months");
                PassRequest request;
                request.elevations = folder_.File(source);
                request.anchorElevation = 1200.0F;
                for (std::size_t i = 0; i < count; ++i) {
                    request.months.push_back(kMonths[i]);
                    request.anchorTemperatures.push_back(kTemperatures[i]);
                    if (sink != Sink::Stack) {
                        request.outputs.push_back(
                            folder_.File("t_" + std::to_string(static_cast<int>(kMonths[i])) +
                                         (sink == Sink::Ascii ? ".asc" : ".tif")));
                    }
                }
                if (sink == Sink::Stack) request.outputs = {folder_.File("stack.tif")};
                request.bandPerMonth = sink == Sink::Stack;
                for (const unsigned threads : {1U, 3U}) {
                    request.options.threads = threads;
                    const PassOutcome outcome = GridPass(request, &Rasters());
                    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
                    const auto written = Written(request);
                    ASSERT_EQ(written.size(), count);
                    for (std::size_t i = 0; i < count; ++i) {
                        std::string where;
                        EXPECT_TRUE(SameFloats(written[i], Expected(kMonths[i]), where))
                            << MonthName(static_cast<int>(kMonths[i])) << ", threads " << threads
                            << ": " << where;
                    }
                }
                // Names repeat from one source or count to the next, so a file left here could
                // later pass for fresh output.
                for (const std::string& path : request.outputs) fs::remove(path);
            }
        }
    }
}

// An ESRI ASCII grid on standard input goes into every sink as a file does.
TEST_F(RoadsTest, StandardInputIntoEverySink) {
    for (const std::string out : {"p_{month}.asc", "p_{month}.tif", "p.tif"}) {
        SCOPED_TRACE(out);
        // The shell is there for the redirection, and exec puts the program in its place, so the
        // exit code is the program's own. The quotes keep paths with spaces whole.
        const std::string line = std::string("exec '") + ZORVALE_CLI +
                                 "' --quiet --dem - --anchor-temperature 15 --anchor-elevation "
                                 "1200 --month 7,1 --out '" +
                                 folder_.File(out) + "' < '" + folder_.File("dem.asc") + "'";
        const RunResult run = RunProgram({"/bin/sh", "-c", line});
        ASSERT_EQ(run.exitCode, 0) << run.Describe();
        // Only July is compared: the command gives 15 as its one temperature, which is what
        // Expected pairs with July, whereas it pairs January with -4.1.
        const std::vector<float> july = Expected(7.0F);
        std::vector<float> written;
        // The stack has to be tested by its full name first, because p.tif ends in .tif as well.
        // July comes first in --month 7,1 and is therefore band 0.
        if (out == "p.tif") {
            written = ReadRaster(folder_.File("p.tif")).bandCells.at(0);
        } else if (out.ends_with(".tif")) {
            written = ReadRaster(folder_.File("p_07.tif")).cells;
        } else {
            written = AsciiCells(ReadFileOrThrow(folder_.File("p_07.asc")));
        }
        std::string where;
        EXPECT_TRUE(SameFloats(written, july, where)) << where;
    }
}

// The rasters of several months and their picture are one set: a target that cannot be
// replaced once every file is complete (it became a folder while the last cells were written)
// leaves every target as it was, the rasters written before it and the picture included.
TEST_F(RoadsTest, SeveralRastersAndTheirPictureArePutInPlaceTogetherOrNotAtAll) {
    for (const char* blocked : {"t_01.tif", "t_07.tif", "t.png"}) {
        SCOPED_TRACE(blocked);
        ScratchFolder out;
        for (const char* name : {"t_07.tif", "t_01.tif", "t.png"}) WriteFile(out / name, "old");
        PassRequest request;
        request.elevations = folder_.File("dem.tif");
        request.months = {7.0F, 1.0F};
        request.anchorTemperatures = {15.0, -4.1};
        request.outputs = {out.File("t_07.tif"), out.File("t_01.tif")};
        request.bandPerMonth = false;
        request.picture = out.File("t.png");
        request.writePicture = WritePicturePng;
        request.options.threads = 2;
        bool made = false;
        request.options.progress = [&](std::uint64_t done, std::uint64_t total) {
            // Acts once, at the first report that all the work is done. A second round would call
            // fs::remove on a folder that is no longer empty, which throws.
            if (done < total || made) return;
            made = true;
            fs::remove(out / blocked);
            fs::create_directory(out / blocked);
            WriteFile(out / blocked / "inside", "old");
        };
        // The expected state is the starting one with the blocked target's entry exchanged: for
        // t_01.tif, the old file gives way to a folder entry of that name and to t_01.tif/inside.
        auto before = out.Snapshot();
        before.erase({blocked, "old"});
        before.emplace(blocked, "<folder>");
        before.emplace(std::string(blocked) + "/inside", "old");

        const PassOutcome outcome = GridPass(request, &Rasters());
        // Without the last progress report nothing was blocked, and the checks below would be
        // judging an ordinary run.
        ASSERT_TRUE(made);
        EXPECT_EQ(outcome.status, PassStatus::OutputError);
        EXPECT_EQ(outcome.message,
                  out.File(blocked) + ": cannot replace the file: " + std::strerror(EISDIR));
        EXPECT_TRUE(outcome.replaced.empty());
        EXPECT_EQ(out.Snapshot(), before) << "a target was replaced, or a temporary file left";
    }
}

}  // namespace
