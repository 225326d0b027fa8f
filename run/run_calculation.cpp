#include "run/run_calculation.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/grid/output_set.h"
#include "calc/model/month_names.h"
#include "calc/numbers/answers.h"
#include "calc/numbers/number_parse.h"
#include "calc/request/month_list.h"
#include "calc/request/request_builder.h"
#include "calc/request/run_summary.h"
#include "run/answer_refusal.h"

namespace zorvale {
namespace {

constexpr std::string_view kGridFilter = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";
// What a job that reads and writes rasters offers beyond the ESRI ASCII grids: GeoTIFF in both
// choosers, and any file GDAL may read in the open chooser.
constexpr std::string_view kGeoTiffFilter = "|GeoTIFF (*.tif *.tiff)|*.tif;*.tiff";
constexpr std::string_view kAllFilesFilter = "|All files (*)|*";

// A text box of the run and what to say when its answer is refused, for each reason.
struct Question {
    OptionCode option;  // the option of the core's request the answer gives
    // Whether the answer is held in single precision, and whether a number of that precision
    // that the core refuses is told in the core's words; else the box's own texts say it.
    bool single;
    bool coreWordsForNumbers;
    std::string_view prompt;
    std::string_view title;
    std::string_view notTaken;
    std::string_view tooLarge;
    std::string_view tooFarBelowZero;
    std::string_view tooCloseToZero;
};

constexpr Question kTemperatureQuestion{
    kAnchorTemperature,
    false,
    true,
    "Enter MMAT for Anchor Elevation",
    "Mean Monthly Temperature",
    "The MMAT must be a number, for example 12.5 or -3.",
    "The MMAT is too large for the program: it must lie between -1.79769e+308 and 1.79769e+308.",
    "The MMAT is too far below zero for the program: it must lie between -1.79769e+308 and "
    "1.79769e+308.",
    "The MMAT is too close to zero for the program: type 0 for zero.",
};
constexpr Question kElevationQuestion{
    kAnchorElevation,
    true,
    true,
    "Please Enter the Elevation of Your Anchor Station",
    "Elevation of Anchor Station",
    "The elevation must be a number, for example 850.",
    "The elevation is too large for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.",
    "The elevation is too far below zero for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.",
    "The elevation is too close to zero for the program: type 0 for zero.",
};
constexpr Question kMonthQuestion{
    kMonth,
    true,
    false,
    "Enter the Month of Interest (1-12)",
    "Which Month Are You Interested In?",
    "The month must be a whole number from 1 to 12.",
    "The month is too large for the program: it must be a whole number from 1 to 12.",
    "The month is too far below zero for the program: it must be a whole number from 1 to 12.",
    "The month must be a whole number from 1 to 12.",
};

std::string_view RefusalText(const Question& question, AnswerRefusal refusal) {
    switch (refusal) {
        case AnswerRefusal::TooLarge:
            return question.tooLarge;
        case AnswerRefusal::TooFarBelowZero:
            return question.tooFarBelowZero;
        case AnswerRefusal::TooCloseToZero:
            return question.tooCloseToZero;
        case AnswerRefusal::NotTaken:
            break;
    }
    return question.notTaken;
}

constexpr std::string_view kFailedTitle = "Calculation Failed";
constexpr std::string_view kWarningTitle = "Warning";
constexpr std::string_view kNothingWritten = "No temperature grid was written.";

// The core's messages are one line without a full stop; in a notice they are sentences.
std::string AsSentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') {
        text += '.';
    }
    return text;
}

// What the core's request builder says of the inputs given so far, the questions not yet asked
// standing in with answers it takes: a mistake it finds can only be one of the answers given.
std::optional<RequestMistake> MistakeSoFar(RunInputs inputs) {
    inputs.Give(kAnchorTemperature, "0");
    inputs.Give(kAnchorElevation, "0");
    inputs.Give(kMonth, "1");
    // A name with a place for the month takes any months.
    inputs.Give(kOut, std::string(kMonthPlaceholder) + ".asc");
    RunChoices choices;
    return ChooseRun(inputs, choices);
}

// Why an answer the core refuses was refused: in the box's own words where they say it,
// otherwise in the core's.
std::string RefusalNotice(const Question& question, const std::string& answer,
                          const RequestMistake& mistake) {
    const std::string_view number = TrimBlanks(answer);
    NumberParse parse = NumberParse::NotANumber;
    if (question.single) {
        float value = 0;
        parse = ParseNumber(number, value);
    } else {
        double value = 0;
        parse = ParseNumber(number, value);
    }
    if (parse == NumberParse::Ok && question.coreWordsForNumbers) return AsSentence(mistake.line);
    return std::string(RefusalText(question, WhyRefused(answer, question.single)));
}

// Asks until the core takes the answer, which then becomes its option's value in `inputs`;
// false when the user cancels. A wrong answer is never kept: a silently zeroed field would give
// a grid that looks right and is not.
bool AskUntilTaken(Dialogue& dialogue, const Question& question, RunInputs& inputs) {
    std::string refused;
    for (;;) {
        const std::optional<std::string> answer =
            dialogue.AskText(question.prompt, question.title, refused);
        if (!answer) return false;
        RunInputs asked = inputs;
        asked.Give(question.option, *answer);
        const std::optional<RequestMistake> mistake = MistakeSoFar(asked);
        if (!mistake) {
            inputs = std::move(asked);
            return true;
        }
        dialogue.ShowMessage(RefusalNotice(question, *answer, *mistake), question.title);
        refused = *answer;
    }
}

