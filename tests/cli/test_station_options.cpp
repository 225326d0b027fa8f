// zorvale-cli with a station's year: a temperature per month on the command line, a station
// file, a lapse table read or printed, and every mistake in them, as a user meets them: the
// exit status, the one line on standard error and the files left as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runs.h"
#include "file_bytes.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;
using namespace zorvale::test_support;

// Content of an output file left by an earlier run. ExpectRefused puts it where July's grid would
// go and compares it byte for byte after each refusal, so a change of nothing but its CR LF would
// show too.
const std::string kOldOutput = "an earlier temperature grid\r\n";

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own
// ScratchFolder and the tests can use the same file names without meeting one another's files.
class StationOptionsTest : public ::testing::Test {
  protected:
    // The grid a run of one month with one station temperature writes.
    std::string OneMonth(int month, const std::string& temperature) {
        // The name does not fit the t_{month}.asc pattern, so a run for one month cannot overwrite
        // a grid that a test has written through pattern_.
        const std::string out = folder_.File("alone.asc");
        const RunResult run =
            Cli(StationArgs(kSevenCells, temperature, std::to_string(month), out, {"--quiet"}));
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this method returns a string. After a failed run the method carries on, and value_or
        // turns a missing grid into an empty string.
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        std::string grid = ReadFile(out).value_or("");
        // Removed so that the next call cannot read this month's grid by mistake if its own run
        // writes none, and so that listings of the folder do not show it.
        fs::remove(out);
        return grid;
    }

    // Must stay declared before pattern_: members are initialised in the order of their
    // declaration, and pattern_ calls folder_.File().
    ScratchFolder folder_;
    // The braces reach the program as they stand. It puts the month's two digits in their place,
    // so January goes to t_01.asc and December to t_12.asc.
    std::string pattern_ = folder_.File("t_{month}.asc");
};

// January first, so month m is at index m - 1. The values are kept as text so that a list and a
// single run hand the program the same characters.
const std::vector<std::string> kYear = {"-4.1", "-2.6", "1.0",  "5.2", "9.8", "13.1",
                                        "15.0", "14.2", "10.6", "5.9", "1.1", "-2.8"};

// The separator goes in front of an item once the text holds something: "1", "2", "3" with ","
// become "1,2,3". Items at the front that are empty would therefore get no separator; the months
// of kYear are all filled.
std::string Joined(const std::vector<std::string>& items, const std::string& between) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : between) + item;
    return text;
}

TEST_F(StationOptionsTest, TwelveTemperaturesWriteWhatTwelveOneMonthRunsWrite) {
    std::vector<std::string> alone;
    // The expected grids come from twelve separate runs, made before the first run with a list.
    // alone[0] is January's and alone[11] December's.
    for (int month = 1; month <= 12; ++month) alone.push_back(OneMonth(month, kYear[month - 1]));
    // The list as typed in the usage, and with blanks around the values.
    for (const std::string& list : {Joined(kYear, ","), Joined(kYear, " , ")}) {
        SCOPED_TRACE(list);
        // Run without --quiet, since the summary on standard error is part of what is checked. The
        // folder and pattern are the same for both lists, so the second run writes over the first
        // one's files.
        const RunResult run = Cli(StationArgs(kSevenCells, list, "all", pattern_));
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_EQ(run.out, "");
        // A line a month, then the cells that carry no rate, once for all twelve.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 13) << run.err;
        EXPECT_TRUE(run.err.ends_with(UnratedLine("every month: "))) << run.err;
        // The time a run takes differs from run to run. With the times replaced by T the rest of
        // the line can be compared as exact text.
        const std::string err = WithTimesAsT(run.err);
        // The first line with its newline. If there were no newline at all, npos + 1 wraps to 0,
        // the substring is empty and the comparison fails, as it should.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1),
                  "zorvale-cli: January: wrote " + folder_.File("t_01.asc") +
                      " in T: 7 cells, 1 no-data, temperatures -25.18 to -2.86\n");
        for (int month = 1; month <= 12; ++month) {
            const std::string name = "t_" + TwoDigits(month) + ".asc";
            EXPECT_EQ(ReadFile(folder_ / name), alone[month - 1]) << name;
        }
    }
    // The months in the order asked take the temperatures in that order.
    const RunResult run = Cli(StationArgs(kSevenCells, "15,-2.8", "jul,dec", pattern_));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // 15 belongs to July and -2.8, the last value of kYear, to December. Were the two swapped,
    // both this comparison and the next would fail, because each file is held against the grid of
    // its own month.
    EXPECT_EQ(ReadFile(folder_ / "t_07.asc"), kSevenCellsJuly);
    EXPECT_EQ(ReadFile(folder_ / "t_12.asc"), alone[11]);
}

