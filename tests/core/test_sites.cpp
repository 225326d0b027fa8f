// Temperatures at sites: the sites file and its mistakes, the cell a point falls in (edges
// included), and the table a run writes, each temperature the text of its cell in the grid
// the same run writes for that month.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/sites/site_cells.h"
#include "calc/sites/sites_file.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "tests/support/pass_requests.h"

namespace zorvale {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

// A label for messages only: these parser tests hand over the text itself, and the errors expected
// below begin with this name.
constexpr const char* kName = "sites.csv";

// The text must fail to parse. If it is accepted, the expectation here fails, and so does the
// caller's comparison with the message, unless error happens to hold it.
std::string ErrorOf(std::string_view text) {
    std::string error;
    EXPECT_FALSE(ParseSitesFile(text, kName, error).has_value()) << text;
    return error;
}

TEST(ParseSitesFile, FindsXAndYAnywhereInAnyCaseAndKeepsEveryField) {
    std::string error;
    const auto table = ParseSitesFile(
        "\xEF\xBB\xBF# field plots\nplot, Y ,note,X\n\n"
        "p1, 4600010.5 ,\"wet, north\",500015\np2,-1e3,,+7\n",
        kName, error);
    ASSERT_TRUE(table.has_value()) << error;
    EXPECT_EQ(table->header, (std::vector<std::string>{"plot", "Y", "note", "X"}));
    // Column indexes in the table count from 0, whereas the columns named in error messages count
    // from 1.
    EXPECT_EQ(table->xColumn, 3U);
    EXPECT_EQ(table->yColumn, 1U);
    ASSERT_EQ(table->sites.size(), 2U);
    EXPECT_EQ(table->sites[0].fields,
              (std::vector<std::string>{"p1", "4600010.5", "wet, north", "500015"}));
    EXPECT_EQ(table->sites[0].x, 500015.0);
    EXPECT_EQ(table->sites[0].y, 4600010.5);
    EXPECT_EQ(table->sites[0].line, 4U);
    EXPECT_EQ(table->sites[1].x, 7.0);
    EXPECT_EQ(table->sites[1].y, -1000.0);
}

TEST(ParseSitesFile, EveryMistakeIsOneLineNamingTheFileLineAndColumn) {
    // Lines and columns count from 1, and comment lines are counted too. A row that is too long is
    // reported at its first surplus field, with a hint about the decimal separator, because 3,5
    // may be one number split in two; a row that is too short is reported at the first field it
    // lacks. Values such as nan and 1e999, which overflows a double, are refused as not being
    // numbers.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "sites.csv: holds no header row (a row naming the x and y columns)"},
        {"# only a comment\n", "sites.csv: holds no header row (a row naming the x and y columns)"},
        {"id,x,lat\n1,2,3\n",
         "sites.csv: line 1: the header row names no y column (its columns: "
         "id, x, lat)"},
        {"id,,y\n",
         "sites.csv: line 1: the header row names no x column (its columns: id, "
         "(blank), y)"},
        {"x,y,X\n", "sites.csv: line 1, column 3: a second column named x (the first is column 1)"},
        {"x,y\n1,2\n3,4.5.6\n",
         "sites.csv: line 3, column 2: the y coordinate must be a number, "
         "found '4.5.6'"},
        {"id,x,y\na,1,2\nb,,2\n", "sites.csv: line 3, column 2: the x coordinate is missing"},
        {"x,y\n1,nan\n",
         "sites.csv: line 2, column 2: the y coordinate must be a number, found "
         "'nan'"},
        {"x,y\n1e999,1\n",
         "sites.csv: line 2, column 1: the x coordinate must be a number, found "
         "'1e999'"},
        {"x,y\n3,5,2\n",
         "sites.csv: line 2, column 3: the row has 3 fields, the header 2 (the "
         "decimal separator is a period)"},
        {"id,x,y\n7,3\n", "sites.csv: line 2, column 3: the row has 2 fields, the header 3"},
        {"x,y\n\"1,2\n", "sites.csv: line 2, column 1: a quote is not closed"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(ErrorOf(text), message) << text;
}

// The grid of the small tables below: 4 columns from x 100 to 140, 3 rows from y 230 down to
// 200, cells of 10.
constexpr std::array<double, 6> kNorthUp{100.0, 10.0, 0.0, 230.0, 0.0, -10.0};

TEST(CellOfPoint, WestAndNorthEdgesAreInsideEastAndSouthEdgesOutsideLimitsGoEastAndSouth) {
    // rowColumn holds the expected row and column counted from 0, or nothing for a point outside
    // the grid.
    struct Case {
        double x, y;
        std::optional<std::pair<int, int>> rowColumn;
    };
    // The column is (x - 100) / 10 and the row (230 - y) / 10, both rounded down. For 139.999,
    // 200.001 these are 3.9999 and 2.9999, so row 2, column 3; for x = 140 the quotient is 4, one
    // past the last column. At 1e300 the quotient fits no integer type, so the point has to be
    // refused before any conversion.
    const Case cases[] = {
        {105, 225, {{0, 0}}},         {135, 205, {{2, 3}}},         {100, 230, {{0, 0}}},
        {139.999, 200.001, {{2, 3}}}, {140, 215, std::nullopt},     {115, 200, std::nullopt},
        {99.999, 215, std::nullopt},  {115, 230.001, std::nullopt}, {110, 215, {{1, 1}}},
        {115, 220, {{1, 1}}},  // a limit belongs to the east or south cell
        {120, 210, {{2, 2}}},         {1e300, 215, std::nullopt},   {-1e300, -1e300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        const auto cell = CellOfPoint(kNorthUp, 4, 3, c.x, c.y);
        // Stops the test if just one of the two is empty, so after the check below both optionals
        // hold a value and may be dereferenced.
        ASSERT_EQ(cell.has_value(), c.rowColumn.has_value());
        if (!cell) continue;
        EXPECT_EQ(cell->row, static_cast<std::uint64_t>(c.rowColumn->first));
        EXPECT_EQ(cell->column, static_cast<std::uint64_t>(c.rowColumn->second));
    }
}

TEST(CellOfPoint, APointOnALimitAsTypedGoesByTheLimitNotByTheRoundingOfTheDivision) {
    // 0.1 + 0.01 is 0.11, but (0.11 - 0.1) / 0.01 is a little below 1.
    const std::array<double, 6> fine{0.1, 0.01, 0.0, 1.0, 0.0, -0.01};
    // Rounding the quotient down would give column 0, one cell too far west. The y of 0.995 lies
    // mid-row, (1 - 0.995) / 0.01 = 0.5, so the column alone is put to the test.
    const auto cell = CellOfPoint(fine, 100, 100, 0.11, 0.995);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->column, 1U);
    EXPECT_EQ(cell->row, 0U);
}

TEST(CellOfPoint, PointsThatMissedAGridLookLikeDegreesOnlyWhereTheGridIsNotInThem) {
    const std::array<double, 6> utm{500000, 30, 0, 4600020, 0, -30};
    const std::array<double, 6> degrees{-94.2, 0.0083, 0, 21.9, 0, -0.0083};
    const std::array<double, 6> metresNearZero{0, 1, 0, 50, 0, -1};  // 100 x 50 m, all below 360
    // The answer is true when there is at least one point, all points lie within 180 east or west
    // and 90 north or south, limits included, and the grid itself reaches beyond that range. One
    // point outside the range is enough for false, as is a grid whose own coordinates could be
    // degrees.
    const struct {
        const char* what;
        std::array<double, 6> grid;
        std::vector<std::array<double, 2>> points;
        bool degreesOff;
    } cases[] = {
        {"longitude and latitude off a UTM grid", utm, {{15.0, 41.5}, {-179.9, -89.9}}, true},
        {"the limits themselves", utm, {{180.0, 90.0}, {-180.0, -90.0}}, true},
        {"one beyond 180 east", utm, {{15.0, 41.5}, {180.5, 41.5}}, false},
        {"one beyond 90 north", utm, {{15.0, 90.5}}, false},
        {"metres off a UTM grid", utm, {{499000, 4600000}}, false},
        {"degrees off a grid in degrees", degrees, {{15.0, 41.5}}, false},
        {"a small grid in metres, all of it within the range of degrees",
         metresNearZero,
         {{150.0, 20.0}},
         false},
        {"no point", utm, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DegreesOffAGridNotInDegrees(c.grid, 4, 6, c.points), c.degreesOff) << c.what;
    }
}

TEST(CellOfPoint, SouthUpAndRotatedGridsAreReadThroughTheirTransform) {
    // The fifth step is positive here, y = 200 + 10 * row, so row 0 lies in the south. The edge
    // rule follows the rows, not the compass: y = 200 is inside, and y = 230 would be row 3 of a
    // grid whose last row is 2.
    const std::array<double, 6> southUp{100.0, 10.0, 0.0, 200.0, 0.0, 10.0};
    auto cell = CellOfPoint(southUp, 4, 3, 105, 200);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->row, 0U);
    EXPECT_FALSE(CellOfPoint(southUp, 4, 3, 105, 230).has_value());
    // Turned by a quarter: columns run north, rows run east.
    const std::array<double, 6> turned{0.0, 0.0, 10.0, 0.0, 10.0, 0.0};
    // With this transform x = 10 * row and y = 10 * column. The point 25, 35 gives 2.5 and 3.5, so
    // row 2, column 3; swapped to 35, 25 it would need row 3, which a grid of 3 rows does not
    // have.
    cell = CellOfPoint(turned, 4, 3, 25, 35);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->row, 2U);
    EXPECT_EQ(cell->column, 3U);
    EXPECT_FALSE(CellOfPoint(turned, 4, 3, 35, 25).has_value());
}

