// zorvale-cli's methods of several stations (--method, --neighbours, --error-out) as a user
// meets them: a field the fitted methods can follow is reproduced at every cell, on projected
// and geographic grids; auto takes the method of the lowest leave-one-out error and says so;
// every cell's standard error is written beside its temperature; the cross-validation's
// error_estimate is inverse distance's stated error model; no output holds NaN or infinity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runs.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace {

using namespace zorvale::test_support;

// A grid of 100 m cells, 40 x 30, its south-west corner at (600000, 5000000), or on a
// geographic grid of 0.005 degrees at (8, 46): a valley and a ridge, a no-data cell now and then.
struct Grid {
    bool geographic = false;
    std::size_t ncols = 40;
    std::size_t nrows = 30;
    double x0() const { return geographic ? 8.0 : 600000.0; }
    double y0() const { return geographic ? 46.0 : 5000000.0; }
    double cell() const { return geographic ? 0.005 : 100.0; }
    double Elevation(std::size_t row, std::size_t column) const {
        return std::round(400.0 + 2200.0 * std::exp(-std::pow((column - 24.0) / 6.0, 2.0)) +
                          9.0 * static_cast<double>(row));
    }
    bool NoData(std::size_t row, std::size_t column) const {
        return (row * ncols + column) % 71 == 3;
    }
    // The centre of a cell.
    double X(std::size_t column) const {
        return x0() + (static_cast<double>(column) + 0.5) * cell();
    }
    double Y(std::size_t row) const {
        return y0() + (static_cast<double>(nrows - row) - 0.5) * cell();
    }
    std::string Text() const {
        std::ostringstream text;
        text.precision(12);
        text << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << x0() << "\nyllcorner "
             << y0() << "\ncellsize " << cell() << "\nNODATA_value -9999\n";
        for (std::size_t r = 0; r < nrows; ++r) {
            for (std::size_t c = 0; c < ncols; ++c) {
                text << (NoData(r, c) ? -9999.0 : Elevation(r, c)) << (c + 1 == ncols ? '\n' : ' ');
            }
        }
        return text.str();
    }
};

const char* const kWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
    "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The truth of July: a lapse rate of 0.55 per 100 m and, on a projected grid, a gradient of
// 1.2 degrees per 10 km eastwards and 0.8 southwards. On the plane of a geographic grid a
// gradient in degrees is not a plane, so there the truth is elevation alone.
double Truth(const Grid& grid, double x, double y, double elevation) {
    double t = 24.0 - 0.0055 * elevation;
    if (!grid.geographic) t += 1.2e-4 * (x - 600000.0) - 0.8e-4 * (y - 5000000.0);
    return t;
}

// 36 stations over the grid, at cell centres a few cells apart (and so at the cells'
// elevations), each with the truth at its place.
std::string StationsOf(const Grid& grid) {
    std::string text = "name,x,y,elevation,jul\n";
    int n = 0;
    for (std::size_t r = 2; r < grid.nrows; r += 5) {
        for (std::size_t c = 1 + (r % 3); c < grid.ncols; c += 7) {
            if (grid.NoData(r, c)) continue;
            char line[160];
            const double e = grid.Elevation(r, c);
            std::snprintf(line, sizeof line, "S%d,%.10g,%.10g,%g,%.4f\n", n++, grid.X(c), grid.Y(r),
                          e, Truth(grid, grid.X(c), grid.Y(r), e));
            text += line;
        }
    }
    return text;
}

// The cells of an ESRI ASCII grid written, as numbers, no-data as -9999.
std::vector<double> Cells(const std::string& grid) {
    std::istringstream in(grid);
    std::string word;
    for (int i = 0; i < 12; ++i) in >> word;
    std::vector<double> cells;
    while (in >> word) cells.push_back(std::stod(word));
    return cells;
}