TEST_F(StationOptionsTest, AStationFileGivesItsMonthsTemperaturesAndElevation) {
    // January and August are worked out from temperatures on the command line, so the station file
    // is measured against the other way of giving the same values. July needs no run, as
    // kSevenCellsJuly holds its grid.
    const std::string january = OneMonth(1, "-4.1");
    const std::string august = OneMonth(8, "14.2");
    struct Case {
        const char* name;
        std::string file;                // the station file's text
        std::vector<std::string> more;   // beside --dem, --station and --out
        std::vector<std::string> wrote;  // the files written, sorted
    };
    // The temperatures are the same in each case, -4.1, 15 and 14.2 at an elevation of 1200; what
    // varies is how they are written and which months are there. That is why three expected grids
    // serve all the cases. The last two cases write fewer months than the first three.
    const std::vector<Case> cases = {
        {"plain, with an elevation column",
         "month,temperature,elevation\n1,-4.1,1200\n7,15,1200\n8,14.2,1200\n",
         {},
         {"t_01.asc", "t_07.asc", "t_08.asc"}},
        // As a normals table is exported: a byte order mark, CR LF, a comment, blank lines,
        // columns in any order and case, other columns, month names.
        {"a normals table's export",
         "\xEF\xBB\xBF# Normals 1991-2020\r\nStation,Temperature,MONTH,Elevation\r\n"
         "Alp,15,Jul,1200\r\n\r\nAlp,-4.1,january,1200.0\r\nAlp,14.2,aug,1200\r\n",
         {},
         {"t_01.asc", "t_07.asc", "t_08.asc"}},
        {"the elevation from the command line",
         "month,temperature\n7,15\n1,-4.1\n8,14.2\n",
         {"--anchor-elevation", "1200"},
         {"t_01.asc", "t_07.asc", "t_08.asc"}},
        {"both elevations, the same",
         "month,temperature,elevation\n7,15,1200\n8,14.2,1200\n",
         {"--anchor-elevation", "1.2e3"},
         {"t_07.asc", "t_08.asc"}},
        {"--month picks from the file",
         "month,temperature,elevation\n1,-4.1,1200\n7,15,1200\n",
         {"--month", "7"},
         {"t_07.asc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder. Without this the fourth case, which writes July
        // and August, would still list t_01.asc from the case before it. remove_all takes the
        // folder itself away too, so it has to be made again.
        fs::remove_all(folder_.path());
        fs::create_directory(folder_.path());
        const std::string station = folder_.File("station.csv");
        WriteFile(station, c.file);
        // No --month here: the months are those of the station file unless a case adds the option
        // in c.more.
        std::vector<std::string> args = {"--dem", kSevenCells, "--station", station,
                                         "--out", pattern_,    "--quiet"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const RunResult run = Cli(args);
        ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
        std::vector<std::string> names = c.wrote;
        // The station file lies in the same folder as the grids, so the listing shows it as well.
        // The names are then sorted to match the order of the listing, which is compared as a
        // whole: a grid too many fails just as a missing one does.
        names.insert(names.begin(), "station.csv");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_.Names(), names);
        // Every case has July, so this needs no check that the file exists. January and August are
        // missing from some cases; whether they ought to be there was settled by the list of names
        // above.
        EXPECT_EQ(ReadFile(folder_ / "t_07.asc"), kSevenCellsJuly);
        if (fs::exists(folder_ / "t_01.asc")) {
            EXPECT_EQ(ReadFile(folder_ / "t_01.asc"), january);
        }
        if (fs::exists(folder_ / "t_08.asc")) {
            EXPECT_EQ(ReadFile(folder_ / "t_08.asc"), august);
        }
    }
}

TEST_F(StationOptionsTest, TheStationFilesMonthsComeInItsOrder) {
    const std::string station = folder_.File("station.csv");
    // July stands before January on purpose. Rows in calendar order could not tell the file's
    // order from a sorted one.
    WriteFile(station, "month,temperature\n7,15\n1,-4.1\n");
    const RunResult run = Cli({"--dem", kSevenCells, "--station", station, "--anchor-elevation",
                               "1200", "--out", pattern_});
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // The whole of standard error is compared, so the order of the lines counts: July's line,
    // January's, then one line for both months on the cells without a rate, which names them in
    // the file's order too.
    EXPECT_EQ(WithTimesAsT(run.err),
              "zorvale-cli: July: wrote " + folder_.File("t_07.asc") +
                  " in T: 7 cells, 1 no-data, temperatures -14.24 to 16.72\n" +
                  "zorvale-cli: January: wrote " + folder_.File("t_01.asc") +
                  " in T: 7 cells, 1 no-data, temperatures -25.18 to -2.86\n" +
                  UnratedLine("July and January: "));
}

// One table or station file with a single mistake, and what the program must say of it.
// ExpectRefused runs a list of these for either kind of file.
struct Mistake {
    const char* name;
    std::string file;               // the station file's or lapse table's text
    std::vector<std::string> more;  // beside --dem, --out and the file's option
    std::string said;               // after "zorvale-cli: "; FILE stands for the file's path
};

// Puts the real path in place of each FILE, since the path is known only once the scratch folder
// exists. Each search begins again at the front of the text, so the loop ends only if the path
// itself does not contain FILE.
std::string WithFile(std::string text, const std::string& file) {
    for (std::size_t at; (at = text.find("FILE")) != std::string::npos;) {
        text.replace(at, 4, file);
    }
    return text;
}

// Every mistake is found before the elevation grid is opened: these runs name one that does
// not exist, and are told of the file's mistake, not of the grid.
void ExpectRefused(const ScratchFolder& folder, const std::string& option,
                   const std::vector<Mistake>& mistakes) {
    const std::string file = folder.File("table.csv");
    const std::string out = folder.File("t_{month}.asc");
    // This is the name the pattern gives for July, the month that most of the tables hold, so a
    // run that went as far as writing its output would hit this file.
    const std::string old = folder.File("t_07.asc");
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.name);
        WriteFile(file, m.file);
        // Written anew for each mistake, so that damage done by one run is not reported again for
        // those that follow.
        WriteFile(old, kOldOutput);
        std::vector<std::string> args = {"--dem", folder.File("missing.asc"), option, file, "--out",
                                         out};
        args.insert(args.end(), m.more.begin(), m.more.end());
        const RunResult run = Cli(args);
        // EXPECT lets the loop go on after a failure, so one test run shows each mistake whose
        // message is wrong. The trace above names the case.
        EXPECT_EQ(run.ShellStatus(), 2);
        EXPECT_EQ(run.out, "");
        // Equality with the full text also proves that there is just one line: a second message,
        // or one about the missing grid, would make the two differ.
        EXPECT_EQ(run.err, "zorvale-cli: " + WithFile(m.said, file) + "\n");
        EXPECT_EQ(ReadFile(old), kOldOutput);
        // The two files put there before the run and nothing more, so no new grid or leftover may
        // appear. The names are in byte order, where '_' comes before 'a', which puts t_07.asc
        // ahead of table.csv.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t_07.asc", "table.csv"}));
    }
}

