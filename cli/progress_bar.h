#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvale::cli {

// A one-line progress bar on standard error, drawn only on a terminal and only once a pass has
// run for more than a moment, so that short runs stay silent; its text is ProgressLine's, at
// the terminal's width.
class ProgressBar {
  public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    void Update(std::uint64_t done, std::uint64_t total);
    void Clear();

  private:
    bool enabled_;
    bool drawn_ = false;
    std::string shown_;  // the text on the terminal, redrawn only when it changes
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zorvale::cli
