// zorvale-cli run as a user runs it: exit status, what it says on standard error, nothing on
// standard output, and the output file written whole or left as it was. Also GDAL reading the
// grid that it writes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "percent_lines.h"
#include "scratch_folder.h"
#include "summary_times.h"

namespace {

namespace fs = std::filesystem;

// A build macro gives the folder of the fixtures as a string literal. Inside this unnamed
// namespace the name is found before one of the same spelling brought in by the using-directive
// below, so the tests read this one.
const std::string kFixtures = ZORVALE_FIXTURES;

using namespace zorvale::test_support;

// What a test compares after a run. A normal exit and a death by signal share one number, so a
// program killed by signal 13 shows 141 and cannot pass for one that failed with 1.
struct Finished {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

// Runs a program with its standard output and standard error captured, in `folder` when one is
// given.
Finished RunProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& folder = {}) {
    // The program's own name goes first, as argv[0]; the arguments follow in the order given,
    // which matters for cases such as "--" or an option given twice.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildSetup setup;
    setup.folder = folder;
    // The name has to be qualified: within this namespace a plain RunProgram finds the function
    // being defined here, whose parameters do not fit this call.
    RunResult run = zorvale::test_support::RunProgram(argv, setup);
    // A braced list is evaluated from left to right, so the status is taken before the two strings
    // are moved out of `run`.
    return {run.ShellStatus(), std::move(run.out), std::move(run.err)};
}

// An empty `args` runs the program bare, which the test of the usage text relies on. `folder`
// matters to tests that give relative file names; the rest pass absolute ones.
Finished Cli(const std::vector<std::string>& args, const std::string& folder = {}) {
    return RunProgram(ZORVALE_CLI, args, folder);
}

// The arguments of the July example: station at 1200 with 15 degrees.
std::vector<std::string> July(const std::string& dem, const std::string& out,
                              std::vector<std::string> more = {}) {
    // Each option and its value are two neighbouring elements. The mistakes test depends on that:
    // it looks an option up here and changes or erases the element after it.
    std::vector<std::string> args = {
        "--dem", dem, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", "7",
        "--out", out};
    // Extras go to the very end, so `more` can close the options with "--", leave an option
    // without its value, or repeat one that stands above: {"--month", "8"} comes after "--month 7"
    // and provokes "given twice".
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The seven values stand in the order of the elevations 900, 1200, 1500, 1501, 4600, no-data and
// 1000. One value goes on each line, ended by a blank and CR LF, with a blank where a minus sign
// would stand. The comparison is byte for byte, so a change in spacing or line ends fails it as
// surely as a wrong temperature.
const std::string kSevenCellsOut =
    "ncols 7 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 100 \r\n"
    "NODATA_value -9999 \r\n 15 \r\n 15 \r\n 10.38 \r\n 12.41 \r\n-14.24 \r\n-9999 \r\n"
    " 16.72 \r\n";

// Put in the output's place before a run. It is no valid grid, so finding it afterwards proves
// that the run left the file alone, and finding anything else proves that it was written.
const std::string kOldOutput = "an earlier temperature grid\r\n";

// GoogleTest builds a new fixture for each test, so no test sees another's files. The elevations
// stay in the fixtures' folder, outside the scratch folder, so that a listing of the scratch
// folder shows just what the test and the program put there.
class CliTest : public ::testing::Test {
  protected:
    // Must stay declared before `out_`, whose initialiser asks it for a path: members are
    // initialised in the order of their declaration.
    ScratchFolder folder_;
    std::string dem_ = kFixtures + "/seven_cells.asc";
    std::string out_ = folder_.File("out.asc");
};

// A target that exists and is not a regular file is written as a stream, as standard output
// is: /dev/null stays the device, a FIFO's reader gets the grid, and neither gets a .prj
// beside it, even from elevations that have one.
TEST_F(CliTest, ADeviceOrAFifoAsTheOutputIsWrittenAsAStreamAndNeverReplaced) {
    // The elevations are copied into the scratch folder so that a .prj can lie beside them.
    // Without one, the absence of a .prj beside the output would prove nothing.
    const std::string dem = folder_.File("dem.asc");
    fs::copy_file(dem_, dem);
    WriteFile(folder_ / "dem.prj", "PROJCS[\"a place\"]");
    // Everybody may list and enter the folder, because the run on /dev/null is made without
    // privileges and still has to reach dem.asc in it.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const std::string fifo = folder_.File("reader.asc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(target);
        // /dev/null.prj would lie outside the scratch folder, where the machine may already have
        // such a file. What is checked is therefore that its existence did not change, not that it
        // is absent.
        const bool hadPrj = fs::exists(fs::path(target).replace_extension(".prj"));
        std::string got;
        std::thread reader;
        if (target == fifo) {
            // The reader has to run beside the program: opening a FIFO for writing waits until
            // somebody opens it for reading. The read ends once the writer has closed its end, so
            // `got` then holds the whole stream.
            reader = std::thread([&] {
                std::ifstream in(fifo, std::ios::binary);
                got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            });
        }
        // /dev/null is written by an unprivileged user: a program that replaced it would fail
        // here rather than take the device away from the machine running the tests.
        std::vector<std::string> argv{ZORVALE_CLI};
        for (const std::string& arg : July(dem, target)) argv.push_back(arg);
        ChildSetup setup;
        // The FIFO was made with mode 0600, for its owner alone, so that run keeps the test's own
        // user.
        setup.unprivileged = target != fifo;
        const RunResult run = zorvale::test_support::RunProgram(argv, setup);
        // `got` is written by the thread and may be read only after this join.
        if (reader.joinable()) reader.join();
        EXPECT_EQ(run.exitCode, 0) << run.Describe();
        EXPECT_EQ(zorvale::test_support::WithTimesAsT(run.err),
                  "zorvale-cli: wrote " + target +
                      " in T: 7 cells, 1 no-data, temperatures -14.24 to 16.72\n" +
                      zorvale::test_support::UnratedLine());
        EXPECT_EQ(fs::exists(fs::path(target).replace_extension(".prj")), hadPrj);
        if (target == fifo) {
            EXPECT_EQ(got, kSevenCellsOut);
            EXPECT_TRUE(fs::is_fifo(fifo));
        } else {
            EXPECT_TRUE(fs::is_character_file(target));
        }
    }
    // The listing proves two things at once: no reader.prj was made although dem.prj exists, and
    // no temporary file stayed behind.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "dem.prj", "reader.asc"}));
}

TEST_F(CliTest, WritesTheGridAndSaysSoOnStandardError) {
    // What each variant without --quiet must say. The time a run takes varies, so the texts carry
    // "T" for it and WithTimesAsT brings the program's output to the same form before the
    // comparison.
    const std::string summary = "zorvale-cli: wrote " + out_ +
                                " in T: 7 cells, 1 no-data, temperatures -14.24 to 16.72\n" +
                                UnratedLine();
    struct Variant {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Every variant must produce the same bytes, whatever the spelling of the options or the
    // number of threads. 7.0000001 passes as July because single-precision numbers near 7 lie
    // about 4.8e-7 apart, so it rounds to exactly 7. The progress bar adds nothing to the expected
    // text because standard error is captured here and is no terminal.
    const std::vector<Variant> variants = {
        {"plain", July(dem_, out_), summary},
        {"quiet", July(dem_, out_, {"--quiet"}), ""},
        {"one thread", July(dem_, out_, {"--threads", "1"}), summary},
        {"three threads", July(dem_, out_, {"--threads=3"}), summary},
        {"eight threads, quiet", July(dem_, out_, {"--quiet", "--threads", "8"}), ""},
        {"a progress bar, off a terminal", July(dem_, out_, {"--progress=bar"}), summary},
        {"options in another order with =",
         {"--out=" + out_, "--month=7", "--anchor-elevation=1200", "--dem=" + dem_,
          "--anchor-temperature=15"},
         summary},
        {"a month that is 7 in single precision",
         {"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1.2e3", "--month",
          "7.0000001", "--out", out_},
         summary},
        // Any unique beginning of an option's name, as GNU tools take it.
        {"abbreviated options",
         {"--dem", dem_, "--anchor-t", "15", "--anchor-e=1200", "--mon", "7", "--o", out_, "--thr",
          "2"},
         summary},
        {"the end of the options",
         {"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", "7",
          "--out", out_, "--"},
         summary},
        {"the month by its name",
         {"--dem", dem_, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month",
          "Jul", "--out", out_},
         summary},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // Put back before each variant, so that a grid left by the variant before cannot pass for
        // this one's.
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(v.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(WithTimesAsT(run.err), v.err);
        EXPECT_EQ(ReadFile(out_), kSevenCellsOut);
        // A whole write leaves nothing but the grid itself: any temporary file would appear in
        // this list.
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.asc"});
    }
}

TEST_F(CliTest, HelpGoesToStandardOutputAndExitsZero) {
    // The third case shows that --help wins over a mistake elsewhere on the line: month 13 alone
    // would exit with 2.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--month", "13", "--help"}}) {
        const Finished run = Cli(args);
        EXPECT_EQ(run.status, 0);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the usage line.
        EXPECT_EQ(run.out.rfind("Usage: zorvale-cli --dem DEM.asc --anchor-temperature T", 0), 0U)
            << run.out;
        for (const char* option :
             {"--anchor-elevation", "--month", "--out", "--quiet", "--threads", "--format DRIVER",
              "--co NAME=VALUE", "--picture FILE.png", "--picture-size W", "--temperature-unit C|F",
              "--progress=lines", "GeoTIFF", "ESRI ASCII grid", ".prj", "--help", "--version",
              "--station FILE", "--lapse-table FILE", "--model banded|layered",
              "--elevation-unit m|ft", "--print-lapse-table", "--stations FILE.csv",
              "--stations-crs CRS", "--idw-power P", "--fit-lapse-rates",
              "--cross-validate FILE.csv",
              "--print-lapse-table --stations STATIONS.csv --fit-lapse-rates", "Exit status",
              "130 Ctrl-C", "129 SIGHUP", "143 SIGTERM",
              // a twelve-month example and a pipe example
              "--month all --out t_{month}.asc", "gunzip -c dem.asc.gz | zorvale-cli --dem - ",
              "--out - | gzip > t.asc.gz"}) {
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        }
        // The options' texts, wrapped from the table of options, fit a terminal of 88 columns.
        std::size_t start = 0;
        // `end` is set by the condition itself and `start` then moves past the newline found, so
        // `end - start` is a line's length without its newline.
        for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            EXPECT_LE(end - start, 88U) << run.out.substr(start, end - start);
        }
        // Pins one entry whole, with its indentation, its column for the explanation, the range
        // and the default in brackets, where the search above would find the option's name
        // anywhere.
        EXPECT_NE(run.out.find("  --picture-size W           the picture's long side in pixels, "
                               "200 to 20000 (1600)\n"),
                  std::string::npos);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
    }
}

TEST_F(CliTest, WithoutArgumentsTheUsageGoesToStandardErrorAndExitsTwo) {
    const Finished run = Cli({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The same text as --help prints, on the other stream and with another exit status, so scripts
    // can tell a request for help from a call with nothing in it.
    EXPECT_EQ(run.err, Cli({"--help"}).out);
    EXPECT_EQ(run.err.rfind("Usage: zorvale-cli --dem DEM.asc", 0), 0U) << run.err;
}

TEST_F(CliTest, VersionIsTheProjectVersion) {
    // As with --help, a wrong month on the same line does not stop the version from being printed.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"--version", "--month", "13"}}) {
        const Finished run = Cli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "zorvale-cli " ZORVALE_PROJECT_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

// A command line together with the one line that it must be refused with. The tests using it add
// the program's name in front and the hint at --help behind, so `said` holds just the part that
// differs.
struct Mistake {
    std::vector<std::string> args;
    std::string said;  // between "zorvale-cli: " and " (see zorvale-cli --help)"
};

TEST_F(CliTest, CommandLineMistakesExitTwoAndTouchNothing) {
    // Changes the value of one of July's own options: find gives the option's place and the
    // element after it is the value. `option` has to be present, since nothing checks for the end
    // of the list.
    const auto julyWith = [&](const std::string& option, const std::string& value) {
        std::vector<std::string> args = July(dem_, out_);
        *(std::find(args.begin(), args.end(), option) + 1) = value;
        return args;
    };
    const auto julyWithout = [&](const std::string& option) {
        std::vector<std::string> args = July(dem_, out_);
        const auto at = std::find(args.begin(), args.end(), option);
        // Takes out two elements, the option and its value. Removing the option alone would leave
        // the value behind as a stray argument and provoke another message than "missing".
        args.erase(at, at + 2);
        return args;
    };
    // Some neighbours mark a limit: 64 threads are the most, so 65 is refused; -3.5e38 lies just
    // beyond the single-precision range of about 3.4e38. "--pic" is ambiguous, while "--picture"
    // in full is accepted although it also begins "--picture-size", so an exact name wins over
    // abbreviations. After "--" even "--quiet" is no longer taken as an option.
    const std::vector<Mistake> mistakes = {
        {julyWith("--month", "13"), "--month must be a whole number from 1 to 12, found '13'"},
        {julyWith("--month", "7.5"), "--month must be a whole number from 1 to 12, found '7.5'"},
        {julyWith("--month", "0"), "--month must be a whole number from 1 to 12, found '0'"},
        {julyWith("--month", "-7"), "--month must be a whole number from 1 to 12, found '-7'"},
        {julyWith("--month", "Jully"),
         "--month must be a month from 1 to 12 or its English name (July or jul), found "
         "'Jully'"},
        {julyWith("--month", ""), "--month must be a whole number from 1 to 12, found ''"},
        {julyWith("--anchor-temperature", "warm"),
         "--anchor-temperature must be a number, found 'warm'"},
        {julyWith("--anchor-temperature", "nan"),
         "--anchor-temperature must be a number, found 'nan'"},
        // A decimal comma reads as a list of two temperatures.
        {julyWith("--anchor-temperature", "15,5"),
         "--anchor-temperature gives 2 temperatures for 1 month asked (give one, or one per "
         "month)"},
        {julyWith("--anchor-elevation", "1e39"),
         "--anchor-elevation must be a number within single precision, found '1e39'"},
        {julyWith("--anchor-temperature", "1e39"),
         "--anchor-temperature must be a number within single precision, found '1e39'"},
        {julyWith("--anchor-temperature", "-3.5e38"),
         "--anchor-temperature must be a number within single precision, found '-3.5e38'"},
        {julyWith("--dem", ""), "--dem must be the elevation grid's name, found ''"},
        {julyWith("--out", ""), "--out must be the temperature grid's name, found ''"},
        {July(dem_, out_, {"--threads", "0"}),
         "--threads must be a whole number from 1 to 64, found '0'"},
        {July(dem_, out_, {"--threads", "two"}),
         "--threads must be a whole number from 1 to 64, found 'two'"},
        // More threads than the sweep ever uses.
        {July(dem_, out_, {"--threads", "65"}),
         "--threads must be a whole number from 1 to 64, found '65'"},
        {July(dem_, out_, {"--anchor", "3"}),
         "'--anchor' is ambiguous: --anchor-temperature or --anchor-elevation"},
        {July(dem_, out_, {"--", "--quiet"}), "unknown option '--quiet'"},
        {July(dem_, out_, {"-x"}), "unknown option '-x'"},
        {July(dem_, out_, {"--quiet=yes"}), "unknown option '--quiet=yes'"},
        {July(dem_, out_, {"--co"}), "--co needs a creation option NAME=VALUE"},
        {July(dem_, out_, {"--colour", "red"}), "unknown option '--colour'"},
        {July(dem_, out_, {"extra.asc"}), "unknown option 'extra.asc'"},
        {July(dem_, out_, {"--month", "8"}), "--month is given twice"},
        {July(dem_, out_, {"--threads"}), "--threads needs a thread count"},
        {July(dem_, out_, {"--progress=dots"}), "--progress must be bar or lines, found 'dots'"},
        {July(dem_, out_, {"--progress", "%"}), "--progress must be bar or lines, found '%'"},
        {julyWithout("--out"), "missing --out (the temperature grid)"},
        {julyWithout("--dem"), "missing --dem (the elevation grid)"},
        {julyWithout("--month"), "missing --month (a month from 1 to 12)"},
        {julyWithout("--anchor-elevation"), "missing --anchor-elevation (a number)"},
        {{"--version=2"}, "unknown option '--version=2'"},
        {July(dem_, out_, {"--picture", "t.png", "--picture-size", "199"}),
         "--picture-size must be a whole number from 200 to 20000, found '199'"},
        {July(dem_, out_, {"--picture", "t.png", "--picture-size", "20001"}),
         "--picture-size must be a whole number from 200 to 20000, found '20001'"},
        {July(dem_, out_, {"--picture", "t.png", "--picture-size", "1600px"}),
         "--picture-size must be a whole number from 200 to 20000, found '1600px'"},
        {July(dem_, out_, {"--temperature-unit", "K"}),
         "--temperature-unit must be C or F, found 'K'"},
        {July(dem_, out_, {"--temperature-unit", ""}),
         "--temperature-unit must be C or F, found ''"},
        {July(dem_, out_, {"--picture-size", "800"}),
         "--picture-size applies to a picture (--picture FILE.png)"},
        {July(dem_, out_, {"--picture", "-"}), "--picture must be a PNG file's name, found '-'"},
        {July(dem_, out_, {"--picture"}), "--picture needs a PNG file's name"},
        {July(dem_, out_, {"--pic", "t.png"}), "'--pic' is ambiguous: --picture or --picture-size"},
    };
    for (const Mistake& m : mistakes) {
        // The arguments are quoted one by one so that a failure report shows an empty one as ''.
        std::string shown;
        for (const auto& arg : m.args) shown += " '" + arg + "'";
        SCOPED_TRACE(shown);
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(m.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zorvale-cli: " + m.said + " (see zorvale-cli --help)\n");
        // A mistake on the command line has to be found before the output is opened or replaced,
        // so the earlier grid is intact and no other file appears.
        EXPECT_EQ(ReadFile(out_), kOldOutput);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.asc"});
    }
}

TEST_F(CliTest, InputAndOutputFailuresExitOneAndLeaveTheOutputAsItWas) {
    const std::string bad = kFixtures + "/bad_cell.asc";
    struct Failure {
        const char* name;
        std::string dem;
        std::string out;
        std::string said;  // after "zorvale-cli: "
    };
    const std::vector<Failure> failures = {
        {"a cell that is not a number", bad, out_,
         bad + ": line 8, row 2, column 1: '12a' is not a number"},
        {"no such elevation grid", folder_.File("missing.asc"), out_,
         folder_.File("missing.asc") + ": cannot open: No such file or directory"},
        {"output folder does not exist", dem_, folder_.File("nowhere/out.asc"),
         folder_.File("nowhere/out.asc") + ": cannot create the temperature grid: the folder " +
             folder_.File("nowhere") + " does not exist"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(July(f.dem, f.out));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zorvale-cli: " + f.said + "\n");
        EXPECT_EQ(ReadFile(out_), kOldOutput);
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.asc"});
    }
    // Without an earlier output, none is created.
    fs::remove(out_);
    // Here nothing is there to be preserved, so the empty listing shows that a failed run leaves
    // no partial grid either.
    const Finished run = Cli(July(bad, out_));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{});
}

TEST_F(CliTest, RefusesToWriteOverTheElevationGridAsACommandLineMistake) {
    const std::string text = *ReadFile(dem_);
    const std::string dem = folder_.File("dem.asc");
    WriteFile(dem, text);
    // A second name for the same file: comparing the two paths as text would miss it.
    fs::create_symlink(dem, folder_.File("link.asc"));
    // Taken after the link was made, so the list holds both names and each refused run must leave
    // exactly these.
    const std::vector<std::string> before = folder_.Names();
    const std::string refused =
        ": is the elevation grid itself; choose another file for the "
        "temperatures\n";
    struct Spelling {
        std::string dem;
        std::string out;
        std::string folder;  // where the program runs
    };
    // Both directions are covered: the link as output and the link as elevations. The relative
    // pairs differ in spelling, "dem.asc" against "./dem.asc", and are resolved in the folder
    // where the program runs. The message repeats the output's name as it was typed, not a
    // resolved one.
    const std::vector<Spelling> spellings = {
        {dem, dem, ""},
        {dem, folder_.File("link.asc"), ""},
        {"dem.asc", "./dem.asc", folder_.path().string()},
        {"./link.asc", "dem.asc", folder_.path().string()},
    };
    for (const Spelling& s : spellings) {
        SCOPED_TRACE(s.dem + " -> " + s.out);
        const Finished run = Cli(July(s.dem, s.out), s.folder);
        // Status 2, as for other mistakes in the call, though finding it needs a look at the
        // files; the line carries no hint at --help.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zorvale-cli: " + s.out + refused);
        EXPECT_EQ(ReadFile(dem), text);
        EXPECT_EQ(folder_.Names(), before);
    }
}

// --- Several months ---------------------------------------------------------------------------

// The arguments of a run of the example station for `months`.
std::vector<std::string> Station(const std::string& dem, const std::string& months,
                                 const std::string& out, std::vector<std::string> more = {}) {
    // Like July, but `months` is passed through as text, so it may be a number, a name, a list
    // such as "1,7" or "all".
    std::vector<std::string> args = {
        "--dem", dem, "--anchor-temperature", "15", "--anchor-elevation", "1200", "--month", months,
        "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The number as {month} puts it into a file name: 7 gives '0' + 0 and '0' + 7, so "07", and 12
// gives "12". It holds for 0 to 99; beyond that the first character would be no digit.
std::string TwoDigits(int month) {
    return std::string(1, static_cast<char>('0' + month / 10)) +
           static_cast<char>('0' + month % 10);
}

TEST_F(CliTest, TwelveMonthsInOneRunEachAsItsOwnRunWritesIt) {
    // Each month alone first, the way users ran it before.
    std::vector<std::string> alone;
    // The reference for the runs below: month m ends up at alone[m - 1]. An assertion stops the
    // test at a failed run, because a missing entry would shift all the later months.
    for (int month = 1; month <= 12; ++month) {
        const Finished run = Cli(Station(dem_, std::to_string(month), out_, {"--quiet"}));
        ASSERT_EQ(run.status, 0) << run.err;
        alone.push_back(ReadFile(out_).value_or(""));
    }
    // The reference runs left out.asc behind; without removing it the listing below would hold a
    // thirteenth name.
    fs::remove(out_);
    const std::string pattern = folder_.File("t_{month}.asc");
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const Finished run = Cli(Station(dem_, "all", pattern, {"--threads", threads}));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        const std::string t = folder_.File("t_");
        const std::string err = WithTimesAsT(run.err);
        const std::string from = " in T: ";
        // The first line must be January's whatever the number of threads, so the order of the
        // summaries does not depend on which thread finishes first.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1),
                  "zorvale-cli: January: wrote " + t + "01.asc" + from +
                      "7 cells, 1 no-data, temperatures -6.08 to 16.24\n");
        // Twelve summaries and one shared line about the unrated cells, which starts with "every
        // month: " instead of being repeated for each month.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 13);
        EXPECT_TRUE(run.err.ends_with(zorvale::test_support::UnratedLine("every month: ")))
            << run.err;
        EXPECT_NE(err.find("zorvale-cli: July: wrote " + t + "07.asc" + from +
                           "7 cells, 1 no-data, temperatures -14.24 to 16.72\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(err.find("\nzorvale-cli: December: wrote " + t + "12.asc" + from),
                  std::string::npos);
        std::vector<std::string> names;
        for (int month = 1; month <= 12; ++month) {
            names.push_back("t_" + TwoDigits(month) + ".asc");
            // Ties the joint run to the separate ones byte for byte: sharing one reading of the
            // elevations must not change any month's temperatures.
            EXPECT_EQ(ReadFile(folder_ / names.back()), alone[month - 1]) << names.back();
        }
        EXPECT_EQ(folder_.Names(), names);
    }
    // The comparisons above only show that both ways agree with each other; this fixes July to the
    // known grid.
    EXPECT_EQ(alone[6], kSevenCellsOut);
}

TEST_F(CliTest, OneMonthWithAPlaceholderSaysWhatOneMonthSays) {
    // The name gets its "07", yet the summary has no "July: " in front: that prefix depends on how
    // many months are asked, not on the placeholder.
    const Finished run = Cli(Station(dem_, "7", folder_.File("t_{month}.asc")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(WithTimesAsT(run.err),
              "zorvale-cli: wrote " + folder_.File("t_07.asc") +
                  " in T: 7 cells, 1 no-data, temperatures -14.24 to 16.72\n" + UnratedLine());
    EXPECT_EQ(ReadFile(folder_ / "t_07.asc"), kSevenCellsOut);
}

TEST_F(CliTest, MonthListAndOutputMistakesExitTwoAndTouchNothing) {
    const std::string pattern = folder_.File("t_{month}.asc");
    // "6-8,7" is refused because the range already covers 6, 7 and 8. Two months into out.asc are
    // refused because the second grid would have to replace the first; the message names the ways
    // that do hold several months.
    const std::vector<Mistake> mistakes = {
        {Station(dem_, "1,13", pattern), "--month: '13' is not a month from 1 to 12 (in '1,13')"},
        {Station(dem_, "6-8,7", pattern), "--month: month 7 is given twice (in '6-8,7')"},
        {Station(dem_, "1,,2", pattern), "--month: an item of the list is empty (in '1,,2')"},
        {Station(dem_, "1,2", out_),
         "--out must contain {month} when several months are asked (--out t_{month}.asc gives "
         "t_01.asc, t_02.asc, ...), or name one GeoTIFF (--out t.tif) for a band per month or "
         "one NetCDF file (--out t.nc) for a time axis of months"},
        {Station(dem_, "all", "-"),
         "--out - writes one month only; give --out a file name with {month} for several "
         "months"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.said);
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(m.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zorvale-cli: " + m.said + " (see zorvale-cli --help)\n");
        EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.asc"});
        EXPECT_EQ(ReadFile(out_), kOldOutput);
    }
}

TEST_F(CliTest, SeveralMonthsLeaveEveryOutputAsItWasWhenOneFails) {
    // July's folder exists and August's does not, so July's grid could be written and only
    // August's cannot. An output replaced as soon as it was ready would lose July's old grid.
    fs::create_directory(folder_ / "07");
    WriteFile(folder_ / "07" / "t.asc", kOldOutput);
    const auto before = folder_.Snapshot();
    // August's folder does not exist; a bad cell fails every month.
    const std::string perMonth = folder_.File("{month}/t.asc");
    Finished run = Cli(Station(dem_, "7,8", perMonth));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zorvale-cli: " + folder_.File("08/t.asc") +
                           ": cannot create the temperature grid: the folder " +
                           folder_.File("08") + " does not exist\n");
    EXPECT_EQ(folder_.Snapshot(), before);
    // With both folders present the second run gets past the check of the folders and fails at the
    // bad cell instead, which is the other way for all the months to fail together.
    fs::create_directory(folder_ / "08");
    const auto withAugust = folder_.Snapshot();
    const std::string bad = kFixtures + "/bad_cell.asc";
    run = Cli(Station(bad, "7,8", perMonth));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "zorvale-cli: " + bad + ": line 8, row 2, column 1: '12a' is not a number\n");
    EXPECT_EQ(folder_.Snapshot(), withAugust);
}

TEST_F(CliTest, SeveralMonthsPutTheElevationsPrjBesideEveryGrid) {
    const std::string dem = folder_.File("dem.asc");
    WriteFile(dem, ReadFile(dem_).value_or(""));
    // The text has to come out unchanged beside every grid, and t_01.prj and t_07.prj show that it
    // follows each month's own file name.
    const std::string prj = "GEOGCS[\"WGS 84\"]";
    WriteFile(folder_ / "dem.prj", prj);
    const Finished run = Cli(Station(dem, "1,7", folder_.File("t_{month}.asc"), {"--quiet"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dem.asc", "dem.prj", "t_01.asc",
                                                         "t_01.prj", "t_07.asc", "t_07.prj"}));
    EXPECT_EQ(ReadFile(folder_ / "t_01.prj"), prj);
    EXPECT_EQ(ReadFile(folder_ / "t_07.prj"), prj);
    EXPECT_EQ(ReadFile(folder_ / "t_07.asc"), kSevenCellsOut);
}

TEST_F(CliTest, AFilePerMonthTakesAnyFormatAndOnlyStandardOutputIsRefusedARaster) {
    // A GeoTIFF per month holds what a run of that month alone writes.
    const Finished months = Cli(Station(dem_, "1,7", folder_.File("t_{month}.tif"), {"--quiet"}));
    ASSERT_EQ(months.status, 0) << months.err;
    const Finished july = Cli(Station(dem_, "7", folder_.File("july.tif"), {"--quiet"}));
    ASSERT_EQ(july.status, 0) << july.err;
    // Checked before the conversions below, since those add .asc files to the same folder.
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"july.tif", "t_01.tif", "t_07.tif"}));
    // GDAL may store the compressed tiles in another order: the cells are compared.
    const auto cells = [&](const char* name) {
        const std::string asc = folder_.File(std::string(name) + ".asc");
        const std::string line = "gdal_translate -q -of AAIGrid '" +
                                 folder_.File(std::string(name) + ".tif") + "' '" + asc + "'";
        // The shell runs gdal_translate, so the test needs it installed. The grid goes through
        // text to make two rasters comparable that may differ as files and still hold equal cells.
        EXPECT_EQ(std::system(line.c_str()), 0);
        return ReadFile(asc);
    };
    EXPECT_EQ(cells("t_07"), cells("july"));

    // Standard output takes one month of an ESRI ASCII grid, as it goes.
    const Finished toPipe = Cli(Station(dem_, "7", "-", {"--format", "GTiff"}));
    EXPECT_EQ(toPipe.status, 2);
    EXPECT_EQ(toPipe.err, "zorvale-cli: standard output takes one month as an ESRI ASCII grid\n");
}

// A GeoTIFF's notes: tests/gis/test_raster_cli.cpp.
TEST_F(CliTest, AReplacedGridTakesGdalsNotesOnTheOldOneWithIt) {
    // As QGIS leaves them once it has drawn a layer: statistics and the band's name.
    const std::string notes =
        "<PAMDataset><PAMRasterBand band=\"1\"><Description>January</Description>"
        "<Metadata><MDI key=\"STATISTICS_MAXIMUM\">99</MDI></Metadata></PAMRasterBand>"
        "</PAMDataset>\n";
    const std::string out = folder_.File("t.asc");
    WriteFile(out, kOldOutput);
    // GDAL reads NAME.aux.xml together with NAME, so these notes describe the old grid: a largest
    // value of 99 would be wrong for the new one.
    WriteFile(out + ".aux.xml", notes);
    // A run that fails keeps the old grid, and with it its notes.
    const Finished failed = Cli(July(kFixtures + "/bad_cell.asc", out, {"--quiet"}));
    ASSERT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(ReadFile(out), kOldOutput);
    EXPECT_EQ(ReadFile(out + ".aux.xml"), notes);

    const Finished run = Cli(July(dem_, out, {"--quiet"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFile(out), kOldOutput);
    // The notes go with the grid that they describe. Left in place, they would make GDAL report
    // the old statistics and the name January for July's temperatures.
    EXPECT_FALSE(fs::exists(out + ".aux.xml"));
}

// --- Progress for programs that read it ------------------------------------------------------

// An ESRI ASCII grid of `rows` rows of 500 cells, large enough to be read in several blocks.
std::string LargeGrid(int rows) {
    // The elevations run from 900 to at most 3399 and repeat the same way in each run: row 1,
    // column 2 (counted from 0) gives 900 + (7 + 26) % 2500 = 933. No no-data line is written.
    // With 2000 rows it is a million cells, roughly five megabytes of text.
    std::string grid =
        "ncols 500\nnrows " + std::to_string(rows) + "\nxllcorner 0\nyllcorner 0\ncellsize 30\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 500; ++c) grid += std::to_string(900 + (r * 7 + c * 13) % 2500) + " ";
        grid += "\n";
    }
    return grid;
}

TEST_F(CliTest, ProgressLinesCountUpToAHundredAndTheGridIsTheSame) {
    const std::string dem = folder_.File("large.asc");
    WriteFile(dem, LargeGrid(2000));
    struct Variant {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> progress;
        bool summary;
    };
    // --quiet stands among the progress options rather than in `args`, because the reference run
    // below adds its own --quiet to `args` and must not show any progress.
    const std::vector<Variant> variants = {
        {"quiet", July(dem, out_), {"--progress=lines", "--quiet"}, false},
        {"with the summary after them", July(dem, out_), {"--progress", "lines"}, true},
        {"one thread", July(dem, out_, {"--threads", "1"}), {"--progress=lines", "--quiet"}, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string out = *(std::find(v.args.begin(), v.args.end(), "--out") + 1);
        std::vector<std::string> quiet = v.args;
        quiet.push_back("--quiet");
        // The reference: the same command without progress lines. Whatever reporting does, the
        // grid has to equal this one.
        ASSERT_EQ(Cli(quiet).status, 0);
        const std::optional<std::string> expected = ReadFile(out);
        ASSERT_TRUE(expected);
        // Without this, a second run that wrote nothing would still find the reference's grid and
        // pass.
        fs::remove(out);

        std::vector<std::string> args = v.args;
        args.insert(args.end(), v.progress.begin(), v.progress.end());
        const Finished run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        std::string rest;
        // Separates the percentages from the remaining text, which goes to `rest`, so that both
        // can be judged on their own.
        const std::vector<int> percents = PercentLines(run.err, rest);
        EXPECT_GE(percents.size(), 2U) << run.err;
        EXPECT_TRUE(ClimbToAHundred(percents)) << run.err;
        // --quiet silences the summary and leaves the progress lines, so a program that reads them
        // gets nothing else. The summary is compared only as far as its fixed beginning.
        if (v.summary) {
            EXPECT_EQ(rest.rfind("zorvale-cli: wrote " + out + " ", 0), 0U) << run.err;
        } else {
            EXPECT_EQ(rest, "");
        }
        EXPECT_EQ(ReadFile(out), expected);
    }
}

// --- Pipes ------------------------------------------------------------------------------------

// Runs a shell command line, with the program and the files named in it.
Finished Shell(const std::string& shell, const std::string& line, const std::string& folder) {
    // The whole line is one argument after -c, so pipes, redirections and quotes in it are the
    // shell's to interpret. File names in it are relative to `folder`.
    return RunProgram(shell, {"-c", line}, folder);
}

// --points: the table of sites, its option mistakes and the mistakes of the sites file.
TEST_F(CliTest, SitesGoToOneTableOfEveryMonthAskedEvenOnStandardOutput) {
    const std::string sites = folder_.File("sites.csv");
    // The cells are 100 wide from x = 0 and the single row covers y from 0 to 100. B at 650 falls
    // in column 650 / 100 + 1 = 7 and E at 250 in column 3. D at 750 is past the right edge at
    // 700. C at 550 would be in the no-data column 6, but y = 0 lies on the lower edge and counts
    // as outside, so the summary says 2 outside and 0 on no-data.
    WriteFile(sites, "plot,x,y\nA,50,50\nB,650,99.5\nC,550,0\nD,750,50\nE,250,50\n");
    // Two months to "-" are refused for grids but fit here, since each month becomes a column of
    // one table.
    const Finished run = Cli(Station(dem_, "jan,jul", "-", {"--points", sites}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "plot,x,y,row,column,elevation,jan,jul,note\n"
              "A,50,50,1,1,900,15,15,\n"
              "B,650,99.5,1,7,1000,16.24,16.72,\n"
              "C,550,0,,,,,,outside the grid\n"
              "D,750,50,,,,,,outside the grid\n"
              "E,250,50,1,3,1500,14.43,10.38,\n");
    EXPECT_EQ(WithTimesAsT(run.err),
              "zorvale-cli: wrote standard output in T: 5 sites, 2 outside the grid, 0 on no-data "
              "cells\n");

    const std::string table = folder_.File("t.csv");
    const Finished toFile = Cli(Station(dem_, "6", table, {"--points", sites, "--quiet"}));
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.err, "");
    // The header with its newline takes 39 characters and "A,50,50,1" the other 9, so the
    // comparison stops inside the first site's row, before its elevation and temperature.
    EXPECT_EQ(ReadFile(table).value_or("").substr(0, 48),
              "plot,x,y,row,column,elevation,jun,note\nA,50,50,1");
}

TEST_F(CliTest, SitesMistakesExitTwoInOneLineAndTouchNothing) {
    const std::string sites = folder_.File("sites.csv");
    WriteFile(sites, "plot,x,y\nA,50,50\n");
    // These are found from the options alone and so carry the hint at --help, unlike the mistakes
    // in the file further down. Without --points, its companion --points-crs is refused rather
    // than ignored.
    const std::vector<Mistake> mistakes = {
        {July(dem_, out_, {"--points-crs", "EPSG:4326"}),
         "--points-crs applies to the sites of --points"},
        {July(dem_, out_, {"--points", ""}), "--points must be the sites file's name, found ''"},
        {July(dem_, out_, {"--points", sites, "--points-crs", ""}),
         "--points-crs must be a coordinate system (EPSG:4326, say), found ''"},
        {July(dem_, out_, {"--points", sites, "--format", "GTiff"}),
         "--points writes a CSV table; --format and --co apply to grids"},
        {July(dem_, out_, {"--points"}), "--points needs a sites file"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.said);
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(m.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "zorvale-cli: " + m.said + " (see zorvale-cli --help)\n");
        EXPECT_EQ(ReadFile(out_), kOldOutput);
    }
    const std::pair<std::string, std::string> files[] = {
        {"plot,x,north\nA,50,50\n",
         ": line 1: the header row names no y column (its columns: plot, x, north)"},
        {"plot,x,y\nA,50,50\nB,5O,50\n",
         ": line 3, column 2: the x coordinate must be a number, found '5O'"},
    };
    for (const auto& [text, said] : files) {
        SCOPED_TRACE(said);
        WriteFile(sites, text);
        WriteFile(out_, kOldOutput);
        const Finished run = Cli(July(dem_, out_, {"--points", sites}));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zorvale-cli: " + sites + said + "\n");
        EXPECT_EQ(ReadFile(out_), kOldOutput);
        EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"out.asc", "sites.csv"}));
    }
}

// Adds a grid too large to pass through a pipe in one piece, and the July grid that every other
// way of feeding the program has to reproduce. Both are made anew for each of its tests.
class CliPipeTest : public CliTest {
  protected:
    void SetUp() override {
        // The seven cells over and over: many blocks of input and output.
        std::string text =
            "ncols 7\r\nnrows 150000\r\nxllcorner 0\r\nyllcorner 0\r\n"
            "cellsize 100\r\nNODATA_value -9999\r\n";
        for (int row = 0; row < 150000; ++row) text += "900 1200 1500 1501 4600 -9999 1000\r\n";
        WriteFile(big_, text);
        // The reference has to come from a run: the seven expected values repeated would be wrong.
        // Equal rows do not give equal temperatures, as the highest here is 17.58 while one row
        // alone reaches 16.72.
        const Finished run = Cli(Station(big_, "7", bigOut_, {"--quiet"}));
        ASSERT_EQ(run.status, 0) << run.err;
        expected_ = ReadFile(bigOut_).value_or("");
        // More than 5 MiB (5 << 20 = 5242880 bytes). A smaller output might fit into a pipe's
        // buffer, and the tests of pipes would then prove little.
        ASSERT_GT(expected_.size(), 5U << 20);
    }
    // The command as shell text. `dem` and `out` go in unquoted on purpose, so that "<(cat
    // big.asc)" reaches bash as a process substitution and not as a file's name.
    std::string Args(const std::string& dem, const std::string& out) const {
        return std::string(ZORVALE_CLI) + " --dem " + dem +
               " --anchor-temperature 15 --anchor-elevation 1200 --month 7 --out " + out;
    }

    std::string big_ = folder_.File("big.asc");
    std::string bigOut_ = folder_.File("big-t.asc");
    std::string expected_;
};

TEST_F(CliPipeTest, GzippedGridInGzippedTemperaturesOut) {
    const std::string line = "gzip -c big.asc > dem.asc.gz && gunzip -c dem.asc.gz | " +
                             Args("-", "-") + " | gzip > t.asc.gz && gunzip -c t.asc.gz > t.asc";
    const Finished run = Shell("sh", line, folder_.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // 150000 rows of seven cells make 1050000, with one no-data cell in each row. The 900000
    // handed to UnratedLine is the remainder, the cells that hold an elevation.
    EXPECT_EQ(WithTimesAsT(run.err),
              "zorvale-cli: wrote standard output in T: 1050000 cells, 150000 no-data, "
              "temperatures -14.24 to 17.58\n" +
                  UnratedLine("", "900000"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both grids, megabytes of text, on
    // a difference.
    EXPECT_TRUE(ReadFile(folder_ / "t.asc") == expected_) << "the piped grid differs";
}

TEST_F(CliPipeTest, StandardInputANamedPipeAndProcessSubstitutionWorkAsAFileDoes) {
    struct Way {
        const char* name;
        const char* shell;
        std::string line;
    };
    // The named pipe's cat runs in the background, as its opening of the FIFO waits for a reader;
    // in the foreground the program would never be started. Process substitution is no part of
    // plain sh, so that line needs bash.
    const std::vector<Way> ways = {
        {"standard input from a file", "sh", Args("-", "t.asc") + " < big.asc"},
        {"standard input from a pipe", "sh", "cat big.asc | " + Args("-", "t.asc")},
        {"a named pipe", "sh",
         "mkfifo fifo && { cat big.asc > fifo & } && " + Args("fifo", "t.asc")},
        {"process substitution", "bash", Args("<(cat big.asc)", "t.asc")},
        {"to standard output", "sh", Args("big.asc", "-") + " > t.asc"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Clears what the way before left: an old t.asc could pass for this one's result, and
        // mkfifo fails when the name is taken.
        fs::remove(folder_ / "t.asc");
        fs::remove(folder_ / "fifo");
        const Finished run = Shell(way.shell, way.line, folder_.path().string());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadFile(folder_ / "t.asc") == expected_) << "the grid differs";
    }
}

TEST_F(CliPipeTest, SeveralMonthsFromOneReadingOfAPipe) {
    std::vector<std::string> alone;
    for (const char* month : {"1", "12"}) {
        // This overwrites the July grid on disk, which does no harm because SetUp has already read
        // it into `expected_`.
        const Finished run = Cli(Station(big_, month, bigOut_, {"--quiet"}));
        ASSERT_EQ(run.status, 0) << run.err;
        alone.push_back(ReadFile(bigOut_).value_or(""));
    }
    // A pipe can be read once, so the three months must come from the same pass over the
    // elevations. The quotes hand {month} to the program untouched by the shell.
    const std::string line = "cat big.asc | " + std::string(ZORVALE_CLI) +
                             " --dem - --anchor-temperature 15 --anchor-elevation 1200 "
                             "--month 1,7,12 --out 't_{month}.asc'";
    const Finished run = Shell("sh", line, folder_.path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    // A summary for each month, and one line on the cells before the first band cell.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_TRUE(ReadFile(folder_ / "t_01.asc") == alone[0]) << "January differs";
    EXPECT_TRUE(ReadFile(folder_ / "t_07.asc") == expected_) << "July differs";
    EXPECT_TRUE(ReadFile(folder_ / "t_12.asc") == alone[1]) << "December differs";
}

TEST_F(CliPipeTest, AFailurePartWayThroughStandardOutputSaysTheGridIsIncomplete) {
    std::string text = ReadFile(big_).value_or("");
    text.replace(text.size() - 6, 4, "10x0");
    WriteFile(folder_ / "bad.asc", text);
    const std::string incomplete =
        "zorvale-cli: the temperature grid on standard output is incomplete\n";

    Finished run = Shell("sh", Args("bad.asc", "-"), folder_.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "zorvale-cli: bad.asc: line 150006, row 150000, column 7: '10x0' is not "
              "a number\n" +
                  incomplete);
    // A stream cannot be taken back, so by the time the bad cell is met some output has gone out.
    // It must be shorter than the full grid and agree with its beginning.
    EXPECT_FALSE(run.out.empty());
    EXPECT_LT(run.out.size(), expected_.size());
    EXPECT_EQ(expected_.compare(0, run.out.size(), run.out), 0) << "what was written is wrong";

    // Into a named file the same mistake leaves nothing at all, so the line about an incomplete
    // grid is absent.
    run = Shell("sh", "cat bad.asc | " + Args("-", "t.asc"), folder_.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "zorvale-cli: standard input: line 150006, row 150000, column 7: '10x0' "
              "is not a number\n");
    EXPECT_FALSE(fs::exists(folder_ / "t.asc"));

    // A reader that stops reading.
    run = Shell("bash", Args("big.asc", "-") + " | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}",
                folder_.path().string());
    // PIPESTATUS[0] is the program's own status, where the pipeline's would be head's. A program
    // ended by the broken pipe's signal would give 128 + 13 = 141; status 1 and a message show
    // that the failed write was noticed and reported.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zorvale-cli: standard output: cannot write: Broken pipe\n" + incomplete);
}

// --- GDAL -------------------------------------------------------------------------------------

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // Looks through PATH as a shell does, folder by folder, and takes the first place where
        // the tool may be executed. Empty entries are passed over.
        if (!folder.empty() && access((fs::path(folder) / tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A grid west of Greenwich whose no-data value is -32768: GDAL must place it at its corner,
// know its no-data value and read its cells.
TEST(GdalReadsTheOutput, CornerNoDataValueAndCells) {
    // GDAL's tools are optional for this test: a machine without them skips it rather than
    // failing.
    if (!OnPath("gdalinfo") || !OnPath("gdal_translate")) {
        GTEST_SKIP() << "GDAL's gdalinfo and gdal_translate are not installed (gdal-bin)";
    }
    ScratchFolder folder;
    const std::string out = folder.File("west.asc");
    const Finished run = Cli(July(kFixtures + "/west_of_greenwich.asc", out, {"--quiet"}));
    ASSERT_EQ(run.status, 0) << run.err;

    const Finished info = RunProgram("gdalinfo", {out});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Size is 3, 2"), std::string::npos) << info.out;
    // GDAL's origin is the north-west corner, whereas the ESRI header gives the lower left one.
    // Two rows of 0.5 above a lower edge at 35.25 give 36.25.
    EXPECT_NE(info.out.find("Origin = (-120.500000000000000,36.250000000000000)"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Pixel Size = (0.500000000000000,-0.500000000000000)"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("NoData Value=-32768\n"), std::string::npos) << info.out;

    // Cell centres and values, row by row from the north.
    const Finished xyz = RunProgram("gdal_translate", {"-q", "-of", "XYZ", out, "/vsistdout/"});
    ASSERT_EQ(xyz.status, 0) << xyz.err;
    struct Cell {
        double x, y, value;
    };
    // Centres lie half a cell inside the corner: -120.5 + 0.25 = -120.25 and 36.25 - 0.25 = 36.0.
    // The second row is 0.5 further south.
    const std::vector<Cell> expected = {
        {-120.25, 36.0, 12.41}, {-119.75, 36.0, -32768}, {-119.25, 36.0, -14.24},
        {-120.25, 35.5, 17.58}, {-119.75, 35.5, 15},     {-119.25, 35.5, -32768},
    };
    std::istringstream lines(xyz.out);
    std::vector<Cell> read;
    for (Cell c{}; lines >> c.x >> c.y >> c.value;) read.push_back(c);
    // An assertion, because the loop below indexes `expected` by the cells read.
    ASSERT_EQ(read.size(), expected.size()) << xyz.out;
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_DOUBLE_EQ(read[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(read[i].y, expected[i].y);
        // The coordinates are quarters and halves, exact in binary, but 12.41 is not. Held in
        // single precision such a value is off by less than 1e-6, so the tolerance allows that and
        // still catches a wrong second decimal.
        EXPECT_NEAR(read[i].value, expected[i].value, 1e-5);
    }
}

}  // namespace