// The folder of a file, where the save chooser opens when it has no file of its own to propose.
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The core names file and reason in its message; the fallback only guards against a status
// that arrives without one.
std::string FailureText(const PassOutcome& outcome, const PassRequest& request) {
    std::string reason = outcome.message;
    const std::string output = request.outputs.empty() ? std::string() : request.outputs.front();
    if (reason.empty()) {
        switch (outcome.status) {
            case PassStatus::InputError:
                reason = "Cannot read the elevation grid " + request.elevations + ".";
                break;
            case PassStatus::OutputError:
                reason = "Cannot write the temperature grid " + output + ".";
                break;
            case PassStatus::SameFile:
                reason = "The elevation grid " + request.elevations +
                         " cannot also be the temperature grid.";
                break;
            case PassStatus::Written:
            case PassStatus::Cancelled:
            case PassStatus::Refused:  // always comes with its message
                break;
        }
    }
    return AsSentence(reason) + "\n\n" + std::string(kNothingWritten);
}

PassOutcome PassWithProgress(Dialogue& dialogue, PassRequest& request,
                             const RasterLibrary* rasters) {
    PassOutcome outcome;
    dialogue.RunWithProgress([&request, &outcome, rasters](ProgressView& progress) {
        request.options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
            progress.Update(done, total);
        };
        request.options.cancel = &progress.CancelRequested();
        // For the main window's map of the grid written.
        request.keepPicture = true;
        outcome = GridPass(request, rasters);
    });
    return outcome;
}

// After the completion notice, what the command line would warn of: cells that took the
// station's temperature unchanged, in its words.
void TellWarnings(Dialogue& dialogue, const PassRequest& request, const PassOutcome& outcome) {
    const std::string unrated = UnratedCellsLineOf(request, outcome);
    if (!unrated.empty()) dialogue.ShowWarning(AsSentence(unrated), kWarningTitle);
}

void TellOutcome(Dialogue& dialogue, const PassOutcome& outcome, const PassRequest& request) {
    switch (outcome.status) {
        case PassStatus::Written:
            dialogue.ShowMessage("Calculation of Mean Monthly Temperature Complete", "Done");
            TellWarnings(dialogue, request, outcome);
            return;
        case PassStatus::Cancelled:
            dialogue.ShowMessage("The calculation was cancelled. " + std::string(kNothingWritten),
                                 "Cancelled");
            return;
        case PassStatus::InputError:
        case PassStatus::OutputError:
        case PassStatus::SameFile:
        case PassStatus::Refused:
            dialogue.ShowWarning(FailureText(outcome, request), kFailedTitle);
            return;
    }
}

}  // namespace

std::shared_ptr<const Picture> RunCalculation(Dialogue& dialogue, FileChooser& openChooser,
                                              FileChooser& saveChooser,
                                              const RasterLibrary* rasters) {
    // What the user answers, as the command line's options: the core's request builder makes
    // the run of them, as it does for every front end.
    RunInputs inputs;
    const std::string openFilter =
        rasters
            ? std::string(kGridFilter) + std::string(kGeoTiffFilter) + std::string(kAllFilesFilter)
            : std::string(kGridFilter);
    const std::string saveFilter =
        rasters ? std::string(kGridFilter) + std::string(kGeoTiffFilter) : std::string(kGridFilter);

    dialogue.ShowMessage("Please select DEM/Elevation file", "Where is the DEM File Located?");
    openChooser.CancelError = true;
    openChooser.Filter = openFilter;
    if (!dialogue.ChooseOpenFile(openChooser)) return nullptr;
    const std::string dem = openChooser.FileName;
    inputs.Give(kDem, dem);

    for (const Question* question : {&kTemperatureQuestion, &kElevationQuestion, &kMonthQuestion}) {
        if (!AskUntilTaken(dialogue, *question, inputs)) return nullptr;
    }

    dialogue.ShowMessage("Please Name The Output File", "Output Locattion?");
    saveChooser.Filter = saveFilter;
    saveChooser.InitDir = FolderOf(dem);
    // Writing the grid being read would destroy it: the chooser refuses it before it asks
    // whether to replace it; so it does a name the core refuses for the months asked.
    const FileRefusal refuse = [&dem,
                                &inputs](const std::string& path) -> std::optional<std::string> {
        if (NameTheSameFile(dem, path)) {
            return path +
                   " is the elevation grid itself. Choose another file for the temperatures.";
        }
        RunInputs named = inputs;
        named.Give(kOut, path);
        if (const auto mistake = MistakeSoFar(named)) return AsSentence(mistake->line);
        return std::nullopt;
    };
    if (!dialogue.ChooseSaveFile(saveChooser, refuse)) return nullptr;
    inputs.Give(kOut, saveChooser.FileName);

    auto built = BuildRequest(inputs);
    if (const auto* mistake = std::get_if<RequestMistake>(&built)) {
        dialogue.ShowWarning(AsSentence(mistake->line) + "\n\n" + std::string(kNothingWritten),
                             kFailedTitle);
        return nullptr;
    }
    PassRequest request = std::move(std::get<PassRequest>(built));
    PassOutcome outcome;
    try {
        outcome = PassWithProgress(dialogue, request, rasters);
    } catch (const std::exception& error) {
        // Running out of memory or threads must not take the window down with it.
        outcome.status = PassStatus::OutputError;
        outcome.message = saveChooser.FileName + ": " + error.what();
    }
    TellOutcome(dialogue, outcome, request);
    return outcome.status == PassStatus::Written ? outcome.picture : nullptr;
}

}  // namespace zorvale
