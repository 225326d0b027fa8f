// zorvale-cli on the raster roads under a starved machine and hostile files: a memory ceiling,
// a raster cut short at one of its blocks, a file-size limit part way through the output,
// corrupt georeferencing and an interrupt. Each run gives the right grid, or one line and exit
// status 1 (128 + the signal for an interrupt), an earlier output kept byte for byte and no
// temporary file left; never a signal, a hang or a grid with cells the input did not hold.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "child_process.h"
#include "file_bytes.h"
#include "gis/gdal_messages.h"
#include "raster_files.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kReservesAddressSpace = true;
#else
constexpr bool kReservesAddressSpace = false;
#endif
#else
constexpr bool kReservesAddressSpace = false;
#endif

const std::string kPrevious = "an earlier temperature grid\r\n";

std::vector<std::string> July(const fs::path& dem, const fs::path& out,
                              std::vector<std::string> more = {}) {
    std::vector<std::string> args = {ZORVALE_CLI,  "--dem",
                                     dem.string(), "--anchor-temperature",
                                     "15",         "--anchor-elevation",
                                     "1200",       "--month",
                                     "7",          "--out",
                                     out.string(), "--quiet"};
    // "--month M" among `more` takes the place of July.
    if (more.size() >= 2 && more[0] == "--month") {
        args[8] = more[1];
        more.erase(more.begin(), more.begin() + 2);
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A run that failed: exit status 1, one line, the earlier output as it was, nothing left.
void ExpectOneLineAndNothingChanged(const RunResult& run, const fs::path& out,
                                    const std::set<std::string>& before) {
    EXPECT_EQ(run.exitCode, 1) << run.Describe();
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
    EXPECT_EQ(Entries(out.parent_path()), before) << "a temporary file was left";
}

class RasterRobustness : public ::testing::Test {
  protected:
    // A tiled DEFLATE GeoTIFF of 700 x 700 cells (the DEM of the memory runs) and the same
    // cells as an ESRI ASCII grid.
    void MakeDems() {
        RasterRecipe recipe;
        recipe.columns = 700;
        recipe.rows = 700;
        recipe.cells = Terrain(700, 700, -9999.0);
        recipe.noData = -9999.0;
        recipe.system = "EPSG:32633";
        recipe.options = {"TILED=YES", "COMPRESS=DEFLATE"};
        MakeRaster(tif_.string(), recipe);
        MakeAsciiGrid(asc_.string(), recipe);
    }

    ScratchFolder folder_;
    const fs::path tif_ = folder_ / "dem.tif";
    const fs::path asc_ = folder_ / "dem.asc";
    const fs::path outFolder_ = folder_ / "out";
};

struct Road {
    const char* name;
    bool asciiIn;
    const char* out;
    std::vector<std::string> more;
};

const Road kRoads[] = {
    {"GeoTIFF to GeoTIFF", false, "t.tif", {}},
    {"ESRI ASCII to GeoTIFF", true, "t.tif", {}},
    {"GeoTIFF to ESRI ASCII", false, "t.asc", {}},
    {"GeoTIFF to a stack of twelve months", false, "t.tif", {"--month", "1-12"}},
};

// Under each ceiling from too little to load GDAL to plenty: the right grid (the bytes of a
// run without a ceiling) or one line, never a signal, a hang or a band of unheld cells.
TEST_F(RasterRobustness, EveryRoadUnderAMemoryCeilingGivesTheRightGridOrOneLine) {
    if (kReservesAddressSpace) GTEST_SKIP() << "the sanitizer reserves more than any ceiling";
    MakeDems();
    fs::create_directory(outFolder_);
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const fs::path dem = road.asciiIn ? asc_ : tif_;
        const fs::path out = outFolder_ / road.out;
        const fs::path whole = folder_ / (std::string("whole_") + road.out);
        const RunResult reference = RunProgram(July(dem, whole, road.more));
        ASSERT_EQ(reference.exitCode, 0) << reference.Describe();
        const std::string expected = ReadFileOrThrow(whole);
        int written = 0;
        for (const rlim_t mib : {180, 200, 230, 260, 300, 400, 600, 1000}) {
            SCOPED_TRACE("ulimit -v " + std::to_string(mib * 1024));
            WriteFileOrThrow(out, kPrevious);
            const std::set<std::string> before = Entries(outFolder_);
            ChildSetup setup;
            setup.addressSpaceLimit = mib << 20;
            setup.deadline = std::chrono::seconds(60);
            const RunResult run = RunProgram(July(dem, out, road.more), setup);
            ASSERT_FALSE(run.timedOut) << run.Describe();
            ASSERT_EQ(run.signal, 0) << run.Describe();
            // Too little to map GDAL's libraries: the loader refuses to start the program.
            if (run.exitCode == 127) continue;
            if (run.exitCode == 0) {
                ++written;
                EXPECT_TRUE(ReadFileOrThrow(out) == expected) << "the grid written differs";
                for (const std::string& name : Entries(outFolder_)) {
                    EXPECT_EQ(name.find(".zorvale-"), std::string::npos) << name << " was left";
                }
            } else {
                ExpectOneLineAndNothingChanged(run, out, before);
            }
        }
        EXPECT_GT(written, 0);
    }
}

// An uncompressed tiled GeoTIFF of 4096 x 768 cells in tiles of 256 x 256: a band of rows is
// one row of 16 tiles, read at a time.
struct TiledDem {
    RasterRecipe recipe;
    std::vector<std::uint64_t> tileOffsets;  // in the order of the tiles, row by row
};

TiledDem MakeTiledDem(const fs::path& path) {
    TiledDem dem;
    dem.recipe.columns = 4096;
    dem.recipe.rows = 768;
    dem.recipe.cells = Terrain(4096, 768, -9999.0);
    dem.recipe.noData = -9999.0;
    dem.recipe.options = {"TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"};
    MakeRaster(path.string(), dem.recipe);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    GDALRasterBand* band = dataset->GetRasterBand(1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::string item = "BLOCK_OFFSET_" + std::to_string(x) + "_" + std::to_string(y);
            const char* offset = band->GetMetadataItem(item.c_str(), "TIFF");
            dem.tileOffsets.push_back(offset != nullptr ? std::stoull(offset) : 0);
        }
    }
    return dem;
}

