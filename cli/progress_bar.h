#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zorvale::cli {

// How a run shows its progress on standard error (--progress).
enum class ProgressForm {
    Bar,    // a bar drawn on a terminal, once a pass has run for more than a moment
    Lines,  // "NN%" on a line of its own at every whole percent, for a program that reads it
};

// --progress's value: "bar" or "lines"; none for anything else.
std::optional<ProgressForm> ParseProgressForm(std::string_view text);

// A one-line progress bar on standard error, drawn only on a terminal and only once a pass has
// run for more than a moment, so that short runs stay silent, its text ProgressLine's at the
// terminal's width; or, as ProgressForm::Lines, one line per whole percent from the start,
// wherever standard error goes.
class ProgressBar {
  public:
    explicit ProgressBar(bool enabled, ProgressForm form = ProgressForm::Bar);
    ~ProgressBar();
    void Update(std::uint64_t done, std::uint64_t total);
    void Clear();

  private:
    bool enabled_;
    ProgressForm form_;
    bool drawn_ = false;
    int lastPercent_ = -1;  // the last line's percent, as ProgressForm::Lines
    std::string shown_;     // the text on the terminal, redrawn only when it changes
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zorvale::cli
