/*
 * Plays the user's part in a run without opening a window: each request is recorded in `shown`,
 * and those that need a reply take the next entry from the queue `answers_`. An empty entry stands
 * for Cancel, and so does a queue that has run out, which also fails the test. Answers must
 * therefore be queued in the order the run asks for them.
 */
#include "scripted_dialogue.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zorvale::testing {

// The names are indexed by `kind`, so they must keep the order of that enumeration. Optional parts
// appear only when set: a plain warning prints as Warning("why", "").
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    static const char* const kNames[] = {"Message",     "Warning",     "Text",
                                         "OpenChooser", "SaveChooser", "Progress"};
    return out << kNames[shown.kind] << "(\"" << shown.prompt << "\", \"" << shown.title << "\""
               << (shown.cancelError ? ", CancelError" : "")
               << (shown.initDir.empty() ? "" : ", InitDir \"" + shown.initDir + "\"")
               << (shown.startText.empty() ? "" : ", starting \"" + shown.startText + "\"") << ")";
}

namespace {

// Cancel is pressed as soon as the dialog is there, before a grid this small has finished.
class ScriptedProgress final : public ProgressView {
  public:
    // The flag is fixed before the job starts, and progress updates never change it.
    explicit ScriptedProgress(bool pressCancel) : cancel_(pressCancel) {}
    void Update(std::uint64_t, std::uint64_t) override {}
    const std::atomic<bool>& CancelRequested() const override { return cancel_; }

  private:
    std::atomic<bool> cancel_;
};

}  // namespace

std::optional<std::string> ScriptedDialogue::NextAnswer() {
    if (answers_.empty()) {
        ADD_FAILURE() << "the run asked for more answers than scripted";
        return std::nullopt;
    }
    // Copied out first, because pop_front destroys the entry.
    std::optional<std::string> answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ScriptedDialogue::ShowMessage(std::string_view prompt, std::string_view title) {
    shown.push_back({Shown::Message, std::string(prompt), std::string(title)});
}

void ScriptedDialogue::ShowWarning(std::string_view prompt, std::string_view title) {
    shown.push_back({Shown::Warning, std::string(prompt), std::string(title)});
}

std::optional<std::string> ScriptedDialogue::AskText(std::string_view prompt,
                                                     std::string_view title,
                                                     std::string_view refused) {
    shown.push_back(
        {Shown::Text, std::string(prompt), std::string(title), false, "", std::string(refused)});
    return NextAnswer();
}

std::optional<std::string> ScriptedDialogue::Choose(Shown::Kind kind, const FileChooser& chooser) {
    // Recorded before the answer is known, so the entry holds the file name the chooser opened
    // with.
    shown.push_back({kind, chooser.FileName, chooser.Filter, chooser.CancelError, chooser.InitDir});
    return NextAnswer();
}

bool ScriptedDialogue::ChooseOpenFile(FileChooser& chooser) {
    const std::optional<std::string> answer = Choose(Shown::OpenChooser, chooser);
    if (!answer) return false;
    chooser.FileName = *answer;
    return true;
}

// Each refusal uses up one answer and records a warning. With answers "a" and "b" and "a" refused,
// `shown` gains a chooser, a warning and a chooser, and FileName becomes "b". On Cancel FileName
// is left as it was.
bool ScriptedDialogue::ChooseSaveFile(FileChooser& chooser, const FileRefusal& refuse) {
    for (;;) {
        const std::optional<std::string> answer = Choose(Shown::SaveChooser, chooser);
        if (!answer) return false;
        if (const std::optional<std::string> why = refuse ? refuse(*answer) : std::nullopt) {
            shown.push_back({Shown::Warning, *why, ""});
            continue;
        }
        chooser.FileName = *answer;
        return true;
    }
}

// The progress view lives only for this call, so the job must not keep a reference to it.
void ScriptedDialogue::RunWithProgress(const std::function<void(ProgressView&)>& job) {
    shown.push_back({Shown::Progress, "", ""});
    ScriptedProgress progress(pressCancelInProgress);
    job(progress);
}

}  // namespace zorvale::testing