// A GeoTIFF cut short inside its first, a middle or its last tile: the cells of that tile are
// not in the file, and the run says which rows it could not read.
TEST_F(RasterRobustness, ARasterCutShortAtAnyBlockIsRefusedWithTheRowsItLacks) {
    const fs::path whole = folder_ / "whole.tif";
    const TiledDem dem = MakeTiledDem(whole);
    const std::string bytes = ReadFileOrThrow(whole);
    struct Cut {
        const char* name;
        std::size_t tile;
        const char* rows;
    };
    for (const Cut& cut : {Cut{"first tile", 0, "1 to 256"}, Cut{"a middle tile", 24, "257 to 512"},
                           Cut{"last tile", 47, "513 to 768"}}) {
        SCOPED_TRACE(cut.name);
        const std::uint64_t offset = dem.tileOffsets.at(cut.tile);
        ASSERT_GT(offset, 0U);
        // The cut tile must be the first one missing: every tile before it lies before it.
        for (std::size_t t = 0; t < cut.tile; ++t) ASSERT_LT(dem.tileOffsets[t], offset);
        WriteFileOrThrow(tif_, bytes.substr(0, offset + 100));
        for (const char* out : {"t.tif", "t.asc"}) {
            SCOPED_TRACE(out);
            const fs::path target = folder_ / out;
            WriteFileOrThrow(target, kPrevious);
            const std::set<std::string> before = Entries(folder_.path());
            const RunResult run = RunProgram(July(tif_, target));
            ExpectOneLineAndNothingChanged(run, target, before);
            const std::string start = "zorvale-cli: " + tif_.string() +
                                      ": cannot read the cells of rows " + cut.rows + ": ";
            EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
            EXPECT_EQ(run.err.find("GDAL gave no reason"), std::string::npos) << run.err;
        }
    }
}

