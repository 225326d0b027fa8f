#include "progress_bar.h"

#include "progress_line.h"
#include "terminal.h"

namespace zorvale::cli {

std::optional<ProgressForm> ParseProgressForm(std::string_view text) {
    if (text == "bar") return ProgressForm::Bar;
    if (text == "lines") return ProgressForm::Lines;
    return std::nullopt;
}

ProgressBar::ProgressBar(bool enabled, ProgressForm form)
    : enabled_(enabled && (form == ProgressForm::Lines || StandardErrorIsTerminal())),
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
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    if (!drawn_ && elapsed < std::chrono::milliseconds(500)) return;
    const int width = StandardErrorColumns();
    // A pipe: how much is read, since how much there is to read is not known.
    std::string line = total == 0
                           ? ProgressBytesLine(done, elapsed.count(), width)
                           : ProgressLine(static_cast<double>(done) / static_cast<double>(total),
                                          elapsed.count(), width);
    if (drawn_ && line == shown_) return;
    // Back to the start of the line, the new text, and the rest of the old one cleared.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = std::move(line);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace zorvale::cli
