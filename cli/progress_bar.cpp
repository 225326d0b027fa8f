#include "progress_bar.h"

#include <unistd.h>

namespace zorvale::cli {

std::optional<ProgressForm> ParseProgressForm(std::string_view text) {
    if (text == "bar") return ProgressForm::Bar;
    if (text == "lines") return ProgressForm::Lines;
    return std::nullopt;
}

ProgressBar::ProgressBar(bool enabled, ProgressForm form)
    : enabled_(enabled && (form == ProgressForm::Lines || isatty(STDERR_FILENO) == 1)),
      form_(form),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    if (form_ == ProgressForm::Lines) {
        // Of an input of unknown size (a pipe) no share can be told, so nothing is said.
        if (total == 0) return;
        const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
        // Only forward: a reader takes each line as the share done so far.
        if (percent <= lastPercent_) return;
        lastPercent_ = percent;
        std::fprintf(stderr, "%d%%\n", percent);
        std::fflush(stderr);
        return;
    }
    if (!drawn_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) {
        return;
    }
    if (total == 0) {
        // A pipe: how much is read, since how much there is to read is not known.
        const auto megabytes = static_cast<long long>(done / 1000000);
        if (megabytes == lastPercent_) return;
        lastPercent_ = static_cast<int>(megabytes);
        std::fprintf(stderr, "\r%lld MB read", megabytes);
        std::fflush(stderr);
        drawn_ = true;
        return;
    }
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zorvale::cli