// A run of sites between files, as a front end asks for it.
PassRequest SitesRequest(const std::string& dem, const std::string& sites, const std::string& out,
                         const std::vector<float>& months, unsigned threads = 0) {
    PassRequest request;
    request.elevations = dem;
    request.anchorElevation = 1200.0F;
    request.months = months;
    // Each month gets the same 15 degrees, so the two vectors have equal lengths whatever months
    // are asked.
    request.anchorTemperatures.assign(months.size(), 15.0);
    // A run of sites has one output, the table, however many months it covers; the months become
    // its columns.
    request.outputs = {out};
    request.sitesFile = sites;
    request.options.threads = threads;
    return request;
}

class SitesPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The grid has the geometry of kNorthUp: x from 100 to 140 and y from 230 down to 200. Its
        // second row holds the no-data cell, and 1234.50 has a closing zero that must survive into
        // the table.
        WriteFile(dem_,
                  "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                  "NODATA_value -9999\n"
                  "900 1200 1500 1501\n4600 -9999 1000 1234.50\n2000 2500 3000 3500\n");
    }
    // Comes first among the members because the three paths below are built from it during
    // initialisation.
    ScratchFolder folder_;
    std::string dem_ = folder_.File("dem.asc");
    std::string sites_ = folder_.File("sites.csv");
    std::string out_ = folder_.File("t.csv");
};

