#include "run/run_calculation.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "calc/engine/grid_pass.h"
#include "calc/model/run_settings.h"
#include "calc/numbers/answers.h"

namespace zorvale {
namespace {

constexpr std::string_view kGridFilter = "Ascii Files (*.asc)|*.asc|Text Files (*.txt)|*.txt";

// A text box of the run and what to say when its answer does not convert.
struct Question {
    std::string_view prompt;
    std::string_view title;
    std::string_view expected;
};

constexpr Question kAnchorTemperature{"Enter MMAT for Anchor Elevation", "Mean Monthly Temperature",
                                      "The MMAT must be a number, for example 12.5 or -3."};
constexpr Question kAnchorElevation{"Please Enter the Elevation of Your Anchor Station",
                                    "Elevation of Anchor Station",
                                    "The elevation must be a number, for example 850."};
constexpr Question kMonth{"Enter the Month of Interest (1-12)",
                          "Which Month Are You Interested In?",
                          "The month must be a whole number from 1 to 12."};

constexpr std::string_view kFailedTitle = "Calculation Failed";
constexpr std::string_view kNothingWritten = "No temperature grid was written.";

// Asks until the answer converts; nothing when the user cancels. A wrong answer is never
// stored: a silently zeroed field would give a grid that looks right and is not.
template <typename Parse>
auto AskUntilValid(Dialogue& dialogue, const Question& question, Parse parse)
    -> decltype(parse(std::string_view{})) {
    for (;;) {
        const std::optional<std::string> answer = dialogue.AskText(question.prompt, question.title);
        if (!answer) return std::nullopt;
        if (auto value = parse(*answer)) return value;
        dialogue.ShowMessage(question.expected, question.title);
    }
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
                break;
        }
    }
    return reason + "\n\n" + std::string(kNothingWritten);
}

PassOutcome PassWithProgress(Dialogue& dialogue, const RunSettings& settings) {
    const std::unique_ptr<ProgressView> progress = dialogue.ShowProgress();
    PassOptions options;
    options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
        progress->Update(done, total);
    };
    options.cancel = &progress->CancelRequested();
    return GridPass(settings, options);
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
            dialogue.ShowWarning(FailureText(outcome, settings), kFailedTitle);
            return;
    }
}

}  // namespace

void RunCalculation(Dialogue& dialogue, FileChooser& CommonDialog1, FileChooser& CommonDialog3) {
    RunSettings settings;

    dialogue.ShowMessage("Please select DEM/Elevation file", "Where is the DEM File Located?");
    CommonDialog1.CancelError = true;
    CommonDialog1.Filter = kGridFilter;
    if (!dialogue.ChooseOpenFile(CommonDialog1)) return;
    settings.InputPath = CommonDialog1.FileName;

    const auto anchorTemperature =
        AskUntilValid(dialogue, kAnchorTemperature, ParseAnchorTemperature);
    if (!anchorTemperature) return;
    settings.AnchorTemperature = *anchorTemperature;

    const auto anchorElevation = AskUntilValid(dialogue, kAnchorElevation, ParseAnchorElevation);
    if (!anchorElevation) return;
    settings.AnchorElevation = *anchorElevation;

    const auto month = AskUntilValid(dialogue, kMonth, ParseMonth);
    if (!month) return;
    settings.Month = *month;

    dialogue.ShowMessage("Please Name The Output File", "Output Locattion?");
    CommonDialog3.Filter = kGridFilter;
    if (!dialogue.ChooseSaveFile(CommonDialog3)) return;
    settings.OutputPath = CommonDialog3.FileName;

    PassOutcome outcome;
    try {
        outcome = PassWithProgress(dialogue, settings);
    } catch (const std::exception& error) {
        // Running out of memory or threads must not take the window down with it.
        outcome.status = PassStatus::OutputError;
        outcome.message = settings.OutputPath + ": " + error.what();
    }
    TellOutcome(dialogue, outcome, settings);
}

}  // namespace zorvale