TEST_F(StationOptionsTest, EveryMistakeOfAStationFileIsOneLineAndExitTwo) {
    // The hint that ends the messages about options, such as a missing --anchor-elevation.
    // Mistakes inside the file are told with the file's line or name and do not carry it.
    const std::string see = " (see zorvale-cli --help)";
    const std::string notMonth =
        " is not a month (1 to 12, an English month name or its first three letters)";
    // Most of these tables have no elevation column. Giving the elevation here leaves the mistake
    // under test as the only thing to complain of; against the table with 1250 the same option is
    // itself half of the mistake.
    const std::vector<std::string> at = {"--anchor-elevation", "1200"};
    ExpectRefused(
        folder_, "--station",
        {
            {"no temperature column", "month,rain\n7,15\n", at,
             "FILE: line 1: the header row names no temperature column (temperature, temp, tmean "
             "or tavg; its columns: month, rain)"},
            {"no month column", "# normals\nperiod,temperature\n7,15\n", at,
             "FILE: line 2: the header row names no month column (month, mon, mth or monat; its "
             "columns: period, temperature)"},
            {"no header", "", at,
             "FILE: holds no header row (a row naming the month and temperature columns)"},
            {"no month", "month,temperature\n\n# none yet\n", at,
             "FILE: holds no month below its header row"},
            {"a month that is none", "month,temperature\n7,15\nJuli,16\n", at,
             "FILE: line 3, column 1: 'Juli'" + notMonth},
            {"a month twice", "month,temperature\n7,15\njul,16\n", at,
             "FILE: line 3, column 1: July is given twice, also on line 2"},
            {"a decimal comma", "month,temperature\n7,15,5\n", at,
             "FILE: line 2, column 3: the row has 3 fields, the header 2 (the decimal "
             "separator is a period)"},
            {"a missing temperature, a month asked",
             "month,temperature\n7,\n8,14\n",
             {"--anchor-elevation", "1200", "--month", "7"},
             "FILE: holds no temperature for July, a month asked"},
            {"a temperature beyond single precision", "month,temperature\n7,1e39\n", at,
             "FILE: line 2, column 2: the temperature of July must be a number within single "
             "precision, found '1e39'"},
            {"two elevations",
             "month,temperature,elevation\n7,15,1200\n8,14,1250\n",
             {},
             "FILE: line 3, column 3: the elevation 1250 differs from 1200 on line 2 (a "
             "station has one elevation)"},
            {"a month asked that the file lacks",
             "month,temperature\n7,15\n",
             {"--anchor-elevation", "1200", "--month", "7,8"},
             "FILE: holds no temperature for August, a month asked"},
            {"no elevation at all",
             "month,temperature\n7,15\n",
             {},
             "missing --anchor-elevation (a number): FILE has no elevation column" + see},
            {"two elevations that differ", "month,temperature,elevation\n7,15,1250\n", at,
             "--anchor-elevation 1200 and the elevation 1250 of FILE differ; give one of "
             "them" +
                 see},
            {"its temperatures and --anchor-temperature",
             "month,temperature\n7,15\n",
             {"--anchor-elevation", "1200", "--anchor-temperature", "15"},
             "--anchor-temperature and --station both give the station's temperatures; give "
             "one of them" +
                 see},
        });
    // A station file that is not there.
    const RunResult run = Cli({"--dem", kSevenCells, "--station", folder_.File("none.csv"),
                               "--anchor-elevation", "1200", "--out", pattern_});
    // Here the elevation grid does exist and the station file does not, so the message can only be
    // about the station file. It ends with the system's own words for the error.
    EXPECT_EQ(run.ShellStatus(), 2);
    EXPECT_EQ(run.err, "zorvale-cli: " + folder_.File("none.csv") +
                           ": cannot open: No such file or directory\n");
}

