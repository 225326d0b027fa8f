// Whole calculation runs with a scripted user: what is shown, in which order, what each answer
// leads to, and the bytes left on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "run/run_calculation.h"
#include "scripted_dialogue.h"
#include "test_files.h"

namespace zorvale::testing {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::optional<std::string>>;

// Runs RunCalculation with a list of answers and compares three things: the sequence of boxes
// shown, the files in a scratch folder, and the picture handed back. The answers go in the order
// elevation grid, temperature, elevation, month, output; notices and the progress dialog take
// none. The expected grids are not written out here but come from the command line program, run on
// the same input with the same answers. The parameterised suites derive from one fixture and bend
// a good list of answers in one place: a cancel, a wrong answer or a bad path.
const std::string kFilter = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";

// These constants are compared whole with what the run shows, so a change to a prompt or a title
// in the program has to be made here too.
const Shown kFirstNotice{Shown::Message, "Please select DEM/Elevation file",
                         "Where is the DEM File Located?"};
const Shown kTemperatureBox{Shown::Text, "Enter MMAT for Anchor Elevation",
                            "Mean Monthly Temperature"};
const Shown kElevationBox{Shown::Text, "Please Enter the Elevation of Your Anchor Station",
                          "Elevation of Anchor Station"};
const Shown kMonthBox{Shown::Text, "Enter the Month of Interest (1-12)",
                      "Which Month Are You Interested In?"};
const Shown kOutputNotice{Shown::Message, "Please Name The Output File", "Output Locattion?"};
const Shown kDone{Shown::Message, "Calculation of Mean Monthly Temperature Complete", "Done"};

// Looks for the whole entry, text and title included; AnyOfKind below is the wider check, for when
// no box of a kind may appear whatever it says.
bool Contains(const std::vector<Shown>& shown, const Shown& wanted) {
    return std::find(shown.begin(), shown.end(), wanted) != shown.end();
}

bool AnyOfKind(const std::vector<Shown>& shown, Shown::Kind kind) {
    return std::any_of(shown.begin(), shown.end(),
                       [kind](const Shown& s) { return s.kind == kind; });
}

class RunCalculationTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(dem, kSmallDem); }

    // Plays one run and returns what was shown. An answer of nullopt stands for Cancel. The list
    // must be exactly as long as the run needs: a leftover answer fails the test, which is how a
    // run that ends too early is noticed. The picture is overwritten by each run, while the
    // choosers keep their state, so a second call in the same test acts as a later run in the same
    // session.
    std::vector<Shown> Run(const Answers& answers, bool pressCancelInProgress = false) {
        ScriptedDialogue dialogue(answers);
        dialogue.pressCancelInProgress = pressCancelInProgress;
        picture = RunCalculation(dialogue, CommonDialog1, CommonDialog3);
        EXPECT_EQ(dialogue.unusedAnswers(), 0U) << "the run ended before every answer was asked";
        return dialogue.shown;
    }

    // Must stay above dem and out: members are initialised in the order of their declaration, and
    // both paths are built from this folder.
    ScratchFolder folder;
    const std::string dem = folder / "dem.asc";
    const std::string out = folder / "temperatures.asc";
    FileChooser CommonDialog1;
    FileChooser CommonDialog3;
    // What the last run gave the main window to show.
    std::shared_ptr<const Picture> picture;
};

TEST_F(RunCalculationTest, ShowsEveryBoxInOrderThenTheCompletionNotice) {
    // The places in this list are relied on by other tests: the open chooser is entry 1, the
    // temperature, elevation and month boxes are 2 to 4, and the save chooser is 6.
    const std::vector<Shown> expected{
        kFirstNotice,
        {Shown::OpenChooser, "", kFilter, true},
        kTemperatureBox,
        kElevationBox,
        kMonthBox,
        kOutputNotice,
        // With no file of its own to propose, the save chooser opens where the elevation grid is.
        {Shown::SaveChooser, "", kFilter, false, folder.path().string()},
        {Shown::Progress, "", ""},
        kDone,
    };
    EXPECT_EQ(Run({dem, "12.5", "850", "7", out}), expected);
    ASSERT_NE(picture, nullptr) << "the map of the grid written";
    // One month was asked, so there is one map.
    EXPECT_EQ(picture->maps.size(), 1U);
}

// --- The grid written ---------------------------------------------------------------------

