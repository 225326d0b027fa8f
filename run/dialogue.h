#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "run/file_chooser.h"

namespace zorvale {

// What a long job reports to the user while it runs, and how it learns that the user asked it to
// stop. Both may be called from the job's own thread.
class ProgressView {
  public:
    virtual ~ProgressView() = default;
    // The job has done `done` of `total` (for the grid pass: input bytes read).
    virtual void Update(std::uint64_t done, std::uint64_t total) = 0;
    // Becomes true when the user asks to stop.
    virtual const std::atomic<bool>& CancelRequested() const = 0;
};

// Says why the file at a path cannot be the one chosen, or nothing when it can.
using FileRefusal = std::function<std::optional<std::string>(const std::string& path)>;

// Everything through which a calculation run talks to the user. Each call is modal: it returns
// when the user has answered.
class Dialogue {
  public:
    virtual ~Dialogue() = default;

    // A notice with one OK button and no icon.
    virtual void ShowMessage(std::string_view prompt, std::string_view title) = 0;
    // A failure the user must know about: the same notice, marked as a warning.
    virtual void ShowWarning(std::string_view prompt, std::string_view title) = 0;
    // A text box that starts empty, or with `refused` selected, the answer given before that was
    // not taken, so that it can be mended or typed over; the text confirmed (possibly empty),
    // or nothing when the user cancels or closes the box.
    virtual std::optional<std::string> AskText(std::string_view prompt, std::string_view title,
                                               std::string_view refused) = 0;
    // File choosers offering chooser.Filter. Each proposes chooser.FileName, or else opens in
    // chooser.InitDir. On confirmation they set chooser.FileName to the full path and return
    // true; on cancel they leave the chooser as it was and return false.
    virtual bool ChooseOpenFile(FileChooser& chooser) = 0;
    // The save chooser adds no extension. A file that `refuse` refuses is not taken: the user is
    // told why, as a warning, and chooses again; only then does the chooser ask before it picks
    // a file that exists.
    virtual bool ChooseSaveFile(FileChooser& chooser, const FileRefusal& refuse) = 0;
    // Runs `job` while a progress view follows it, and returns when the job has ended; the user
    // can use no other window meanwhile. An exception from the job comes out of this call.
    virtual void RunWithProgress(const std::function<void(ProgressView&)>& job) = 0;
};

}  // namespace zorvale
