#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/file_chooser.h"

namespace zorvale {

// A sign of life while the grid pass runs. It goes away when the object is destroyed.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // The pass has read `done` of `total` input bytes.
    virtual void Update(std::uint64_t done, std::uint64_t total) = 0;
    // Becomes true when the user asks to stop.
    virtual const std::atomic<bool>& CancelRequested() const = 0;
};

// Everything through which a calculation run talks to the user. Each call is modal: it returns
// when the user has answered.
class Dialogue {
  public:
    virtual ~Dialogue() = default;

    // A notice with one OK button and no icon.
    virtual void ShowMessage(std::string_view prompt, std::string_view title) = 0;
    // A failure the user must know about: the same notice, marked as a warning.
    virtual void ShowWarning(std::string_view prompt, std::string_view title) = 0;
    // A text box that starts empty; the text confirmed (possibly empty), or nothing when the
    // user cancels or closes the box.
    virtual std::optional<std::string> AskText(std::string_view prompt, std::string_view title) = 0;
    // File choosers offering chooser.Filter. On confirmation they set chooser.FileName to the
    // full path and return true; on cancel they leave the chooser as it was and return false.
    // The save chooser asks before it picks a file that exists and adds no extension.
    virtual bool ChooseOpenFile(FileChooser& chooser) = 0;
    virtual bool ChooseSaveFile(FileChooser& chooser) = 0;
    // Shown for the length of the grid pass, from the call until the view is destroyed.
    virtual std::unique_ptr<ProgressView> ShowProgress() = 0;
};

}  // namespace zorvale
