#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "run/dialogue.h"

namespace zorvale::testing {

// What the user was shown, in order.
struct Shown {
    enum Kind { Message, Warning, Text, OpenChooser, SaveChooser, Progress } kind;
    std::string prompt;  // for choosers: the chooser's FileName when it was shown
    std::string title;   // for choosers: the chooser's Filter when it was shown
    bool cancelError = false;
    std::string initDir = {};    // for choosers: the chooser's InitDir when it was shown
    std::string startText = {};  // for text boxes: the refused answer they start with

    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown);

// A user who answers from a script: each text box and chooser takes the next answer, where no
// answer (std::nullopt) cancels. A chooser's answer is the path confirmed. Running out of
// answers fails the test and cancels, so a run that asks too much cannot loop.
class ScriptedDialogue final : public Dialogue {
  public:
    explicit ScriptedDialogue(std::vector<std::optional<std::string>> answers)
        : answers_(answers.begin(), answers.end()) {}

    std::vector<Shown> shown;
    bool pressCancelInProgress = false;  // presses Cancel in the progress dialog of the pass

    void ShowMessage(std::string_view prompt, std::string_view title) override;
    void ShowWarning(std::string_view prompt, std::string_view title) override;
    std::optional<std::string> AskText(std::string_view prompt, std::string_view title,
                                       std::string_view refused) override;
    bool ChooseOpenFile(FileChooser& chooser) override;
    // A file the run refuses is followed by a warning (titled "") and the chooser again.
    bool ChooseSaveFile(FileChooser& chooser, const FileRefusal& refuse) override;
    // Runs the job here, on the calling thread.
    void RunWithProgress(const std::function<void(ProgressView&)>& job) override;

    std::size_t unusedAnswers() const { return answers_.size(); }

  private:
    std::optional<std::string> NextAnswer();
    std::optional<std::string> Choose(Shown::Kind kind, const FileChooser& chooser);

    std::deque<std::optional<std::string>> answers_;
};

}  // namespace zorvale::testing
