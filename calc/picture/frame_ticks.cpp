/*
 * Places ticks with their labels along a map's bottom and left edges, and finds where a point of
 * the coordinate system falls on the grid. Each edge becomes a start and an end coordinate taken
 * from the caption's six numbers; multiples of a round step are laid along it, and fewer are asked
 * for until neighbours stand apart. A rotated grid gets no ticks, but its points can still be
 * found.
 */
#include "calc/picture/frame_ticks.h"

#include <algorithm>
#include <cmath>

#include "calc/picture/picture_layout.h"
#include "calc/picture/picture_scale.h"

namespace zorvale {
namespace {

// The most ticks a side takes, and the fewest ems between the labels of the bottom edge and
// between the lines of the left edge's.
constexpr double kMostTicks = 6.0;
constexpr double kAcrossGapEms = 1.0;
constexpr double kDownGapEms = 2.6;

// One side of the map: the coordinate at its start (west or top) and at its end.
struct Side {
    // May be greater than `end`: where rows run from north to south, the coordinate falls from top
    // to bottom.
    double start;
    double end;
    bool across;
};

// On a geographic grid the sign becomes a letter: -10.5 with one decimal is 10.5°W across and
// 10.5°S down.
std::string Label(const PictureCaption& caption, const Side& side, double value, int decimals) {
    if (!caption.geographic) return FixedText(value, decimals);
    std::string text = FixedText(std::fabs(value), decimals) + "\u00B0";
    // A value that shows as zero belongs to neither hemisphere, whichever the side. The search
    // goes by bytes, and its set holds both bytes of the degree sign.
    if (text.find_first_not_of("0.\u00B0") == std::string::npos) return text;  // the equator
    if (side.across) return text + (value < 0 ? "W" : "E");
    return text + (value < 0 ? "S" : "N");
}

std::size_t Characters(const std::string& text) {
    // UTF-8: a character is a byte that does not continue one.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuing bytes have 10 as their top bits, so "5°N" is four bytes but three characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<FrameTick> TicksOf(const PictureCaption& caption, const Side& side, double wanted,
                               double length) {
    std::vector<FrameTick> ticks;
    const double range = std::fabs(side.end - side.start);
    // The negated test also turns away a NaN range.
    if (!(range > 0.0) || !std::isfinite(range) || length <= 0.0) return ticks;
    const RoundStep step = RoundStepOf(range, wanted);
    const double low = std::min(side.start, side.end);
    const double high = std::max(side.start, side.end);
    // Whole multiples of the step, so that no tick carries the rounding of the one before it.
    const double tolerance = 1e-9;
    // A side from 12 to 31 with a step of 5 has k from 3 to 6: ticks at 15, 20, 25 and 30. The
    // tolerance keeps a tick that lies on the edge when the division comes out a hair off.
    const double first = std::ceil(low / step.size - tolerance);
    const double last = std::floor(high / step.size + tolerance);
    for (double k = first; k <= last; ++k) {
        const double value = k * step.size;
        // Both differences carry their sign, so a falling side works too: from 50 to 40, 45 lies
        // at half the length. The clamp brings back a tick the tolerance let in just outside.
        const double offset = (value - side.start) / (side.end - side.start) * length;
        ticks.push_back(
            {std::clamp(offset, 0.0, length), Label(caption, side, value, step.decimals)});
    }
    // On a falling side the offsets come out descending; FrameTicksOf subtracts neighbours and
    // needs them ascending.
    if (side.end < side.start) std::reverse(ticks.begin(), ticks.end());
    return ticks;
}

Side AcrossSide(const std::array<double, 6>& t, std::uint64_t columns) {
    return {t[0], t[0] + static_cast<double>(columns) * t[1], true};
}

Side DownSide(const std::array<double, 6>& t, std::uint64_t rows) {
    return {t[3], t[3] + static_cast<double>(rows) * t[5], false};
}

}  // namespace

std::optional<GridPoint> GridPointOf(const PictureCaption& caption, double x, double y) {
    if (!caption.geoTransform) return std::nullopt;
    const std::array<double, 6>& t = *caption.geoTransform;
    // Solves the two equations of the transform for column and row. With t[1] = 0.5, t[5] = -0.5,
    // no cross terms, dx = 2 and dy = -1, the determinant is -0.25, the column 4 and the row 2.
    // The result may lie outside the grid.
    const double determinant = t[1] * t[5] - t[2] * t[4];
    if (determinant == 0.0 || !std::isfinite(determinant)) return std::nullopt;
    const double dx = x - t[0];
    const double dy = y - t[3];
    return GridPoint{(t[5] * dx - t[2] * dy) / determinant, (t[1] * dy - t[4] * dx) / determinant};
}

bool HasFrameCoordinates(const PictureCaption& caption) {
    if (!caption.geoTransform) return false;
    const std::array<double, 6>& t = *caption.geoTransform;
    // Without cross terms x depends on the column alone and y on the row alone, so one coordinate
    // describes a place along an edge.
    return t[2] == 0.0 && t[4] == 0.0 && t[1] != 0.0 && t[5] != 0.0 && std::isfinite(t[0]) &&
           std::isfinite(t[1]) && std::isfinite(t[3]) && std::isfinite(t[5]);
}

int DownLabelCharacters(const PictureCaption& caption, std::uint64_t columns, std::uint64_t rows) {
    (void)columns;
    if (!HasFrameCoordinates(caption)) return 0;
    const Side side = DownSide(*caption.geoTransform, rows);
    // The finest step the side may take, whose labels are the longest.
    const RoundStep step = RoundStepOf(std::fabs(side.end - side.start), kMostTicks + 2.0);
    std::size_t widest = 1;
    // The greatest magnitude of a side is at one of its ends, and with it the most digits before
    // the point.
    for (const double value : {side.start, side.end}) {
        const double rounded = std::round(value / step.size) * step.size;
        widest = std::max(widest, Characters(Label(caption, side, rounded, step.decimals)));
    }
    return static_cast<int>(widest);
}

FrameTicks FrameTicksOf(const PictureCaption& caption, std::uint64_t columns, std::uint64_t rows,
                        int width, int height, double em) {
    FrameTicks ticks;
    if (!HasFrameCoordinates(caption)) return ticks;
    const std::array<double, 6>& t = *caption.geoTransform;
    // Fewer ticks until their labels stand apart.
    const Side across = AcrossSide(t, columns);
    // If even one wanted tick leaves the labels too close, that last try stands. Fewer than two
    // ticks count as apart.
    for (double wanted = kMostTicks; wanted >= 1.0; --wanted) {
        ticks.across = TicksOf(caption, across, wanted, width);
        std::size_t widest = 0;
        for (const FrameTick& tick : ticks.across)
            widest = std::max(widest, Characters(tick.label));
        bool apart = true;
        for (std::size_t i = 1; i < ticks.across.size(); ++i) {
            const double gap = ticks.across[i].offset - ticks.across[i - 1].offset;
            apart = apart && gap >= LabelWidth(widest, em) + kAcrossGapEms * em;
        }
        if (apart) break;
    }
    const Side down = DownSide(t, rows);
    for (double wanted = kMostTicks; wanted >= 1.0; --wanted) {
        ticks.down = TicksOf(caption, down, wanted, height);
        bool apart = true;
        for (std::size_t i = 1; i < ticks.down.size(); ++i) {
            // These labels stand one above another, so their width does not matter: an em of 10
            // pixels asks for 26 pixels between ticks.
            apart = apart && ticks.down[i].offset - ticks.down[i - 1].offset >= kDownGapEms * em;
        }
        if (apart) break;
    }
    return ticks;
}

}  // namespace zorvale