// A file-size limit met in the first, a middle or the last block of an uncompressed GeoTIFF
// says so in the words of the ESRI ASCII road.
TEST_F(RasterRobustness, AFileSizeLimitAtAnyBlockSaysSoAndKeepsTheOldGrid) {
    MakeTiledDem(tif_);
    const fs::path out = folder_ / "t.tif";
    const std::uint64_t size = 4096ULL * 768 * 4;
    for (const rlim_t limit : {rlim_t{64 * 1024}, rlim_t{size / 2}, rlim_t{size - 64 * 1024}}) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        WriteFileOrThrow(out, kPrevious);
        const std::set<std::string> before = Entries(folder_.path());
        ChildSetup setup;
        setup.fileSizeLimit = limit;
        const RunResult run = RunProgram(July(tif_, out, {"--co", "COMPRESS=NONE"}), setup);
        ExpectOneLineAndNothingChanged(run, out, before);
        EXPECT_EQ(run.err, "zorvale-cli: " + out.string() +
                               ": cannot write: " + std::strerror(EFBIG) + "\n");
    }
}

// GDAL reads on past GeoTIFF keys it finds corrupt as if the grid had no place on the globe;
// the run refuses the grid in GDAL's words instead.
TEST_F(RasterRobustness, CorruptGeoTiffTagsAreRefusedInGdalsWords) {
    RasterRecipe recipe;
    recipe.columns = 4;
    recipe.rows = 2;
    recipe.cells = {900, 1200, 1500, 1501, 4600, -9999, 1000, 0};
    recipe.system = "EPSG:32633";
    MakeRaster(tif_.string(), recipe);
    std::string bytes = ReadFileOrThrow(tif_);
    // The GeoKeyDirectory: version 1, revision 1.0, then its keys; the first key's count of 0
    // makes the directory corrupt.
    const std::string directory("\x01\x00\x01\x00\x00\x00", 6);
    const std::size_t at = bytes.find(directory);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12] = '\0';
    bytes[at + 13] = '\0';
    WriteFileOrThrow(tif_, bytes);
    const fs::path out = folder_ / "t.tif";
    WriteFileOrThrow(out, kPrevious);
    const std::set<std::string> before = Entries(folder_.path());
    const RunResult run = RunProgram(July(tif_, out));
    ExpectOneLineAndNothingChanged(run, out, before);
    EXPECT_EQ(run.err, "zorvale-cli: " + tif_.string() +
                           ": cannot read the elevation grid: GeoTIFF tags apparently corrupt, "
                           "they are being ignored.\n");
}

// An interrupt 50 ms and 500 ms into a run on each road, counted from when the program takes it: it
// ends by itself with the signal's status and nothing written, or had already written the whole
// grid; never the signal's default action, never a temporary file left.
TEST_F(RasterRobustness, AnInterruptStopsEveryRoadCleanly) {
    RasterRecipe recipe;
    recipe.columns = 3000;
    recipe.rows = 3000;
    recipe.cells = Terrain(3000, 3000, -9999.0);
    recipe.noData = -9999.0;
    recipe.options = {"TILED=YES", "COMPRESS=DEFLATE"};
    MakeRaster(tif_.string(), recipe);
    MakeAsciiGrid(asc_.string(), recipe);
    fs::create_directory(outFolder_);
    for (const Road& road : kRoads) {
        for (const int delay : {50, 500}) {
            for (const int signal : {SIGTERM, SIGINT}) {
                SCOPED_TRACE(std::string(road.name) + ", " + strsignal(signal) + " after " +
                             std::to_string(delay) + " ms");
                const fs::path out = outFolder_ / road.out;
                WriteFileOrThrow(out, kPrevious);
                const std::set<std::string> before = Entries(outFolder_);
                const pid_t child = StartProgram(July(road.asciiIn ? asc_ : tif_, out, road.more));
                // From the moment the program takes the signal: a slow start (a sanitizer's
                // runtime, a loaded machine) would otherwise take the test's delay.
                const bool takes = WaitUntilTaking(child, signal, std::chrono::seconds(30));
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                kill(child, signal);
                const int status = WaitForChild(child);
                ASSERT_TRUE(takes) << "the program never took the signal";
                ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
                EXPECT_EQ(Entries(outFolder_), before) << "a temporary file was left";
                if (WEXITSTATUS(status) == 0) continue;  // it was done before the signal came
                EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
                EXPECT_EQ(ReadFileOrThrow(out), kPrevious);
            }
        }
    }
}

}  // namespace