TEST_F(StationOptionsTest, MonthsOfAStationFileAskOfTheOutputWhatMonthsAlwaysHave) {
    const std::string station = folder_.File("station.csv");
    WriteFile(station, "month,temperature,elevation\n7,15,1200\n8,14,1200\n");
    // Neither --month nor {month} is given. The station file alone makes this a run of two months,
    // and both would have to go into the one t.asc, so it is refused before anything is written.
    const RunResult run =
        Cli({"--dem", kSevenCells, "--station", station, "--out", folder_.File("t.asc")});
    EXPECT_EQ(run.ShellStatus(), 2);
    EXPECT_EQ(run.err,
              "zorvale-cli: --out must contain {month} when several months are asked (--out "
              "t_{month}.asc gives t_01.asc, t_02.asc, ...), or name one GeoTIFF (--out t.tif) "
              "for a band per month or one NetCDF file (--out t.nc) for a time axis of months "
              "(see zorvale-cli --help)\n");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"station.csv"});
}

TEST_F(StationOptionsTest, TemperatureListsAndNewOptionsThatAreWrongExitTwo) {
    const std::string out = folder_.File("t_{month}.asc");
    const std::string see = " (see zorvale-cli --help)";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // A list must have one value or as many as there are months: "all" asks for 12, "6-7" for 2.
    // "1,,3" goes with the three months of "6-8" so that its count is right and the empty second
    // value is what gets reported. -4e38 shows that the limit of single precision, about 3.4e38,
    // holds for negative numbers too.
    const std::vector<Case> cases = {
        {StationArgs(kSevenCells, "1,2,3", "all", out),
         "--anchor-temperature gives 3 temperatures for 12 months asked (give one, or one per "
         "month)"},
        {StationArgs(kSevenCells, "1,2", "7", out),
         "--anchor-temperature gives 2 temperatures for 1 month asked (give one, or one per "
         "month)"},
        {StationArgs(kSevenCells, "1,2,3", "6-7", out),
         "--anchor-temperature gives 3 temperatures for 2 months asked (give one, or one per "
         "month)"},
        {StationArgs(kSevenCells, "1,,3", "6-8", out),
         "--anchor-temperature: temperature 2 of the list is empty (in '1,,3')"},
        {StationArgs(kSevenCells, "1,warm", "6-7", out),
         "--anchor-temperature: temperature 2 must be a number within single precision, found "
         "'warm'"},
        {StationArgs(kSevenCells, "1,-4e38", "6-7", out),
         "--anchor-temperature: temperature 2 must be a number within single precision, found "
         "'-4e38'"},
        {StationArgs(kSevenCells, "15", "7", out, {"--model", "smooth"}),
         "--model must be banded or layered, found 'smooth'"},
        {StationArgs(kSevenCells, "15", "7", out, {"--elevation-unit", "feet"}),
         "--elevation-unit must be m or ft, found 'feet'"},
        {StationArgs(kSevenCells, "15", "7", out, {"--elevation-unit"}),
         "--elevation-unit needs m or ft"},
        {StationArgs(kSevenCells, "15", "7", out, {"--lapse-table", ""}),
         "--lapse-table must be the lapse table file's name, found ''"},
        {{"--dem", kSevenCells, "--station", "", "--out", out},
         "--station must be the station file's name, found ''"},
        // Without a station file the temperatures are still needed.
        {{"--dem", kSevenCells, "--anchor-elevation", "1200", "--month", "7", "--out", out},
         "missing --anchor-temperature (a number)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const RunResult run = Cli(c.args);
        EXPECT_EQ(run.ShellStatus(), 2);
        EXPECT_EQ(run.out, "");
        // The hint is added here for all the cases, so c.said holds only the part that differs.
        EXPECT_EQ(run.err, "zorvale-cli: " + c.said + see + "\n");
        // These cases put no file of their own in the folder, so it must still be empty after each
        // run.
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    }
    // In feet it is the metres that must lie within single precision: 1e39 ft is 3.048e38 m,
    // within it, and 2e39 ft is not.
    const RunResult feet =
        Cli({"--dem", kSevenCells, "--anchor-temperature", "15", "--anchor-elevation", "2e39",
             "--elevation-unit", "ft", "--month", "7", "--out", folder_.File("t.asc")});
    // 2e39 ft times 0.3048 is about 6.1e38 m, above the largest float of about 3.4e38. The message
    // quotes the number as it was typed, in feet.
    EXPECT_EQ(feet.ShellStatus(), 2);
    EXPECT_EQ(feet.err,
              "zorvale-cli: --anchor-elevation must be a number within single "
              "precision, found '2e39'" +
                  see + "\n");
}

TEST_F(StationOptionsTest, EveryMistakeOfALapseTableIsOneLineAndExitTwo) {
    // A complete and valid set of options for July, so that the lapse table is the only thing
    // wrong on the command line besides the missing grid.
    const std::vector<std::string> july = {
        "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", "7"};
    ExpectRefused(
        folder_, "--lapse-table",
        {
            {"overlapping bands", "month,lower,upper,rate\n7,1000,1500,1.54\n7,1400,2000,0.5\n",
             july,
             "FILE: line 3, column 2: the band (1400, 2000] of July overlaps the band (1000, "
             "1500] on line 2"},
            {"a rate that is none", "month,lower,upper,rate\n7,1000,1500,fast\n", july,
             "FILE: line 2, column 4: the rate must be a number within single precision, found "
             "'fast'"},
            {"a short row", "7,1000\n", july,
             "FILE: line 1, column 3: a band is a row month,lower,upper,rate; this row has 2 "
             "fields"},
            {"a month that is none", "month,lower,upper,rate\n13,1000,1500,1\n", july,
             "FILE: line 2, column 1: '13' is not a month (1 to 12, an English month name or "
             "its first three letters)"},
            {"limits upside down", "month,lower,upper,rate\n7,1500,1000,1\n", july,
             "FILE: line 2, column 3: the upper limit 1000 must be above the lower limit 1500"},
        });
}

TEST_F(StationOptionsTest, PrintLapseTableWritesTheBuiltInTableAndNothingElse) {
    const std::string table = ReadFile(kFixtures + "/builtin_lapse_table.csv").value_or("");
    // A fixture that cannot be read becomes an empty string above. Stopping here keeps a program
    // that prints nothing from matching it.
    ASSERT_FALSE(table.empty());
    // The second entry is a shortened form of the option, which has to work like the full one. In
    // the third, month 13 would be a mistake in an ordinary run, but printing the table takes
    // precedence and the run still ends with status 0.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--print-lapse-table"},
                                               {"--print-lapse"},
                                               {"--month", "13", "--print-lapse-table"}}) {
        const RunResult run = Cli(args);
        EXPECT_EQ(run.ShellStatus(), 0) << run.Describe();
        EXPECT_EQ(run.out, table);
        EXPECT_EQ(run.err, "");
    }
    // A standard output that takes nothing is told of.
    const RunResult full =
        RunProgram({"sh", "-c", std::string(ZORVALE_CLI) + " --print-lapse-table > /dev/full"});
    // Status 1, for output that could not be written, unlike the 2 that mistakes in options and
    // input files give.
    EXPECT_EQ(full.ShellStatus(), 1);
    EXPECT_EQ(full.err, "zorvale-cli: standard output: cannot write the lapse table\n");
}