TEST_F(SitesPassTest, TheTableCarriesTheSitesColumnsAndSaysWhyASiteHasNoTemperature) {
    // Site 8 starts with a bare # and is skipped as a comment, while the quoted #9 is data. Sites
    // 4 and 6 lie exactly on the east and south edges, site 5 on the north-west corner.
    WriteFile(sites_,
              "id,x,y,name\n"
              "1,105,225,\"Lower, west\"\n"
              "2, 135 ,205,\"say \"\"hi\"\"\"\n"
              "3,115,215,on no data\n"
              "4,140,215,east edge\n"
              "5,100,230,north-west corner\n"
              "6,105,200,south edge\n"
              "7,109,221,\" the first cell again\"\n"
              "#8,115,205,a comment line\n"
              "\"#9\",138,215,the fraction\n");
    const PassOutcome outcome = GridPass(SitesRequest(dem_, sites_, out_, {1, 7}));
    ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
    // Rows and columns count from 1 in the table, so 135, 205 is given as 3,4. A no-data site
    // keeps its row, column and elevation and loses the temperatures; a site outside loses all of
    // them. The #9 is quoted again, since without quotes its row would read back as a comment.
    EXPECT_EQ(ReadFile(out_).value_or(""),
              "id,x,y,name,row,column,elevation,jan,jul,note\n"
              "1,105,225,\"Lower, west\",1,1,900,15,15,\n"
              "2,135,205,\"say \"\"hi\"\"\",3,4,3500,.74,-4.78,\n"
              "3,115,215,on no data,2,2,-9999,,,no-data cell\n"
              "4,140,215,east edge,,,,,,outside the grid\n"
              "5,100,230,north-west corner,1,1,900,15,15,\n"
              "6,105,200,south edge,,,,,,outside the grid\n"
              "7,109,221,\" the first cell again\",1,1,900,15,15,\n"
              "\"#9\",138,215,the fraction,2,4,1234.50,14.93,14.47,\n");
    // Nine lines follow the header and one is a comment, which leaves 8 sites.
    EXPECT_EQ(outcome.sites.sites, 8U);
    EXPECT_EQ(outcome.sites.outside, 2U);
    EXPECT_EQ(outcome.sites.noData, 1U);
    // The exact list of names also shows that the run leaves no temporary file behind.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "sites.csv", "t.csv"}));
}

