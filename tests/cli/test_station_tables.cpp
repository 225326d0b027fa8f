// Station data as services and portals export it: the same stations in every layout the
// stations file takes (long, semicolons with decimal commas, tabs, NA and a missing code, other
// names of the columns, CR LF) give the wide table's grids byte for byte; a series of years
// averaged into normals (--normals, --min-years) as worked out here by hand, printed as a wide
// stations file (--print-normals) and said in the summary.

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "cli_runs.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

using namespace zorvale::test_support;

// Six by five cells of 100 units from 820 to 2150, across the bands of the built-in table.
const std::string kDem =
    "ncols 6\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n"
    "820 905.5 1010 1120 1240 1365\n"
    "900 1000 1100 1499.5 1500.5 1620\n"
    "1010 1210 1410 1610 1810 2010\n"
    "1100 -9999 1500 1700 1900 2150\n"
    "1180 1380 1580 1780 1980 2100\n";

struct TableStation {
    std::string name;
    std::string x, y, elevation;   // as a file with a decimal point writes them
    std::vector<std::string> jfj;  // January, February and July; "" for no value
};

// Four stations, one with a comma in its name, one without a February.
const std::vector<TableStation> kStations = {
    {"Alm", "50", "450", "900", {"-1.5", "0.25", "15.0"}},
    {"Brunn, Ost", "550.5", "50", "1700", {"-6.75", "-5.5", "9.5"}},
    {"Col", "250", "250", "1300.5", {"-3.0", "-2.0", "12.25"}},
    {"Dorf", "450", "350", "1100", {"-2.0", "", "13.5"}},
};
const char* const kMonths[] = {"jan", "feb", "jul"};

std::string Comma(std::string text) {
    for (char& c : text) c = c == '.' ? ',' : c;
    return text;
}

std::string Quoted(const std::string& text) {
    return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
}

std::string WideTable() {
    std::string text = "name,x,y,elevation,jan,feb,jul\n";
    for (const TableStation& s : kStations) {
        text += Quoted(s.name) + "," + s.x + "," + s.y + "," + s.elevation;
        for (const std::string& t : s.jfj) text += "," + t;
        text += "\n";
    }
    return text;
}

// A row per station and month, as `row` writes it; a month without a value as `none` writes
// it (nullptr: no row at all).
template <typename Row>
std::string LongTable(const std::string& header, const char* none, Row row) {
    std::string text = header;
    for (const TableStation& s : kStations) {
        for (std::size_t m = 0; m < 3; ++m) {
            if (s.jfj[m].empty() && none == nullptr) continue;
            text += row(s, kMonths[m], s.jfj[m].empty() ? std::string(none) : s.jfj[m]);
        }
    }
    return text;
}

class StationTablesTest : public ::testing::Test {
  protected:
    StationTablesTest() { WriteFile(dem_, kDem); }

    // The grids of January, February and July from a stations file of `text`.
    std::vector<std::string> Grids(const std::string& text, std::vector<std::string> more = {}) {
        const std::string stations = folder_.File("stations.csv");
        WriteFile(stations, text);
        std::vector<std::string> args = {"--quiet",
                                         "--dem",
                                         dem_,
                                         "--stations",
                                         stations,
                                         "--out",
                                         folder_.File("t_{month}.asc")};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult run = Cli(args);
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        std::vector<std::string> grids;
        for (const char* month : {"01", "02", "07"}) {
            grids.push_back(
                ReadFile(folder_.File(std::string("t_") + month + ".asc")).value_or("(no grid)"));
            std::filesystem::remove(folder_.File(std::string("t_") + month + ".asc"));
        }
        return grids;
    }

    ScratchFolder folder_;
    std::string dem_ = folder_.File("dem.asc");
};