std::string HeaderOf(const std::string& grid) {
    std::size_t at = 0;
    for (int line = 0; line < 6; ++line) at = grid.find('\n', at) + 1;
    return grid.substr(0, at);
}

class MethodsTest : public ::testing::Test {
  protected:
    void Use(const Grid& grid) {
        grid_ = grid;
        WriteFile(dem_, grid.Text());
        if (grid.geographic) WriteFile(folder_.File("dem.prj"), kWgs84);
        WriteFile(stations_, StationsOf(grid));
    }
    RunResult Run(std::vector<std::string> more) const {
        std::vector<std::string> args = {"--dem", dem_, "--stations", stations_, "--month", "jul"};
        args.insert(args.end(), more.begin(), more.end());
        return Cli(args);
    }
    // The largest difference between the grid written and the truth, over the data cells.
    double WorstError(const std::string& path) const {
        const std::vector<double> cells = Cells(ReadFile(path).value_or(""));
        EXPECT_EQ(cells.size(), grid_.ncols * grid_.nrows);
        double worst = 0.0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::size_t r = i / grid_.ncols;
            const std::size_t c = i % grid_.ncols;
            if (grid_.NoData(r, c)) {
                EXPECT_EQ(cells[i], -9999.0) << i;
                continue;
            }
            const double truth = Truth(grid_, grid_.X(c), grid_.Y(r), grid_.Elevation(r, c));
            worst = std::max(worst, std::fabs(cells[i] - truth));
        }
        return worst;
    }

    ScratchFolder folder_;
    Grid grid_;
    std::string dem_ = folder_.File("dem.asc");
    std::string stations_ = folder_.File("stations.csv");
    std::string out_ = folder_.File("t.asc");
};

TEST_F(MethodsTest, TheFittedMethodsFollowAFieldOfElevationAndPosition) {
    for (const bool geographic : {false, true}) {
        Grid grid;
        grid.geographic = geographic;
        Use(grid);
        for (const char* method : {"local", "spline", "kriging"}) {
            for (const char* threads : {"1", "3"}) {
                SCOPED_TRACE(std::string(method) + (geographic ? ", geographic" : ", projected") +
                             ", --threads " + threads);
                const RunResult run =
                    Run({"--method", method, "--out", out_, "--threads", threads, "--quiet"});
                ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
                // Two decimals of rounding, and the fit's own.
                EXPECT_LT(WorstError(out_), 0.011);
            }
        }
        // So does a run that names no method.
        const RunResult byDefault = Run({"--out", out_, "--quiet"});
        ASSERT_EQ(byDefault.ShellStatus(), 0) << byDefault.Describe();
        EXPECT_LT(WorstError(out_), 0.011);
        // Inverse distance with the built-in table cannot: its rates are not the field's.
        const RunResult idw =
            Run({"--method", "idw", "--model", "banded", "--out", out_, "--quiet"});
        ASSERT_EQ(idw.ShellStatus(), 0) << idw.Describe();
        EXPECT_GT(WorstError(out_), 0.5);
    }
}

TEST_F(MethodsTest, AutoTakesEachMonthsMethodOfTheLowestErrorAndSaysWhich) {
    Use(Grid{});
    const RunResult run = Run({"--method", "auto", "--out", out_});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    const std::size_t line = run.err.find("zorvale-cli: --method auto: ");
    ASSERT_NE(line, std::string::npos) << run.err;
    const std::string said = run.err.substr(line, run.err.find('\n', line) - line);
    for (const char* each : {"(idw ", ", local ", ", spline ", ", kriging "}) {
        EXPECT_NE(said.find(each), std::string::npos) << said;
    }
    // The field is a plane in elevation and position: a fitted method wins, not inverse
    // distance, and the grid is that method's, byte for byte.
    const std::string chosen = said.substr(28, said.find(',') - 28);
    ASSERT_TRUE(chosen == "local" || chosen == "spline" || chosen == "kriging") << said;
    const std::string alone = folder_.File("alone.asc");
    ASSERT_EQ(Run({"--method", chosen, "--out", alone, "--quiet"}).ShellStatus(), 0);
    EXPECT_EQ(ReadFile(out_), ReadFile(alone));
}

