// What a GeoTIFF written by zorvale-cli says about itself, read back with GDAL: the station, the
// model, the lapse table and the version for the file, each band's month and station
// temperature; and formats that would keep them beside the grid get none.

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace {

using namespace zorvale::test_support;
using Items = std::map<std::string, std::string>;

// Takes the arguments by value, so putting the program's path in front changes this copy alone;
// callers pass just the options.
RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

// Copies the items of GDAL's default metadata domain into a map. The list still belongs to the
// object, so it is not freed here; it is null for an object with no items, which gives an empty
// map.
Items ItemsOf(GDALMajorObject& object) {
    Items items;
    char** list = object.GetMetadata();
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        char* name = nullptr;
        // The name is allocated by GDAL and must be freed on each pass, while the value points
        // into the list entry itself. An entry with no separator leaves the name null: it is
        // skipped, and CPLFree accepts the null.
        const char* value = CPLParseNameValue(list[i], &name);
        if (name != nullptr) items[name] = value;
        CPLFree(name);
    }
    return items;
}

// Holds copies, not GDAL's pointers, so it stays valid after Read closes the dataset.
struct Described {
    Items file;
    std::vector<Items> bands;
    std::vector<std::string> unitTypes;  // each band's
};

// A file that cannot be opened fails the test here and comes back as an empty Described. The check
// is EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
Described Read(const std::string& path) {
    GDALAllRegister();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    EXPECT_TRUE(dataset) << path;
    Described described;
    if (!dataset) return described;
    described.file = ItemsOf(*dataset);
    // GDAL counts bands from 1, so band 1 lands at index 0 of both vectors.
    for (int band = 1; band <= dataset->GetRasterCount(); ++band) {
        described.bands.push_back(ItemsOf(*dataset->GetRasterBand(band)));
        described.unitTypes.emplace_back(dataset->GetRasterBand(band)->GetUnitType());
    }
    return described;
}

class RasterMetadataTest : public ::testing::Test {
  protected:
    ScratchFolder folder_;
    std::string dem_ = std::string(ZORVALE_FIXTURES) + "/seven_cells.asc";
};

TEST_F(RasterMetadataTest, AStackCarriesEachMonthsValuesOnItsBand) {
    const std::string station = folder_.File("station.csv");
    // Two rows make two bands, months 1 and 7. Both rows share the elevation 812.5, which is
    // expected once, on the file.
    WriteFile(station, "month,temperature,elevation\njan,-4.1,812.5\njul,15,812.5\n");
    const std::string table = folder_.File("rates.csv");
    // The copy gives the table a path of its own, which LAPSE_TABLE must repeat exactly as it was
    // passed.
    WriteFile(table,
              ReadFile(std::string(ZORVALE_FIXTURES) + "/builtin_lapse_table.csv").value_or(""));
    const std::string out = folder_.File("t.tif");
    const RunResult run = Cli({"--dem", dem_, "--station", station, "--lapse-table", table,
                               "--model", "layered", "--out", out, "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const Described got = Read(out);
    // Compares whole maps, so an unexpected extra item fails as surely as a missing or wrong one.
    EXPECT_EQ(got.file, (Items{{"STATION_ELEVATION", "812.5"},
                               {"MODEL", "layered"},
                               {"LAPSE_TABLE", table},
                               {"ZORVALE_VERSION", ZORVALE_PROJECT_VERSION}}));
    // Stops the test on a wrong count, since the lines below index the bands.
    ASSERT_EQ(got.bands.size(), 2U);
    EXPECT_EQ(got.bands[0], (Items{{"MONTH", "1"}, {"STATION_TEMPERATURE", "-4.1"}}));
    EXPECT_EQ(got.bands[1], (Items{{"MONTH", "7"}, {"STATION_TEMPERATURE", "15"}}));
}

TEST_F(RasterMetadataTest, EveryGeoTiffOfARunCarriesItsMonth) {
    // Temperatures pair with months by position: -2.8 with dec, 15.25 with jul. The file name pads
    // the month to two digits (t_07.tif), but the MONTH item does not (7).
    const RunResult run =
        Cli({"--dem", dem_, "--anchor-temperature", "-2.8,15.25", "--anchor-elevation", "1200",
             "--month", "dec,jul", "--out", folder_.File("t_{month}.tif"), "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    for (const auto& [file, month, temperature] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"t_12.tif", "12", "-2.8"}, {"t_07.tif", "7", "15.25"}}) {
        SCOPED_TRACE(file);
        const Described got = Read(folder_.File(file));
        // The run names neither a model nor a table, so these are the values recorded for the
        // defaults.
        EXPECT_EQ(got.file, (Items{{"STATION_ELEVATION", "1200"},
                                   {"MODEL", "banded"},
                                   {"LAPSE_TABLE", "built-in"},
                                   {"ZORVALE_VERSION", ZORVALE_PROJECT_VERSION}}));
        ASSERT_EQ(got.bands.size(), 1U);
        EXPECT_EQ(got.bands[0], (Items{{"MONTH", month}, {"STATION_TEMPERATURE", temperature}}));
    }
}

// A format that cannot hold the items in its own file would get an .aux.xml of GDAL's beside
// it: it gets no items, and no file beside it.
// The bands' unit is that of the temperatures: Celsius unless the run says Fahrenheit.
TEST_F(RasterMetadataTest, EveryBandCarriesTheTemperaturesUnit) {
    const struct {
        const char* name;
        std::vector<std::string> more;
        std::string unit;
    } cases[] = {
        {"by default", {}, "C"},
        {"Fahrenheit", {"--temperature-unit", "F"}, "F"},
        {"Celsius asked", {"--temperature-unit", "C"}, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so one case's unit option cannot reach the next.
        std::vector<std::string> args = {"--dem",
                                         dem_,
                                         "--anchor-temperature",
                                         "59",
                                         "--anchor-elevation",
                                         "1200",
                                         "--month",
                                         "jan,jul",
                                         "--out",
                                         folder_.File("t.tif"),
                                         "--quiet"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const RunResult run = Cli(args);
        // Every case writes the same t.tif; stopping at a failed run keeps an earlier case's file
        // from being read as this one's.
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const Described got = Read(folder_.File("t.tif"));
        EXPECT_EQ(got.unitTypes, (std::vector<std::string>{c.unit, c.unit})) << "both bands";
    }
}

TEST_F(RasterMetadataTest, OtherFormatsGetNoFileBesideThem) {
    const std::string out = folder_.File("t.img");
    const RunResult run = Cli({"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation",
                               "1200", "--month", "7", "--out", out, "--format", "HFA", "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // The DEM lies outside this folder and the station comes from options, so the output should
    // stand alone; a t.img.aux.xml would show up here.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"t.img"});
    // An unreadable file would also count 0, but Read has then already failed the test.
    EXPECT_EQ(Read(out).file.count("MODEL"), 0U);
}

}  // namespace