TEST_F(StationTablesTest, EveryLayoutGivesTheWideTablesGrids) {
    const std::vector<std::string> wide = Grids(WideTable());
    ASSERT_NE(wide[0], wide[2]);

    struct Layout {
        const char* name;
        std::string text;
        std::vector<std::string> more;
    };
    const auto plain = [](const TableStation& s, const char* month, const std::string& t) {
        return Quoted(s.name) + "," + month + "," + t + "," + s.x + "," + s.y + "," + s.elevation +
               "\n";
    };
    const auto european = [](const TableStation& s, const char* month, const std::string& t) {
        return s.name + ";" + Comma(s.x) + ";" + Comma(s.y) + ";" + Comma(s.elevation) + ";" +
               month + ";" + Comma(t) + "\r\n";
    };
    std::string tabbed = "ID\tX\tY\tAltitude\tJanuary\tFebruary\tJuly\r\n";
    std::string coded = "# exported 2024-05-01\nStation,Lon,Lat,Elev (m),JAN,Feb,jul\n";
    for (const TableStation& s : kStations) {
        tabbed += s.name + "\t" + s.x + "\t" + s.y + "\t" + s.elevation;
        coded += Quoted(s.name) + "," + s.x + "," + s.y + "," + s.elevation;
        for (const std::string& t : s.jfj) {
            tabbed += "\t" + (t.empty() ? std::string() : t);
            coded += "," + (t.empty() ? std::string("-9999.0") : t);
        }
        tabbed += "\r\n";
        coded += "\n";
    }
    const std::vector<Layout> layouts = {
        {"long, a month without a row",
         LongTable("name,month,temperature,x,y,elevation\n", nullptr, plain),
         {}},
        {"long, NA", LongTable("name,month,temperature,x,y,elevation\n", "NA", plain), {}},
        {"semicolons and decimal commas, CR LF, other names",
         LongTable("Station;Easting;Northing;H\xC3\xB6he [m];Monat;Temp (\xC2\xB0"
                   "C)\r\n",
                   "", european),
         {}},
        {"tabs, CR LF, an empty field", tabbed, {}},
        {"a missing code", coded, {"--missing", "-9999"}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        SCOPED_TRACE(layout.text);
        const std::vector<std::string> grids = Grids(layout.text, layout.more);
        for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(grids[m], wide[m]) << kMonths[m];
    }
}

// One station's series of one month over 1990 ... 2001, written from the latest year to the
// earliest; "" is a year without a value.
struct Series {
    std::string name, x, y, elevation;
    const char* month;
    std::vector<std::string> values;  // 1990 first
};

const std::vector<Series> kSeries = {
    {"Alm",
     "50",
     "450",
     "900",
     "1",
     {"", "-1.5", "-2.25", "-0.5", "-1.0", "-3.5", "-1.25", "0.5", "-2.0", "-1.75", "-1.5", ""}},
    // 8 of the 10 years of 1991-2000: kept.
    {"Alm",
     "50",
     "450",
     "900",
     "7",
     {"", "15.0", "14.5", "", "16.25", "15.5", "15.0", "", "14.0", "15.75", "16.5", ""}},
    // 7 of 10: dropped, unless --min-years 7.
    {"Brunn, Ost",
     "550.5",
     "50",
     "1700",
     "1",
     {"", "-6.5", "", "-7.0", "-6.25", "", "-5.5", "-8.0", "", "-6.75", "-7.5", ""}},
    // 10 of 10; 1990 and 2001 lie outside the period.
    {"Brunn, Ost",
     "550.5",
     "50",
     "1700",
     "7",
     {"40", "9.5", "10.0", "9.25", "8.75", "9.0", "10.5", "9.75", "8.5", "9.0", "10.25", "-40"}},
    {"#7 Col S\xC3\xBC"
     "d",
     "250",
     "250",
     "1300.5",
     "1",
     {"", "-3.0", "-2.5", "-3.25", "-3.5", "-2.75", "-3.0", "-2.0", "-4.0", "-3.5", "-2.25", ""}},
    {"#7 Col S\xC3\xBC"
     "d",
     "250",
     "250",
     "1300.5",
     "7",
     {"", "12.0", "12.5", "11.75", "13.0", "12.25", "12.0", "11.5", "12.75", "13.25", "12.5", ""}},
};

std::string SeriesTable() {
    std::string text = "station,x,y,elevation,year,month,temperature\n";
    for (int year = 2001; year >= 1990; --year) {
        for (const Series& s : kSeries) {
            const std::string& value = s.values[static_cast<std::size_t>(year - 1990)];
            text += "\"" + s.name + "\"," + s.x + "," + s.y + "," + s.elevation + "," +
                    std::to_string(year) + "," + s.month + "," + (value.empty() ? "NA" : value) +
                    "\n";
        }
    }
    return text;
}

// The normal worked out by hand: the mean of 1991 ... 2000's values, summed in the order of the
// years; "" with fewer than `fewest` of them.
std::string NormalByHand(const Series& s, int fewest) {
    double sum = 0.0;
    int count = 0;
    for (int year = 1991; year <= 2000; ++year) {
        const std::string& value = s.values[static_cast<std::size_t>(year - 1990)];
        if (value.empty()) continue;
        sum += std::stod(value);
        ++count;
    }
    if (count < fewest) return "";
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, sum / count);
    return std::string(text, end.ptr);
}

