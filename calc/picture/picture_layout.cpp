#include "calc/picture/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zorvale {
namespace {

// Proportions of the text size, which is itself a proportion of the long side.
constexpr double kTextPerSide = 1.0 / 64.0;
constexpr double kSmallestText = 11.0;
constexpr double kTitlePerText = 1.25;
constexpr double kLinePerEm = 1.3;
constexpr double kAscentPerEm = 0.95;
// Room kept for the widest tick label, in characters of about 0.6 em ("-12.5" and a bit).
constexpr double kLabelCharacters = 6.0;
constexpr double kCharacterPerEm = 0.6;
// The colour bar is never shorter than this many ems, however flat the maps.
constexpr double kShortestBarEms = 6.0;

struct Frame {
    double fixedWidth;   // everything across but the maps
    double fixedHeight;  // everything down but the maps
};

// A line's width per character and em, generous, so that the widest letters of the picture's
// font still fit: a little more than its average advance, more again in bold.
constexpr double kLineCharacterPerEm = 0.62;
constexpr double kBoldLineCharacterPerEm = 0.68;

}  // namespace

double FittedTextSize(std::string_view text, double em, bool bold, double width) {
    std::size_t characters = 0;
    for (const char c : text) {
        // Each character of UTF-8 has one byte that does not continue another.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    const double perEm = bold ? kBoldLineCharacterPerEm : kLineCharacterPerEm;
    const double needed = static_cast<double>(characters) * perEm * em;
    if (characters == 0 || needed <= width || width <= 0.0) return em;
    return em * width / needed;
}

int MapPixels(int placePixels, std::uint64_t cells) {
    return static_cast<int>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(placePixels), cells));
}

PictureLayout LayOutPicture(std::uint64_t columns, std::uint64_t rows, std::size_t maps,
                            int longSide, const PictureRoom& room) {
    if (columns == 0 || rows == 0) throw std::invalid_argument("a picture of an empty grid");
    if (maps == 0) throw std::invalid_argument("a picture of no month");
    if (longSide < kSmallestPictureSide || longSide > kLargestPictureSide) {
        throw std::invalid_argument("a picture's long side out of range");
    }
    PictureLayout layout;
    const double side = longSide;
    layout.textSize = std::max(kSmallestText, std::round(side * kTextPerSide));
    layout.titleSize = std::round(layout.textSize * kTitlePerText);
    layout.margin = static_cast<int>(layout.textSize);
    const double em = layout.textSize;
    const int margin = layout.margin;
    const bool page = maps > 1;

    const int barWidth = static_cast<int>(em);
    layout.tickLength = static_cast<int>(std::round(em / 3.0));
    layout.tickThickness = std::max(1, static_cast<int>(std::round(em / 12.0)));
    const double labelGap = em / 4.0;
    const double barArea = margin + barWidth + layout.tickLength + labelGap +
                           kLabelCharacters * kCharacterPerEm * em + margin;

    const double titleLine = layout.titleSize * kLinePerEm;
    const double textLine = em * kLinePerEm;
    const double caption = page ? titleLine : titleLine + textLine;
    const double mapsTop = std::ceil(margin + caption + margin / 2.0);
    const double labelLine = page ? std::ceil(textLine) : 0.0;
    // The coordinates: their labels left of the first column and under the last row.
    const bool coordinates = room.downLabelCharacters > 0;
    const int gutter =
        coordinates ? static_cast<int>(std::ceil(
                          LabelWidth(static_cast<std::size_t>(room.downLabelCharacters), em) +
                          layout.tickLength + labelGap))
                    : 0;
    const double acrossLine = coordinates ? std::ceil(layout.tickLength + textLine) : 0.0;
    const double footer = room.footer ? std::ceil(margin / 2.0 + textLine) : 0.0;

    // The number of maps across that lets them be largest.
    std::size_t bestAcross = 1;
    double bestScale = -1.0;
    for (std::size_t across = 1; across <= maps; ++across) {
        const std::size_t down = (maps + across - 1) / across;
        const Frame frame{margin + gutter + (across - 1.0) * margin + barArea,
                          mapsTop + down * labelLine + (down - 1.0) * (margin / 2.0) + acrossLine +
                              footer + margin};
        const double scale =
            std::min((side - frame.fixedWidth) / (static_cast<double>(across) * columns),
                     (side - frame.fixedHeight) / (static_cast<double>(down) * rows));
        if (scale > bestScale) {
            bestScale = scale;
            bestAcross = across;
        }
    }
    const std::size_t across = bestAcross;
    const int mapWidth = std::max(1, static_cast<int>(std::floor(bestScale * columns)));
    const int mapHeight = std::max(1, static_cast<int>(std::floor(bestScale * rows)));

    for (std::size_t i = 0; i < maps; ++i) {
        const int column = static_cast<int>(i % across);
        const int row = static_cast<int>(i / across);
        const int x = margin + gutter + column * (mapWidth + margin);
        const int y = static_cast<int>(mapsTop + labelLine) +
                      row * (mapHeight + static_cast<int>(labelLine) + margin / 2);
        layout.maps.push_back({x, y, mapWidth, mapHeight});
        if (page) layout.labelBaselines.push_back(y - labelLine + kAscentPerEm * em);
    }

    layout.titleBaseline = margin + kAscentPerEm * layout.titleSize;
    layout.secondBaseline = margin + titleLine + kAscentPerEm * em;

    const PixelRect& first = layout.maps.front();
    const PixelRect& last = layout.maps.back();
    layout.across = across;
    const int mapsRight = margin + gutter + static_cast<int>(across) * (mapWidth + margin) - margin;
    const int mapsBottom = last.y + last.height + static_cast<int>(acrossLine);
    // The unit stands on a line of its own above the bar.
    const int unitLine = static_cast<int>(std::ceil(textLine));
    const int barHeight = std::max(last.y + last.height - first.y - unitLine,
                                   static_cast<int>(std::ceil(kShortestBarEms * em)));
    layout.bar = {mapsRight + margin, first.y + unitLine, barWidth, barHeight};
    layout.tickLabelX = layout.bar.x + barWidth + layout.tickLength + labelGap;
    layout.unitBaseline = first.y + kAscentPerEm * em;

    const int bottom = std::max(mapsBottom, layout.bar.y + barHeight);
    layout.footerBaseline = bottom + margin / 2.0 + kAscentPerEm * em;
    layout.width = static_cast<int>(std::ceil(mapsRight + barArea));
    layout.height = bottom + static_cast<int>(footer) + margin;
    // The long side is the size asked for, to the pixel; what rounding left over is blank.
    if (layout.width >= layout.height) {
        layout.width = longSide;
    } else {
        layout.height = longSide;
    }
    return layout;
}

}  // namespace zorvale