TEST_F(MethodsTest, EveryCellsStandardErrorIsWrittenBesideItsTemperature) {
    Use(Grid{});
    // A field with noise that the fit cannot follow, so that the errors are not all 0.
    std::string stations = StationsOf(grid_);
    for (std::size_t at = stations.find('\n') + 1, n = 0; at < stations.size();
         at = stations.find('\n', at) + 1, ++n) {
        const std::size_t comma = stations.rfind(',', stations.find('\n', at));
        const double t = std::stod(stations.substr(comma + 1)) + (n % 3 == 0 ? 0.4 : -0.2);
        char field[32];
        std::snprintf(field, sizeof field, "%.4f", t);
        stations.replace(comma + 1, stations.find('\n', at) - comma - 1, field);
    }
    WriteFile(stations_, stations);
    for (const char* method : {"idw", "local", "spline", "kriging"}) {
        SCOPED_TRACE(method);
        const RunResult july = Run({"--method", method, "--out", out_, "--error-out",
                                    folder_.File(std::string("e_") + method + ".asc")});
        ASSERT_EQ(july.ShellStatus(), 0) << july.Describe();
        EXPECT_NE(july.err.find("standard errors of prediction in "), std::string::npos)
            << july.err;
        const std::string temperatures = ReadFile(out_).value_or("");
        const std::string written =
            ReadFile(folder_.File(std::string("e_") + method + ".asc")).value_or("");
        EXPECT_EQ(HeaderOf(written), HeaderOf(temperatures));
        const std::vector<double> t = Cells(temperatures);
        const std::vector<double> e = Cells(written);
        ASSERT_EQ(e.size(), t.size());
        double largest = 0.0;
        for (std::size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(e[i] == -9999.0, t[i] == -9999.0) << i;
            if (e[i] == -9999.0) continue;
            EXPECT_GE(e[i], 0.0) << i;
            largest = std::max(largest, e[i]);
        }
        EXPECT_GT(largest, 0.05);
        EXPECT_LT(largest, 5.0);
        EXPECT_EQ(written.find("nan"), std::string::npos);
        EXPECT_EQ(written.find("inf"), std::string::npos);
    }
}

TEST_F(MethodsTest, StandardErrorsFollowTheMonthsOfOut) {
    Use(Grid{});
    std::string stations = StationsOf(grid_);
    // June: the same stations a degree warmer.
    std::string twoMonths = "name,x,y,elevation,jun,jul\n";
    std::istringstream lines(stations.substr(stations.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.rfind(',');
        const double t = std::stod(line.substr(comma + 1));
        char row[200];
        std::snprintf(row, sizeof row, "%s,%.4f,%s\n", line.substr(0, comma).c_str(), t + 1.0,
                      line.substr(comma + 1).c_str());
        twoMonths += row;
    }
    WriteFile(stations_, twoMonths);
    const RunResult run = Cli({"--dem", dem_, "--stations", stations_, "--month", "jun,jul",
                               "--method", "local", "--out", folder_.File("t_{month}.asc"),
                               "--error-out", folder_.File("e_{month}.asc"), "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "e_06.asc", "e_07.asc",
                                                         "stations.csv", "t_06.asc", "t_07.asc"}));
    const RunResult one =
        Cli({"--dem", dem_, "--stations", stations_, "--month", "jun,jul", "--out",
             folder_.File("t_{month}.asc"), "--error-out", folder_.File("e.asc")});
    EXPECT_EQ(one.ShellStatus(), 2) << one.Describe();
    EXPECT_NE(one.err.find("--error-out must contain {month}"), std::string::npos) << one.err;
}