TEST_F(SitesPassTest, AMistakeInTheSitesFileIsFoundBeforeTheGridAndLeavesTheOutputAsItWas) {
    // An existing output makes the difference between not written and emptied or removed visible.
    WriteFile(out_, "an earlier table\n");
    WriteFile(sites_, "id,x,y\n1,105,225\n2,105,2o5\n");
    // The grid does not even exist: the sites file is read first.
    const PassOutcome outcome = GridPass(SitesRequest(folder_.File("none.asc"), sites_, out_, {7}));
    EXPECT_EQ(outcome.status, PassStatus::Refused);
    EXPECT_EQ(outcome.message,
              sites_ + ": line 3, column 3: the y coordinate must be a number, found '2o5'");
    EXPECT_EQ(ReadFile(out_).value_or(""), "an earlier table\n");
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "sites.csv", "t.csv"}));

    const PassOutcome missing = GridPass(SitesRequest(dem_, folder_.File("no.csv"), out_, {7}));
    EXPECT_EQ(missing.status, PassStatus::Refused);
    // rfind with position 0 tests for a prefix. The rest of the message is left open, as the
    // reason for the failure is not compared here.
    EXPECT_EQ(missing.message.rfind(folder_.File("no.csv") + ": cannot open: ", 0), 0U)
        << missing.message;
}

TEST_F(SitesPassTest, AFailedReadingOfTheGridLeavesTheOutputAsItWas) {
    WriteFile(out_, "an earlier table\n");
    WriteFile(sites_, "x,y\n105,225\n");
    // The only site falls in the first cell, 900, which is read without trouble. The bad 12a4
    // comes later in the file and must still fail the whole run, so no table may replace the old
    // one before the grid has been read that far.
    WriteFile(dem_,
              "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
              "NODATA_value -9999\n900 1200 1500 1501\n4600 12a4\n");
    const PassOutcome outcome = GridPass(SitesRequest(dem_, sites_, out_, {7}));
    EXPECT_EQ(outcome.status, PassStatus::InputError);
    EXPECT_NE(outcome.message.find("'12a4' is not a number"), std::string::npos) << outcome.message;
    EXPECT_EQ(ReadFile(out_).value_or(""), "an earlier table\n");
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "sites.csv", "t.csv"}));
}

