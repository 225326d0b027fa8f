/*
 * Formats the progress texts as plain strings, without touching the terminal. ProgressLine and
 * ProgressBytesLine both take their times from ClockText and fall back on CutTo to stay narrower
 * than the terminal.
 */
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zorvale::cli {
namespace {

constexpr int kWidestBar = 40;
constexpr int kNarrowestBar = 10;

std::string CutTo(std::string text, int width) {
    // A width of 0 or less leaves no room and gives an empty text.
    const auto room = static_cast<std::size_t>(std::max(width - 1, 0));
    if (text.size() > room) text.resize(room);
    return text;
}

}  // namespace

std::string ClockText(double seconds) {
    // Fractions are dropped and negative times count as 0: 59.9 gives "0:59".
    const auto whole = static_cast<long long>(std::max(seconds, 0.0));
    char text[32];
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    }
    return text;
}

std::string ProgressLine(double fraction, double elapsedSeconds, int width) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int percent = static_cast<int>(fraction * 100.0);
    char head[8];
    std::snprintf(head, sizeof head, "%3d%%", percent);
    std::string tail = head;
    tail += "  " + ClockText(elapsedSeconds) + " elapsed";
    // The bounds on the fraction also keep the division below from zero. 30 s at 0.25 leave 30 *
    // 0.75 / 0.25 = 90 s, "1:30".
    if (elapsedSeconds >= 1.0 && fraction > 0.0 && fraction < 1.0) {
        tail += ", " + ClockText(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
    }
    // "[" bar "] " tail, in width - 1 columns.
    const int barWidth = std::min(kWidestBar, width - 1 - 3 - static_cast<int>(tail.size()));
    // With a tail of 29 characters, 43 columns leave a bar of 10; at 42 it is dropped.
    if (barWidth < kNarrowestBar) return CutTo(tail, width);
    const int filled = static_cast<int>(fraction * barWidth);
    std::string line(1, '[');
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '.');
    line += "] ";
    line += tail;
    return line;
}

std::string ProgressBytesLine(std::uint64_t bytes, double elapsedSeconds, int width) {
    return CutTo(
        std::to_string(bytes / 1000000) + " MB read  " + ClockText(elapsedSeconds) + " elapsed",
        width);
}

}  // namespace zorvale::cli