struct AnswerSet {
    // Becomes the end of the test's name, so it may hold letters and digits but no blanks or
    // punctuation.
    const char* name;
    std::string temperature, elevation, month;
};

class WritesTheCliBytes : public RunCalculationTest,
                          public ::testing::WithParamInterface<AnswerSet> {};

TEST_P(WritesTheCliBytes, ForTheSameAnswers) {
    const AnswerSet& a = GetParam();
    // Done as the last entry also rules out a warning after it, which a run with cells outside the
    // bands would show.
    ASSERT_EQ(Run({dem, a.temperature, a.elevation, a.month, out}).back(), kDone);
    const auto expected = CliOutput(dem, a.temperature, a.elevation, a.month, folder / "cli.asc");
    // The command line program writes to a file of its own, so the two grids can be compared
    // without one replacing the other. The check comes before the dereference below, since there
    // is no value if that run gave no grid.
    ASSERT_TRUE(expected);
    EXPECT_EQ(ReadFile(out), *expected);
}

// Answers chosen so that a field read into the wrong place, or rounded to the wrong precision,
// changes the grid.
INSTANTIATE_TEST_SUITE_P(Answers, WritesTheCliBytes,
                         ::testing::Values(AnswerSet{"July", "12.5", "850", "7"},
                                           AnswerSet{"JanuaryBelowZero", "-3.5", "1600", "1"},
                                           AnswerSet{"FractionalElevation", "20.123456789",
                                                     "1400.3", "12"},
                                           AnswerSet{"BlanksAroundAnswers", " 8.25 ", " 0", "3 "},
                                           // The month as the command line takes it too.
                                           AnswerSet{"MonthByItsShortName", "12.5", "850", "jul"},
                                           AnswerSet{"MonthByName", "-1", "1250", "February"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What the command line warns of, the run says too ----------------------------------

// A grid wholly below the lapse table's bands gives every cell the station's temperature: the
// grid is written and "Done" says so as always, then a warning in the command line's words.
TEST_F(RunCalculationTest, CellsThatTakeTheStationsTemperatureAreWarnedOfAfterDone) {
    const std::string low = folder / "low.asc";
    WriteFile(low,
              "ncols 3\r\nnrows 1\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n"
              "NODATA_value -9999\r\n400 -9999 900\r\n");
    // The no-data cell is left out of the count: of 400, -9999 and 900, two cells hold data and
    // both lie below the bands, hence the \"2 of 2 cells\" looked for below.
    const std::vector<Shown> shown = Run({low, "15", "1200", "7", out});
    // The size is unsigned, so with fewer than two entries the index size - 2 would wrap round to
    // a huge number.
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(shown[shown.size() - 2], kDone);
    const RunResult cli =
        RunProgram({ZORVALE_CLI, "--dem", low, "--anchor-temperature", "15", "--anchor-elevation",
                    "1200", "--month", "7", "--out", folder / "cli.asc"});
    ASSERT_EQ(cli.exitCode, 0) << cli.Describe();
    const std::string prefix = "zorvale-cli: 2 of 2 cells ";
    const std::size_t at = cli.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << cli.err;
    // Cuts the sentence out of the error output: 13 is the length of \"zorvale-cli: \", and the
    // cut ends before the line break. With the prefix at 0 and the break at 60, it takes 47
    // characters from position 13. The box shows the same sentence with a full stop added.
    const std::string line = cli.err.substr(at + 13, cli.err.find('\n', at) - at - 13);
    EXPECT_EQ(shown.back(), (Shown{Shown::Warning, line + ".", "Warning"}));
    EXPECT_EQ(ReadFile(out), ReadFile(folder / "cli.asc"));

    // A grid with a band cell first has nothing to warn of.
    EXPECT_EQ(Run({dem, "15", "1200", "7", out}).back(), kDone);
}

// --- Cancel means cancel ------------------------------------------------------------------

struct CancelCase {
    const char* name;
    std::size_t answer;  // which answer is cancelled
    Shown::Kind lastShown;
};

class CancelEndsTheRun : public RunCalculationTest,
                         public ::testing::WithParamInterface<CancelCase> {};

// Cancels at one box and expects the run to end there. The earlier grid is written before the
// snapshot, so the comparison also covers an output that already exists.
TEST_P(CancelEndsTheRun, WithNoFileTouchedAndNoNotice) {
    WriteFile(out, "an earlier temperature grid\r\n");
    const auto before = folder.Snapshot();
    Answers answers{dem, "12.5", "850", "7", out};
    // Keeps the answers up to the cancelled one and turns that one into Cancel: for answer 2 the
    // list becomes the grid, \"12.5\" and nullopt.
    answers.resize(GetParam().answer + 1);
    answers.back() = std::nullopt;

    const std::vector<Shown> shown = Run(answers);

    // Three of the boxes share the kind Text, so the kind alone does not tell which one came last.
    // Run's check for unused answers does the rest: a run that stopped one box early would leave
    // the Cancel unread.
    EXPECT_EQ(shown.back().kind, GetParam().lastShown);
    EXPECT_FALSE(Contains(shown, kDone));
    EXPECT_FALSE(AnyOfKind(shown, Shown::Warning));
    EXPECT_FALSE(AnyOfKind(shown, Shown::Progress));
    EXPECT_EQ(folder.Snapshot(), before);
    EXPECT_EQ(picture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(AtEveryBox, CancelEndsTheRun,
                         ::testing::Values(CancelCase{"OpenChooser", 0, Shown::OpenChooser},
                                           CancelCase{"Temperature", 1, Shown::Text},
                                           CancelCase{"Elevation", 2, Shown::Text},
                                           CancelCase{"Month", 3, Shown::Text},
                                           CancelCase{"SaveChooser", 4, Shown::SaveChooser}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCalculationTest, CancelledSaveChooserInALaterRunKeepsTheEarlierGrid) {
    ASSERT_EQ(Run({dem, "12.5", "850", "7", out}).back(), kDone);
    const auto firstGrid = ReadFile(out);
    // Without this, two failed reads would compare equal at the end and the test would pass with
    // no grid at all.
    ASSERT_TRUE(firstGrid);

    // The answers differ from those of the first run, so a grid written in spite of the Cancel
    // would not have the same bytes.
    const std::vector<Shown> second = Run({dem, "30", "100", "5", std::nullopt});

    EXPECT_FALSE(Contains(second, kDone));
    EXPECT_EQ(ReadFile(out), firstGrid);
}

// --- Wrong answers are asked again --------------------------------------------------------

struct WrongAnswer {
    const char* name;
    // Serves twice: as an index into the answers, where the elevation grid holds place 0, and,
    // less one, as an index into kBoxes and kExpected.
    std::size_t box;  // 1 temperature, 2 elevation, 3 month: its place among the answers
    std::string answer;
    // The default lets a case leave the message out; an empty one means the entry of kExpected is
    // used.
    std::string message = {};  // what the user is told, when not the box's usual "must be"
};

// Runs parallel to kExpected, so both must keep the order temperature, elevation, month. The boxes
// are copied from constants defined further up, which is needed because constants in one source
// file are initialised from top to bottom.
const Shown kBoxes[] = {kTemperatureBox, kElevationBox, kMonthBox};
const Shown kExpected[] = {
    {Shown::Message, "The MMAT must be a number, for example 12.5 or -3.",
     "Mean Monthly Temperature"},
    {Shown::Message, "The elevation must be a number, for example 850.",
     "Elevation of Anchor Station"},
    {Shown::Message, "The month must be a whole number from 1 to 12.",
     "Which Month Are You Interested In?"},
};

// The limits differ by box: the temperature is read in double precision, whose largest value is
// about 1.79769e+308, the elevation in single precision, which ends at about 3.40282e+38.
const std::string kTemperatureTooLarge =
    "The MMAT is too large for the program: it must lie between -1.79769e+308 and 1.79769e+308.";
const std::string kTemperatureTooFarBelowZero =
    "The MMAT is too far below zero for the program: it must lie between -1.79769e+308 and "
    "1.79769e+308.";
// Meant for a number that is not zero but smaller than the type can hold, such as 1e-400 in double
// precision. The user is told so instead of having it silently taken as 0.
const std::string kTemperatureTooCloseToZero =
    "The MMAT is too close to zero for the program: type 0 for zero.";
const std::string kElevationTooLarge =
    "The elevation is too large for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.";
const std::string kElevationTooFarBelowZero =
    "The elevation is too far below zero for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.";
const std::string kElevationTooCloseToZero =
    "The elevation is too close to zero for the program: type 0 for zero.";

class WrongAnswerIsAskedAgain : public RunCalculationTest,
                                public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(WrongAnswerIsAskedAgain, AfterSayingWhatIsExpected) {
    const WrongAnswer& wrong = GetParam();
    Answers answers{dem, "12.5", "850", "7", out};
    // Puts the wrong answer in front of the right one for the same box. With box 2 and \"850 m\"
    // the list becomes the grid, \"12.5\", \"850 m\", \"850\", \"7\" and the output.
    answers.insert(answers.begin() + static_cast<std::ptrdiff_t>(wrong.box), wrong.answer);

    const std::vector<Shown> shown = Run(answers);

    // The first notice and the open chooser come before the boxes.
    const std::size_t first = wrong.box + 1;
    // The checks below read up to entry first + 2: the box, the message, and the box again. For
    // the month, box 3, these are entries 4, 5 and 6.
    ASSERT_GT(shown.size(), first + 2);
    EXPECT_EQ(shown[first], kBoxes[wrong.box - 1]);
    Shown told = kExpected[wrong.box - 1];
    // Only the text changes; the title stays that of the box.
    if (!wrong.message.empty()) told.prompt = wrong.message;
    EXPECT_EQ(shown[first + 1], told);
    // Asked again with the refused answer in the box, to be mended rather than typed anew.
    Shown again = kBoxes[wrong.box - 1];
    again.startText = wrong.answer;
    EXPECT_EQ(shown[first + 2], again);
    EXPECT_EQ(shown.back(), kDone);
    // The wrong answer left no trace: the grid is the one of the right answers.
    EXPECT_EQ(ReadFile(out), CliOutput(dem, "12.5", "850", "7", folder / "cli.asc"));
}

// The numbers sit just past different limits. 1e39 fits double but not single precision, so it
// passes the temperature box's own reading and fails the core's check, while in the elevation box
// it is too large at once. 0.00001e-45 is 1e-50, below the smallest single precision value,
// although its exponent alone looks harmless. Forty nines test the size of a number written
// without an exponent. A month of 1e-50 gets the usual message, since typing 0 would be no help
// there.
INSTANTIATE_TEST_SUITE_P(
    Answers, WrongAnswerIsAskedAgain,
    ::testing::Values(
        WrongAnswer{"EmptyTemperature", 1, ""}, WrongAnswer{"WordForTemperature", 1, "warm"},
        WrongAnswer{"TemperatureBeyondDouble", 1, "1e400", kTemperatureTooLarge},
        WrongAnswer{"TemperatureBelowDouble", 1, " -1e400", kTemperatureTooFarBelowZero},
        WrongAnswer{"TemperatureTooCloseToZero", 1, "1e-400", kTemperatureTooCloseToZero},
        // A number the box reads that the run cannot write: told at once, in the core's words.
        WrongAnswer{"TemperatureBeyondSingle", 1, "1e39",
                    "--anchor-temperature must be a number within single precision, found "
                    "'1e39'."},
        WrongAnswer{"EmptyElevation", 2, ""},
        WrongAnswer{"ElevationBeyondFloat", 2, "1e39", kElevationTooLarge},
        WrongAnswer{"ElevationBelowFloat", 2, "-3.5e38", kElevationTooFarBelowZero},
        WrongAnswer{"ElevationTooCloseToZero", 2, "0.00001e-45", kElevationTooCloseToZero},
        WrongAnswer{"HugeElevationSpeltOut", 2, std::string(40, '9') + ".5", kElevationTooLarge},
        WrongAnswer{"ElevationWithUnit", 2, "850 m"}, WrongAnswer{"MonthThirteen", 3, "13"},
        WrongAnswer{"MonthZero", 3, "0"}, WrongAnswer{"HalfMonth", 3, "2.5"},
        WrongAnswer{"MonthByAWrongName", 3, "Jly"},
        WrongAnswer{"MonthBeyondFloat", 3, "1e39",
                    "The month is too large for the program: it "
                    "must be a whole number from 1 to 12."},
        WrongAnswer{"MonthBelowFloat", 3, "-1e39",
                    "The month is too far below zero for the "
                    "program: it must be a whole number from 1 "
                    "to 12."},
        WrongAnswer{"MonthTooCloseToZero", 3, "1e-50"}, WrongAnswer{"EmptyMonth", 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCalculationTest, CancelAfterAWrongAnswerStillCancels) {
    const auto before = folder.Snapshot();
    // The second month box takes the Cancel. It must be the last thing shown, still holding the
    // refused \"13\", so no notice follows it.
    const std::vector<Shown> shown = Run({dem, "12.5", "850", "13", std::nullopt});
    Shown again = kMonthBox;
    again.startText = "13";
    EXPECT_EQ(shown.back(), again);
    EXPECT_EQ(folder.Snapshot(), before);
}

// --- The choosers remember --------------------------------------------------------------

TEST_F(RunCalculationTest, EachChooserOffersTheFileOfTheRunBefore) {
    // This first run is what fills the FileName of both choosers; the second run must propose
    // those names.
    ASSERT_EQ(Run({dem, "12.5", "850", "7", out}).back(), kDone);
    const std::string otherDem = folder / "other.asc";
    WriteFile(otherDem, kSmallDem);

    const std::vector<Shown> second = Run({otherDem, "1", "2", "3", folder / "second.asc"});

    EXPECT_EQ(second.at(1), (Shown{Shown::OpenChooser, dem, kFilter, true}));
    // The folder of the elevation grid is passed along even when there is a file to propose.
    EXPECT_EQ(second.at(6),
              (Shown{Shown::SaveChooser, out, kFilter, false, folder.path().string()}));
    // After the run each chooser holds the newly chosen file, ready to be offered next time.
    EXPECT_EQ(CommonDialog1.FileName, otherDem);
    EXPECT_EQ(CommonDialog3.FileName, folder / "second.asc");
}

// --- Failures are told --------------------------------------------------------------------

struct Failure {
    const char* name;
    // Prepares the folder; gives the input and output paths and what the warning must name.
    std::function<std::vector<std::string>(const ScratchFolder&, std::string& in, std::string& out)>
        prepare;
};

class FailureIsTold : public RunCalculationTest, public ::testing::WithParamInterface<Failure> {};

// The paths start out as good ones and prepare changes what its case needs, so each failure has a
// single cause.
TEST_P(FailureIsTold, AsAWarningInsteadOfTheCompletionNotice) {
    std::string in = dem;
    std::string target = out;
    const std::vector<std::string> named = GetParam().prepare(folder, in, target);
    // Taken after prepare, so the files it makes belong to the expected state. The run may not
    // add, change or remove anything, a half-written output included.
    const auto before = folder.Snapshot();

    const std::vector<Shown> shown = Run({in, "12.5", "850", "7", target});

    ASSERT_EQ(shown.back().kind, Shown::Warning);
    EXPECT_EQ(shown.back().title, "Calculation Failed");
    for (const std::string& text : named) {
        EXPECT_NE(shown.back().prompt.find(text), std::string::npos)
            << "'" << shown.back().prompt << "' does not name '" << text << "'";
    }
    // The full stop before the blank line is part of the check: the reason must end as a sentence
    // before the closing remark.
    EXPECT_TRUE(shown.back().prompt.ends_with(".\n\nNo temperature grid was written."))
        << "the reason is a sentence of its own: " << shown.back().prompt;
    EXPECT_FALSE(Contains(shown, kDone));
    EXPECT_EQ(folder.Snapshot(), before);
    EXPECT_EQ(picture, nullptr) << "no map of a grid not written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureIsTold,
    ::testing::Values(
        Failure{"InputMissing",
                [](const ScratchFolder& f, std::string& in, std::string&) {
                    in = f / "gone.asc";
                    return std::vector<std::string>{in};
                }},
        Failure{"MalformedCell",
                [](const ScratchFolder& f, std::string& in, std::string& target) {
                    in = f / "bad.asc";
                    WriteFile(in,
                              "ncols 2\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\n"
                              "cellsize 1\r\nNODATA_value -9999\r\n1200 1300\r\n1400 14x0\r\n");
                    // An output from an earlier run must survive a failure that comes in the
                    // middle of the input.
                    WriteFile(target, "an earlier temperature grid\r\n");
                    return std::vector<std::string>{in, "line 8, row 2, column 2", "14x0"};
                }},
        Failure{"OutputFolderMissing",
                [](const ScratchFolder& f, std::string&, std::string& target) {
                    // The folder is not to be created by the run either; the snapshot would show
                    // it.
                    target = f / "no-such-folder/temperatures.asc";
                    return std::vector<std::string>{target};
                }},
        Failure{"OutputFolderIsAFile",
                [](const ScratchFolder& f, std::string&, std::string& target) {
                    // A regular file stands where the path needs a folder, so no output can be
                    // opened beneath it.
                    WriteFile(f / "plain", "a file\r\n");
                    target = f / "plain/temperatures.asc";
                    return std::vector<std::string>{target};
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The elevation grid chosen as the output is refused in the save chooser itself, with the
// reason, and the chooser is shown again; the grid is never at risk.
TEST_F(RunCalculationTest, ElevationGridAsTheOutputIsRefusedAndTheChooserShownAgain) {
    const std::string link = folder / "link.asc";
    // The link has another name but leads to the same file, so comparing the paths as text would
    // let it through and the grid would be overwritten.
    fs::create_symlink(dem, link);
    for (const std::string& same : {dem, link}) {
        SCOPED_TRACE(same);
        // Two answers go to the save chooser: the first is refused, the second is taken when the
        // chooser comes back.
        const std::vector<Shown> shown = Run({dem, "12.5", "850", "7", same, out});
        // The last five entries are the chooser, the refusal, the chooser again, the progress
        // dialog and Done. The chooser is expected with no proposed file both times, so the
        // refused name is not kept.
        const std::vector<Shown> tail(shown.end() - 5, shown.end());
        const std::vector<Shown> expected{
            {Shown::SaveChooser, "", kFilter, false, folder.path().string()},
            {Shown::Warning,
             same + " is the elevation grid itself. Choose another file for the temperatures.", ""},
            {Shown::SaveChooser, "", kFilter, false, folder.path().string()},
            {Shown::Progress, "", ""},
            kDone,
        };
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(ReadFile(dem), kSmallDem);
        EXPECT_EQ(ReadFile(out), CliOutput(dem, "12.5", "850", "7", folder / "cli.asc"));
        // The pass just ended left its output as the chooser's file, which the next pass would see
        // proposed; the expected entries have none.
        CommonDialog3.FileName.clear();
    }
}

// Several months, as the command line takes them, need a name with a place for the month: one
// without is refused in the save chooser in the core's words, and the chooser shown again.
TEST_F(RunCalculationTest, SeveralMonthsAskForANameWithAPlaceForTheMonth) {
    const std::string each = folder / "t_{month}.asc";
    // \"jun-aug\" spans months 6 to 8. The plain name is refused because three grids cannot share
    // one text file; the name with the place for the month is then accepted.
    const std::vector<Shown> shown = Run({dem, "12.5", "850", "jun-aug", out, each});
    // The three months share one progress dialog and one Done notice.
    const std::vector<Shown> tail(shown.end() - 5, shown.end());
    const std::vector<Shown> expected{
        {Shown::SaveChooser, "", kFilter, false, folder.path().string()},
        {Shown::Warning,
         "--out must contain {month} when several months are asked (--out t_{month}.asc gives "
         "t_01.asc, t_02.asc, ...), or name one GeoTIFF (--out t.tif) for a band per month or one "
         "NetCDF file (--out t.nc) for a time axis of months.",
         ""},
        {Shown::SaveChooser, "", kFilter, false, folder.path().string()},
        {Shown::Progress, "", ""},
        kDone,
    };
    EXPECT_EQ(tail, expected);
    // The month goes into the name with two digits, t_06.asc to t_08.asc, and each file must equal
    // the command line's grid for that month alone.
    for (const char* month : {"06", "07", "08"}) {
        const std::string file = folder / ("t_" + std::string(month) + ".asc");
        EXPECT_EQ(ReadFile(file), CliOutput(dem, "12.5", "850", month, folder / "cli.asc"));
    }
    // The refused name must not have been created on the way.
    EXPECT_FALSE(fs::exists(out));
}

// Unlike a Cancel at one of the question boxes, which ends the run without a word, a Cancel during
// the calculation is answered with a notice. It is a plain message, not a warning, and the earlier
// grid stays as it was.
TEST_F(RunCalculationTest, CancelInTheProgressDialogSaysNothingWasWritten) {
    WriteFile(out, "an earlier temperature grid\r\n");
    const auto before = folder.Snapshot();

    const std::vector<Shown> shown =
        Run({dem, "12.5", "850", "7", out}, /*pressCancelInProgress=*/true);

    EXPECT_EQ(
        shown.back(),
        (Shown{Shown::Message, "The calculation was cancelled. No temperature grid was written.",
               "Cancelled"}));
    EXPECT_FALSE(Contains(shown, kDone));
    EXPECT_EQ(folder.Snapshot(), before);
    EXPECT_EQ(picture, nullptr);
}

}  // namespace
}  // namespace zorvale::testing