TEST_F(SitesPassTest, TheTableIsNeverWrittenOverAFileTheRunReads) {
    WriteFile(sites_, "x,y\n105,225\n");
    // The run reads two files, and each in turn is named as its output. The contents are taken
    // before the run, because the status alone would not show that the file was left intact.
    for (const std::string& target : {sites_, dem_}) {
        const std::string before = ReadFile(target).value_or("");
        const PassOutcome outcome = GridPass(SitesRequest(dem_, sites_, target, {7}));
        EXPECT_EQ(outcome.status, PassStatus::SameFile) << target;
        EXPECT_EQ(ReadFile(target).value_or(""), before);
    }
}

TEST_F(SitesPassTest, SitesWhosePrjNamesAnotherSystemThanTheGridsAreRefused) {
    WriteFile(sites_, "x,y\n105,225\n");
    // Each .prj file belongs to the data file of the same base name: dem.prj to dem.asc, sites.prj
    // to sites.csv.
    WriteFile(folder_ / "dem.prj", "PROJCS[\"grid's own\"]");
    WriteFile(folder_ / "sites.prj", "GEOGCS[\"another\"]");
    const PassOutcome refused = GridPass(SitesRequest(dem_, sites_, out_, {7}));
    EXPECT_EQ(refused.status, PassStatus::Refused);
    EXPECT_EQ(refused.message, sites_ + ": the sites are in another coordinate system (" +
                                   folder_.File("sites.prj") + ") than " + dem_ +
                                   "; name theirs (--points-crs) to have them converted");
    EXPECT_FALSE(fs::exists(out_));

    // The same text in both files is accepted without naming a system for the sites.
    WriteFile(folder_ / "sites.prj", "PROJCS[\"grid's own\"]");
    EXPECT_EQ(GridPass(SitesRequest(dem_, sites_, out_, {7})).status, PassStatus::Written);

    // A grid without a coordinate system takes the sites as they stand, and says so.
    fs::remove(folder_ / "dem.prj");
    // Here sites.prj still exists and dem.prj does not. The missing system is a warning and not a
    // refusal, because no conversion was asked for.
    const PassOutcome unknown = GridPass(SitesRequest(dem_, sites_, out_, {7}));
    EXPECT_EQ(unknown.status, PassStatus::Written) << unknown.message;
    EXPECT_EQ(unknown.warnings,
              (std::vector<std::string>{dem_ + " has no coordinate system, so the sites of " +
                                        sites_ + " are taken as they stand, not in that of " +
                                        folder_.File("sites.prj")}));
}

TEST_F(SitesPassTest, ConvertingTheSitesOfAGridWithoutACoordinateSystemIsRefused) {
    WriteFile(sites_, "x,y\n105,225\n");
    PassRequest request = SitesRequest(dem_, sites_, out_, {7});
    // Asking for a conversion turns the missing system of the grid into an error: there is no
    // dem.prj in this test, so there is nothing to convert into.
    request.sitesCrs = "EPSG:4326";
    const PassOutcome outcome = GridPass(request);
    EXPECT_EQ(outcome.status, PassStatus::Refused);
    EXPECT_EQ(outcome.message, dem_ + ": has no coordinate system to convert the sites of " +
                                   sites_ + " into from EPSG:4326");
    EXPECT_FALSE(fs::exists(out_));
}

// Splits a line of the table, which here holds no quotes.
std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        // For the last field comma is npos, and substr cuts the oversized count at the end of the
        // line. A closing comma yields a final empty field, so a blank note is still counted.
        const std::size_t comma = line.find(',', start);
        fields.emplace_back(line.substr(start, comma - start));
        if (comma == line.npos) return fields;
        start = comma + 1;
    }
}

