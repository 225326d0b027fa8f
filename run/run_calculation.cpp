#include "run/run_calculation.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "calc/grid/output_set.h"
#include "calc/model/run_settings.h"
#include "calc/numbers/answers.h"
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
    std::string_view prompt;
    std::string_view title;
    std::string_view notTaken;
    std::string_view tooLarge;
    std::string_view tooFarBelowZero;
    std::string_view tooCloseToZero;
};

constexpr Question kAnchorTemperature{
    "Enter MMAT for Anchor Elevation",
    "Mean Monthly Temperature",
    "The MMAT must be a number, for example 12.5 or -3.",
    "The MMAT is too large for the program: it must lie between -1.79769e+308 and 1.79769e+308.",
    "The MMAT is too far below zero for the program: it must lie between -1.79769e+308 and "
    "1.79769e+308.",
    "The MMAT is too close to zero for the program: type 0 for zero.",
};
constexpr Question kAnchorElevation{
    "Please Enter the Elevation of Your Anchor Station",
    "Elevation of Anchor Station",
    "The elevation must be a number, for example 850.",
    "The elevation is too large for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.",
    "The elevation is too far below zero for the program: it must lie between -3.40282e+38 and "
    "3.40282e+38.",
    "The elevation is too close to zero for the program: type 0 for zero.",
};
constexpr Question kMonth{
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
constexpr std::string_view kNothingWritten = "No temperature grid was written.";

// Asks until the answer converts; nothing when the user cancels. A wrong answer is never
// stored: a silently zeroed field would give a grid that looks right and is not.
template <typename Parse>
auto AskUntilValid(Dialogue& dialogue, const Question& question, Parse parse)
    -> decltype(parse(std::string_view{})) {
    using Value = typename decltype(parse(std::string_view{}))::value_type;
    for (;;) {
        const std::optional<std::string> answer = dialogue.AskText(question.prompt, question.title);
        if (!answer) return std::nullopt;
        if (auto value = parse(*answer)) return value;
        const AnswerRefusal refusal = WhyRefused(*answer, std::is_same_v<Value, float>);
        dialogue.ShowMessage(RefusalText(question, refusal), question.title);
    }
}

// The folder of a file, where the save chooser opens when it has no file of its own to propose.
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The core's messages are one line without a full stop; in a notice they are sentences.
std::string AsSentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') {
        text += '.';
    }
    return text;
}

// The core names file and reason in its message; the fallback only guards against a status
// that arrives without one.
std::string FailureText(const PassOutcome& outcome, const RunSettings& settings) {
    std::string reason = outcome.message;
    if (reason.empty()) {
        switch (outcome.status) {
            case PassStatus::InputError:
                reason = "Cannot read the elevation grid " + settings.InputPath + ".";
                break;
            case PassStatus::OutputError:
                reason = "Cannot write the temperature grid " + settings.OutputPath + ".";
                break;
            case PassStatus::SameFile:
                reason = "The elevation grid " + settings.InputPath +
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

PassOutcome PassWithProgress(Dialogue& dialogue, const RunSettings& settings,
                             const RasterLibrary* rasters) {
    PassOutcome outcome;
    dialogue.RunWithProgress([&settings, &outcome, rasters](ProgressView& progress) {
        PassOptions options;
        options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
            progress.Update(done, total);
        };
        options.cancel = &progress.CancelRequested();
        // The save name decides the format, as it does for zorvale-cli.
        PassRequest request = RequestOf(settings, options);
        // For the main window's map of the grid written.
        request.keepPicture = true;
        outcome = GridPass(request, rasters);
    });
    return outcome;
}

void TellOutcome(Dialogue& dialogue, const PassOutcome& outcome, const RunSettings& settings) {
    switch (outcome.status) {
        case PassStatus::Written:
            dialogue.ShowMessage("Calculation of Mean Monthly Temperature Complete", "Done");
            return;
        case PassStatus::Cancelled:
            dialogue.ShowMessage("The calculation was cancelled. " + std::string(kNothingWritten),
                                 "Cancelled");
            return;
        case PassStatus::InputError:
        case PassStatus::OutputError:
        case PassStatus::SameFile:
        case PassStatus::Refused:
            dialogue.ShowWarning(FailureText(outcome, settings), kFailedTitle);
            return;
    }
}

}  // namespace

std::shared_ptr<const Picture> RunCalculation(Dialogue& dialogue, FileChooser& openChooser,
                                              FileChooser& saveChooser,
                                              const RasterLibrary* rasters) {
    RunSettings settings;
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
    settings.InputPath = openChooser.FileName;

    const auto anchorTemperature =
        AskUntilValid(dialogue, kAnchorTemperature, ParseAnchorTemperature);
    if (!anchorTemperature) return nullptr;
    settings.AnchorTemperature = *anchorTemperature;

    const auto anchorElevation = AskUntilValid(dialogue, kAnchorElevation, ParseAnchorElevation);
    if (!anchorElevation) return nullptr;
    settings.AnchorElevation = *anchorElevation;

    const auto month = AskUntilValid(dialogue, kMonth, ParseMonth);
    if (!month) return nullptr;
    settings.Month = *month;

    dialogue.ShowMessage("Please Name The Output File", "Output Locattion?");
    saveChooser.Filter = saveFilter;
    saveChooser.InitDir = FolderOf(settings.InputPath);
    // Writing the grid being read would destroy it: the chooser refuses it before it asks
    // whether to replace it.
    const FileRefusal notTheElevationGrid =
        [&settings](const std::string& path) -> std::optional<std::string> {
        if (!NameTheSameFile(settings.InputPath, path)) return std::nullopt;
        return path + " is the elevation grid itself. Choose another file for the temperatures.";
    };
    if (!dialogue.ChooseSaveFile(saveChooser, notTheElevationGrid)) return nullptr;
    settings.OutputPath = saveChooser.FileName;

    PassOutcome outcome;
    try {
        outcome = PassWithProgress(dialogue, settings, rasters);
    } catch (const std::exception& error) {
        // Running out of memory or threads must not take the window down with it.
        outcome.status = PassStatus::OutputError;
        outcome.message = settings.OutputPath + ": " + error.what();
    }
    TellOutcome(dialogue, outcome, settings);
    return outcome.status == PassStatus::Written ? outcome.picture : nullptr;
}

}  // namespace zorvale