TEST_F(MethodsTest, InverseDistancesErrorEstimateIsItsStatedModel) {
    // Four stations on a line, a kilometre and more apart, the built-in table carrying none.
    WriteFile(dem_, Grid{}.Text());
    WriteFile(stations_,
              "name,x,y,elevation,jul\nA,600150,5002050,1500,10\nB,601150,5002050,1500,14\n"
              "C,603150,5002050,1500,11\nD,603650,5002050,1500,11.5\n");
    const std::string table = folder_.File("loo.csv");
    const RunResult run = Run({"--method", "idw", "--cross-validate", table, "--quiet"});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // The leave-one-out errors' squares fitted as a + b d, d each station's distance to its
    // nearest other station (a and b at least 0), and each estimate sqrt(a + b d).
    std::istringstream rows(ReadFile(table).value_or(""));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "name,month,observed,predicted,error,error_estimate");
    std::vector<double> errors, estimates;
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream line(row);
        for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 6U) << row;
        errors.push_back(std::stod(fields[4]));
        estimates.push_back(std::stod(fields[5]));
    }
    ASSERT_EQ(errors.size(), 4U);
    const double nearest[] = {1000.0, 1000.0, 500.0, 500.0};
    // Two distances: the line of least squares runs through each one's mean square.
    const double far = (errors[0] * errors[0] + errors[1] * errors[1]) / 2.0;
    const double near = (errors[2] * errors[2] + errors[3] * errors[3]) / 2.0;
    double b = (far - near) / 500.0;
    double a = near - 500.0 * b;
    if (b < 0.0) {
        b = 0.0;
        a = (far + near) / 2.0;
    } else if (a < 0.0) {
        a = 0.0;
        b = (1000.0 * 2.0 * far + 500.0 * 2.0 * near) /
            (2.0 * 1000.0 * 1000.0 + 2.0 * 500.0 * 500.0);
    }
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_NEAR(estimates[s], std::sqrt(a + b * nearest[s]), 0.0051) << s;
    }
    // Not every estimate is one figure: the farther stations' errors are the larger here.
    EXPECT_NE(estimates[0], estimates[2]);
}

TEST_F(MethodsTest, StationsAtOnePlaceGiveFiniteCellsOrSayWhatIsNeeded) {
    WriteFile(dem_, Grid{}.Text());
    WriteFile(stations_,
              "name,x,y,elevation,jul\nA,601000,5001000,900,15\nB,601000,5001000,1200,13\n"
              "C,601000,5001000,1500,11.2\n");
    for (const char* method : {"idw", "local", "kriging", "auto"}) {
        SCOPED_TRACE(method);
        const RunResult run = Run(
            {"--method", method, "--out", out_, "--error-out", folder_.File("e.asc"), "--quiet"});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        for (const char* file : {"t.asc", "e.asc"}) {
            const std::string text = ReadFile(folder_.File(file)).value_or("");
            EXPECT_EQ(text.find("nan"), std::string::npos) << file;
            EXPECT_EQ(text.find("inf"), std::string::npos) << file;
        }
    }
}