// Expects text whose last line is closed by end as well, so that each search finds a mark to step
// over. With a line feed as the mark, "a\nb\n" gives a and b, with no empty line after them.
std::vector<std::string> Lines(const std::string& text, std::string_view end) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

// Removes blanks only, not tabs or line ends. The text needs at least one other character: for a
// blank one first is npos and substr throws std::out_of_range.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A grid of many blocks whose cells are written in many forms, thousands of sites on it (some
// sharing a cell, some on cell limits, some outside), and twelve months: every site's row,
// column, elevation and temperatures are those of its cell in the twelve grids of the same
// run, read on one thread and on several.
TEST(SitesOfALargeGrid, EveryTemperatureIsThatOfItsCellInTheGridOfTheSameRun) {
    // The header text below repeats these figures, so the two must be changed together. The north
    // edge is 4000000 + 700 * 25 = 4017500.
    constexpr std::uint64_t kCols = 900;
    constexpr std::uint64_t kRows = 700;
    constexpr double kWest = 500000;
    constexpr double kNorth = 4000000 + kRows * 25.0;
    ScratchFolder folder;
    std::mt19937 random(20270305);
    const auto below = [&](std::uint32_t n) { return random() % n; };
    // The text of each cell in row-major order, kept because the table must repeat it character
    // for character and not as a reformatted number.
    std::vector<std::string> cellText;
    std::string grid =
        "ncols 900\r\nnrows 700\r\nxllcorner 500000\r\nyllcorner 4000000\r\n"
        "cellsize 25\r\nNODATA_value -32768\r\n";
    // Line ends fall at random and not at the ends of rows, so a reader has to count cells instead
    // of lines.
    const char* const separators[] = {" ", "\t", ",", "\r\n", "\n"};
    for (std::uint64_t cell = 0; cell < kCols * kRows; ++cell) {
        // About 3 cells in 100 are no-data. The -9999 of the next 2 is an ordinary elevation here,
        // as the header names -32768. The last form, such as 4321.125E-1, is 432.1125 in exponent
        // notation.
        const std::uint32_t kind = below(100);
        std::string text =
            kind < 3    ? "-32768"
            : kind < 5  ? "-9999"
            : kind < 70 ? std::to_string(1000 + below(3501)) + "." + std::to_string(below(10))
            : kind < 90 ? std::to_string(below(1001))
                        : std::to_string(below(9000)) + ".125E-1";
        grid += text;
        grid += separators[below(5)];
        cellText.push_back(std::move(text));
    }
    const std::string dem = folder.File("dem.asc");
    WriteFile(dem, grid);

    struct Expected {
        std::optional<std::uint64_t> cell;
    };
    std::vector<Expected> expected;
    std::string sites = "id,x,y,plot\n";
    const double offsets[] = {0.0, 12.5, 24.99};  // the west or north limit belongs to the cell
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t row = below(kRows);
        const std::uint64_t column = i % 10 == 0 ? 17 : below(kCols);  // 17: a shared column
        // An offset of 0 puts the point on the west limit of its cell, and likewise on the north
        // limit for y; 24.99 stays just inside the 25 of the cell size.
        const double x = kWest + static_cast<double>(column) * 25 + offsets[below(3)];
        const double y = kNorth - static_cast<double>(row) * 25 - offsets[below(3)];
        sites += std::to_string(i) + "," + std::to_string(x) + "," + std::to_string(y) + ",p" +
                 std::to_string(i % 7) + "\n";
        expected.push_back({row * kCols + column});
    }
    // One point exactly on the east edge, one exactly on the south edge and one half a unit west
    // of the grid: all three are outside.
    for (const auto& [x, y] :
         {std::pair{kWest + kCols * 25.0, kNorth - 10},
          std::pair{kWest + 10, kNorth - kRows * 25.0}, std::pair{kWest - 0.5, kNorth - 10}}) {
        sites += "out," + std::to_string(x) + "," + std::to_string(y) + ",edge\n";
        expected.push_back({std::nullopt});
    }
    WriteFile(folder / "sites.csv", sites);

    // The twelve grids of the same station.
    MonthsSettings months;
    // Temperature and elevation must equal those in SitesRequest, 15 and 1200, or the table and
    // the grids would describe different stations.
    months.InputPath = dem;
    months.AnchorTemperature = 15.0;
    months.AnchorElevation = 1200.0F;
    std::vector<float> all;
    for (int m = 1; m <= 12; ++m) {
        all.push_back(static_cast<float>(m));
        months.months.push_back({static_cast<float>(m), folder.File("t" + std::to_string(m))});
    }
    ASSERT_EQ(GridPassMonths(months).status, PassStatus::Written);
    // Each grid has 6 header lines and then one cell per line, so the value of a cell is at index
    // 6 + cell.
    std::vector<std::vector<std::string>> gridLines;
    for (int m = 1; m <= 12; ++m) {
        gridLines.push_back(Lines(ReadFile(folder / ("t" + std::to_string(m))).value(), "\r\n"));
    }

    for (const unsigned threads : {1U, 8U}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const PassOutcome outcome = GridPass(
            SitesRequest(dem, folder.File("sites.csv"), folder.File("t.csv"), all, threads));
        ASSERT_EQ(outcome.status, PassStatus::Written) << outcome.message;
        const std::vector<std::string> table = Lines(ReadFile(folder / "t.csv").value(), "\n");
        ASSERT_EQ(table.size(), expected.size() + 1);
        EXPECT_EQ(table[0],
                  "id,x,y,plot,row,column,elevation,jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,"
                  "dec,note");
        const std::vector<std::string> siteLines = Lines(sites, "\n");
        std::size_t noData = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::vector<std::string> fields = Fields(table[i + 1]);
            // Four columns of the sites file, then row, column and elevation, twelve months and
            // the note: 4 + 3 + 12 + 1 = 20.
            ASSERT_EQ(fields.size(), 20U) << table[i + 1];
            const std::vector<std::string> site = Fields(siteLines[i + 1]);
            ASSERT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 4), site);
            if (!expected[i].cell) {
                // Fifteen empty fields, for row, column, elevation and the months, stand before
                // the note.
                EXPECT_EQ(table[i + 1], siteLines[i + 1] + ",,,,,,,,,,,,,,,,outside the grid");
                continue;
            }
            const std::uint64_t cell = *expected[i].cell;
            // Turns the row-major index back into the table's count from 1: cell 1817 is 2 * 900 +
            // 17, so row 3, column 18.
            ASSERT_EQ(fields[4], std::to_string(cell / kCols + 1)) << table[i + 1];
            ASSERT_EQ(fields[5], std::to_string(cell % kCols + 1)) << table[i + 1];
            ASSERT_EQ(fields[6], cellText[cell]);
            // January's grid decides for all months. Where it holds the no-data value, the table
            // must show an empty field in each month instead of -32768.
            const bool isNoData = Trimmed(gridLines[0][6 + cell]) == "-32768";
            noData += isNoData;
            for (std::size_t m = 0; m < 12; ++m) {
                ASSERT_EQ(fields[7 + m], isNoData ? "" : Trimmed(gridLines[m][6 + cell]))
                    << "month " << m + 1 << ", site " << i;
            }
            EXPECT_EQ(fields[19], isNoData ? "no-data cell" : "");
        }
        // Guards the test itself: if no site had met a no-data cell, the checks for one would have
        // passed without running.
        EXPECT_GT(noData, 0U);
        EXPECT_EQ(outcome.sites.noData, noData);
        EXPECT_EQ(outcome.sites.outside, 3U);
    }
}

}  // namespace
}  // namespace zorvale