// The normals of the series as a wide stations file, worked out by hand.
std::string NormalsByHand(int fewest) {
    std::string text = "name,x,y,elevation,Jan,Jul\n";
    for (std::size_t i = 0; i < kSeries.size(); i += 2) {
        const Series& s = kSeries[i];
        // A name with a comma, or one that begins with '#', stands in quotes.
        const bool plain = s.name.find(',') == std::string::npos && s.name.front() != '#';
        text += (plain ? s.name : "\"" + s.name + "\"") + "," + s.x + "," + s.y + "," +
                s.elevation + "," + NormalByHand(kSeries[i], fewest) + "," +
                NormalByHand(kSeries[i + 1], fewest) + "\n";
    }
    return text;
}

TEST_F(StationTablesTest, NormalsOfASeriesAreTheMeanOfEnoughYearsWorkedOutByHand) {
    const std::string series = folder_.File("series.csv");
    WriteFile(series, SeriesTable());
    for (const auto& [fewest, more, kept, dropped] :
         {std::tuple{8, std::vector<std::string>{}, "5", "1"},
          std::tuple{7, std::vector<std::string>{"--min-years", "7"}, "6", "0"}}) {
        SCOPED_TRACE(fewest);
        std::vector<std::string> args = {"--print-normals", "--stations", series, "--normals",
                                         "1991-2000"};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult printed = Cli(args);
        ASSERT_EQ(printed.ShellStatus(), 0) << printed.Describe();
        EXPECT_EQ(printed.out, NormalsByHand(fewest));
        const std::string line = "zorvale-cli: normals 1991-2000 of " + series + ": " + kept +
                                 " station-months kept, " + dropped +
                                 " dropped (a value in fewer than " + std::to_string(fewest) +
                                 " of the 10 years)\n";
        EXPECT_EQ(printed.err, line);

        // The series' grids are those of the normals by hand, as a wide table; the summary
        // says what was kept, before the grids' lines.
        std::vector<std::string> run = {
            "--dem",     dem_,      "--stations", series,  "--normals",
            "1991-2000", "--month", "jul",        "--out", folder_.File("series.asc")};
        run.insert(run.end(), more.begin(), more.end());
        const RunResult fromSeries = Cli(run);
        ASSERT_EQ(fromSeries.ShellStatus(), 0) << fromSeries.Describe();
        EXPECT_EQ(fromSeries.err.substr(0, line.size()), line);
        const std::string normals = folder_.File("normals.csv");
        WriteFile(normals, NormalsByHand(fewest));
        const RunResult fromNormals =
            Cli({"--quiet", "--dem", dem_, "--stations", normals, "--month", "jan,jul", "--out",
                 folder_.File("n_{month}.asc")});
        ASSERT_EQ(fromNormals.ShellStatus(), 0) << fromNormals.Describe();
        EXPECT_EQ(ReadFile(folder_.File("series.asc")), ReadFile(folder_.File("n_07.asc")));
    }
}

TEST_F(StationTablesTest, AOneStationSeriesGivesTheGridOfItsNormals) {
    // Alm's January and July as a station file of its own, semicolons and decimal commas.
    std::string text = "Jahr;Monat;Temperatur;H\xC3\xB6he\n";
    for (int year = 1990; year <= 2001; ++year) {
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string& value = kSeries[i].values[static_cast<std::size_t>(year - 1990)];
            text += std::to_string(year) + ";" + kSeries[i].month + ";" +
                    (value.empty() ? std::string() : Comma(value)) + ";900\n";
        }
    }
    const std::string station = folder_.File("alm.csv");
    WriteFile(station, text);
    const RunResult run = Cli({"--dem", dem_, "--station", station, "--normals", "1991-2000",
                               "--out", folder_.File("s_{month}.asc")});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "zorvale-cli: normals 1991-2000 of " + station +
                  ": 2 station-months kept, 0 dropped (a value in fewer than 8 of the 10 years)\n");
    const RunResult byHand =
        Cli({"--quiet", "--dem", dem_, "--anchor-elevation", "900", "--anchor-temperature",
             NormalByHand(kSeries[0], 8) + "," + NormalByHand(kSeries[1], 8), "--month", "1,7",
             "--out", folder_.File("h_{month}.asc")});
    ASSERT_EQ(byHand.ShellStatus(), 0) << byHand.Describe();
    for (const char* month : {"01", "07"}) {
        EXPECT_EQ(ReadFile(folder_.File(std::string("s_") + month + ".asc")),
                  ReadFile(folder_.File(std::string("h_") + month + ".asc")))
            << month;
    }
}

}  // namespace