TEST_F(MethodsTest, TheSummaryCountsTheCellsOutsideTheStationsHull) {
    // A triangle of stations over part of the grid: a cell is outside when its centre lies
    // beyond one of the three edges.
    const Grid grid;
    WriteFile(dem_, grid.Text());
    // Each station's nearest other is 943 m away (A and B have C nearer than each other): a
    // cell outside is far beyond that.
    const double ax = 600500, ay = 5000500, bx = 601500, by = 5000500, cx = 601000, cy = 5001300;
    char text[256];
    std::snprintf(text, sizeof text,
                  "name,x,y,elevation,jul\nA,%g,%g,500,20\nB,%g,%g,900,17\nC,%g,%g,1400,14\n", ax,
                  ay, bx, by, cx, cy);
    WriteFile(stations_, text);
    const auto left = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) >= 0.0;
    };
    std::size_t outside = 0;
    std::size_t far = 0;
    std::size_t data = 0;
    for (std::size_t r = 0; r < grid.nrows; ++r) {
        for (std::size_t c = 0; c < grid.ncols; ++c) {
            if (grid.NoData(r, c)) continue;
            ++data;
            const double x = grid.X(c);
            const double y = grid.Y(r);
            if (left(ax, ay, bx, by, x, y) && left(bx, by, cx, cy, x, y) &&
                left(cx, cy, ax, ay, x, y)) {
                continue;
            }
            ++outside;
            const double nearest = std::min({std::hypot(x - ax, y - ay), std::hypot(x - bx, y - by),
                                             std::hypot(x - cx, y - cy)});
            far += nearest > std::hypot(500.0, 800.0);
        }
    }
    for (const char* method : {"idw", "kriging"}) {
        SCOPED_TRACE(method);
        const RunResult run = Run({"--method", method, "--out", out_, "--threads", "3"});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_NE(
            run.err.find("zorvale-cli: " + std::to_string(outside) + " of " + std::to_string(data) +
                         " cells lie outside the stations' convex hull, where the surface "
                         "is extrapolated; " +
                         std::to_string(far) +
                         " of them farther from every station than the widest spacing of "
                         "neighbouring stations\n"),
            std::string::npos)
            << run.err;
    }
}

TEST_F(MethodsTest, ACrossValidationAloneReadsTheCellsOnlyForACarriedRate) {
    Use(Grid{});
    // A grid whose cells hold a mistake after its header: only a run that reads them finds it.
    std::string text = grid_.Text();
    const std::size_t secondRow = text.find('\n', text.find("NODATA_value -9999\n") + 19) + 1;
    text.replace(secondRow, text.find(' ', secondRow) - secondRow, "high");
    WriteFile(dem_, text);
    const std::string table = folder_.File("loo.csv");
    const RunResult fitted = Run({"--cross-validate", table});
    ASSERT_EQ(fitted.ShellStatus(), 0) << fitted.Describe();
    EXPECT_NE(ReadFile(table).value_or("").find("S0,jul,"), std::string::npos);
    // The built-in table leaves the low stations to the rate the pass carries: the cells are
    // read, and their mistake stops the run.
    const RunResult carried =
        Run({"--method", "idw", "--model", "banded", "--cross-validate", folder_.File("c.csv")});
    EXPECT_EQ(carried.ShellStatus(), 1) << carried.Describe();
    EXPECT_NE(carried.err.find("'high'"), std::string::npos) << carried.err;
}

TEST_F(MethodsTest, SitesTakeTheirCellsTemperatureByTheMethod) {
    Use(Grid{});
    // A site at the centre of the grid's cell (row 10, column 12).
    const std::string sites = folder_.File("sites.csv");
    char text[128];
    std::snprintf(text, sizeof text, "id,x,y\nmiddle,%.10g,%.10g\n", grid_.X(12), grid_.Y(10));
    WriteFile(sites, text);
    for (const char* method : {"local", "spline", "kriging"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(Run({"--method", method, "--out", out_, "--quiet"}).ShellStatus(), 0);
        const double cell = Cells(ReadFile(out_).value_or(""))[10 * grid_.ncols + 12];
        const std::string table = folder_.File("at_sites.csv");
        const RunResult run =
            Run({"--method", method, "--points", sites, "--out", table, "--quiet"});
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        const std::string rows = ReadFile(table).value_or("");
        const std::string line = rows.substr(rows.find("middle,"));
        std::istringstream fields(line);
        std::vector<std::string> values;
        for (std::string field; std::getline(fields, field, ',');) values.push_back(field);
        // id, x, y, row, column, elevation, then July.
        ASSERT_GE(values.size(), 7U) << line;
        EXPECT_EQ(std::stod(values[6]), cell) << line;
    }
}

}  // namespace