TEST_F(StationOptionsTest, TheSummaryNamesALapseTableOfTheUsersOwn) {
    const std::string table = folder_.File("rates.csv");
    // A copy of the built-in table under another name. The rates are the same, so the grid must
    // still be kSevenCellsJuly, and the option shows only in the summary's words about the lapse
    // rates.
    fs::copy_file(kFixtures + "/builtin_lapse_table.csv", table);
    const std::string out = folder_.File("t.asc");
    const RunResult run = Cli(StationArgs(kSevenCells, "15", "7", out, {"--lapse-table", table}));
    ASSERT_EQ(run.ShellStatus(), 0) << run.Describe();
    // With a single month the line does not begin with the month's name, and UnratedLine() is
    // called without the prefix that runs of several months need.
    EXPECT_EQ(WithTimesAsT(run.err), "zorvale-cli: wrote " + out +
                                         " in T: 7 cells, 1 no-data, temperatures -14.24 to "
                                         "16.72, by the lapse rates of " +
                                         table + "\n" + UnratedLine());
    EXPECT_EQ(ReadFile(out), kSevenCellsJuly);
}

TEST_F(StationOptionsTest, NoOutputMayBeTheStationFileOrTheLapseTable) {
    const std::string station = folder_.File("station.csv");
    const std::string table = folder_.File("rates.csv");
    WriteFile(station, "month,temperature,elevation\n7,15,1200\n");
    fs::copy_file(kFixtures + "/builtin_lapse_table.csv", table);
    // Taken after both input files are in place and before the first run, so it is the state that
    // each refused run has to leave behind.
    const auto before = folder_.Snapshot();
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // Both cases ask for July alone, which needs no {month} in --out. The refusal is therefore
    // about the output being one of the inputs and not about the form of its name.
    const std::vector<Case> cases = {
        {{"--dem", kSevenCells, "--station", station, "--out", station},
         station + ": is the station file; choose another file for the temperatures"},
        {StationArgs(kSevenCells, "15", "7", table, {"--lapse-table", table}),
         table + ": is the lapse table; choose another file for the temperatures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const RunResult run = Cli(c.args);
        EXPECT_EQ(run.ShellStatus(), 2);
        EXPECT_EQ(run.err, "zorvale-cli: " + c.said + "\n");
        // Compared after each case, since a run that opened its output before looking at the paths
        // would already have emptied the user's own table.
        EXPECT_EQ(folder_.Snapshot(), before);
    }
}

}  // namespace
