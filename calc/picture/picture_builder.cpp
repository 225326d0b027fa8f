/*
 * Turns the temperatures of one or more months into a list of draw items: page, framed maps,
 * captions, ticks, stations and colour bar. The builder fixes caption and layout before any cell
 * arrives, then gives each month's cells to that month's reduction. Finishing requires the whole
 * grid for every month, because the scale spans all months and has to be known before the first
 * map is coloured. Composed assembles every picture, and the two functions that rework a finished
 * one go through it too, with a new layout but the old maps and scale. Months, places, reductions
 * and images share one index.
 */
#include "calc/picture/picture_builder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "calc/model/month_names.h"
#include "calc/picture/colour_ramp.h"
#include "calc/picture/frame_ticks.h"
#include "calc/picture/picture_scale.h"

namespace zorvale {
namespace {

// The look of the picture, in one place.
constexpr Rgba kPage{255, 255, 255, 255};
constexpr Rgba kInk{0, 0, 0, 255};
constexpr Rgba kFrame{128, 128, 128, 255};
constexpr const char* kFontFamily = "DejaVu Sans";
// Raises a tick label's baseline from the tick to centre the digits on it.
constexpr double kDigitCentrePerEm = 0.36;

// Without a format or precision, std::to_chars writes the fewest digits that read back as the same
// double, in any locale: 12.50 becomes "12.5" and 3.0 becomes "3". No double needs 64 characters
// this way, so the result is used without an error check.
std::string Shortest(double value) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), end.ptr};
}

bool OneStationTemperature(const PictureCaption& caption) {
    // Several stations have no one temperature to name under each map.
    if (!caption.stationsFile.empty()) return true;
    const std::vector<double>& t = caption.stationTemperatures;
    // The comparison is exact, and an empty list counts as one temperature, since the predicate
    // that calls front() then never runs.
    return std::all_of(t.begin(), t.end(), [&](double v) { return v == t.front(); });
}

// With no stations file, `withTemperature` needs at least one station temperature, because the
// first one stands for all. The constructor's check of one temperature per month, of which there
// is at least one, provides it.
std::string StationLine(const PictureCaption& caption, bool withTemperature) {
    if (!caption.stationsFile.empty()) return "Stations: " + caption.stationsFile;
    // Months of their own station temperatures give them under their maps.
    if (!withTemperature) return "Anchor station: elevation " + Shortest(caption.stationElevation);
    return "Anchor station: " + Shortest(caption.stationTemperatures.front()) + " at elevation " +
           Shortest(caption.stationElevation);
}

// What the caption adds when the maps cannot show it by their colours.
std::string ScaleNote(const PictureScale& scale) {
    // This test has to come first: Finish passes 0 for both ends when no month has data, so the
    // ends mean nothing until hasData is known.
    if (!scale.hasData) return "; no cell has a temperature";
    if (scale.lowest == scale.highest) return "; every cell " + scale.tickLabels.front();
    return {};
}

// A map of fewer pixels than its place, each pixel repeated over the place's pixels it covers,
// so that every renderer draws the same cells at the same pixels.
RgbaImage Stretched(RgbaImage image, int width, int height) {
    // An image that already has the size of its place is handed back as it came, without a second
    // buffer.
    if (image.width == width && image.height == height) return image;
    RgbaImage stretched{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        const int fromY = static_cast<int>(std::int64_t{y} * image.height / height);
        for (int x = 0; x < width; ++x) {
            // Rounding down keeps the source index below the image's width for every x below
            // `width`. Stretching 3 pixels to 7 reads columns 0, 0, 0, 1, 1, 2, 2. The product is
            // taken in 64 bits so that it cannot overflow an int.
            const int fromX = static_cast<int>(std::int64_t{x} * image.width / width);
            const auto from = image.bytes.begin() + (std::size_t(fromY) * image.width + fromX) * 4;
            std::copy(from, from + 4, stretched.bytes.begin() + (std::size_t(y) * width + x) * 4);
        }
    }
    return stretched;
}

// Builds the item in its place in the list, without a variant in between.
template <typename Item>
void AddItem(Picture& picture, Item item) {
    picture.items.emplace_back(std::in_place_type<Item>, std::move(item));
}

// One pixel more on each side: {10, 20, 100, 50} becomes {9, 19, 102, 52}. Filled before the map
// or bar is drawn over it, the larger rectangle remains visible as a thin frame.
PixelRect Around(const PixelRect& place) {
    return {place.x - 1, place.y - 1, place.width + 2, place.height + 2};
}

// A station's symbol: a dark square in a light rim, seen on any colour of the ramp.
constexpr Rgba kStationRim{255, 255, 255, 255};
constexpr double kStationNamePerText = 0.85;
// An alpha of 160 out of 255 is about 63 percent opaque, so the map still shows faintly behind a
// name.
constexpr Rgba kNameBacking{255, 255, 255, 160};
// The baseline of a line of text under a point, from the point, per em.
constexpr double kAscentPerEm = 0.95;

// Every layout made here gets its room from this function. The footer flag uses the same test as
// Composed does before it draws the footer, and the two must stay alike, or the line would be
// drawn where no height was kept for it.
PictureRoom RoomOf(const PictureCaption& caption, std::uint64_t columns, std::uint64_t rows) {
    return {DownLabelCharacters(caption, columns, rows), !caption.model.empty()};
}

// The coordinates along the frame of map `i`: ticks on its west and south edges, their labels
// left of the maps of the first column and under each map with none below it.
void AddFrameTicks(Picture& picture, const PictureLayout& layout, std::size_t i,
                   const FrameTicks& ticks) {
    const PixelRect& place = layout.maps[i];
    const int thickness = layout.tickThickness;
    const double em = layout.textSize;
    const double gap = em / 4.0;
    const bool labelsLeft = i % layout.across == 0;
    // True also above a gap in an unfinished last row: with 5 maps, 3 across, maps 2, 3 and 4 have
    // none below them, though map 2 is in the first row.
    const bool labelsUnder = i + layout.across >= layout.maps.size();
    for (const FrameTick& tick : ticks.down) {
        // Half the thickness is taken off to centre the tick on its offset: a tick 2 pixels thick
        // at offset 100 covers rows 99 and 100 of the place.
        const int y = place.y + static_cast<int>(std::lround(tick.offset - thickness / 2.0));
        // The extra pixel steps over the frame, so that the tick begins outside it and runs away
        // from the map.
        AddItem(picture,
                FillItem{{place.x - 1 - layout.tickLength, y, layout.tickLength, thickness}, kInk});
        if (labelsLeft) {
            AddItem(picture, TextItem{tick.label, place.x - 1.0 - layout.tickLength - gap,
                                      place.y + tick.offset + kDigitCentrePerEm * em, em,
                                      TextAnchor::Right, false, kInk});
        }
    }
    for (const FrameTick& tick : ticks.across) {
        const int x = place.x + static_cast<int>(std::lround(tick.offset - thickness / 2.0));
        const int bottom = place.y + place.height + 1;
        AddItem(picture, FillItem{{x, bottom, thickness, layout.tickLength}, kInk});
        // A label that would reach into a neighbouring map's is left out; its tick stays. The
        // maps of the first column have the room of the labels of their left edge beside them,
        // those of the last the margin.
        const double half = LabelWidth(tick.label.size(), em) / 2.0;
        const bool lastInRow = (i + 1) % layout.across == 0 || i + 1 == layout.maps.size();
        // Inside a row, each of two neighbours may use half the margin between them, so their
        // labels cannot meet: with a margin of 25, each label may reach 12.5 pixels past its map.
        // In the first column, everything out to the picture's left edge is free.
        const double westRoom = labelsLeft ? place.x : layout.margin / 2.0;
        const double eastRoom = lastInRow ? layout.margin : layout.margin / 2.0;
        const bool fits =
            tick.offset - half >= -westRoom && tick.offset + half <= place.width + eastRoom;
        if (labelsUnder && fits) {
            AddItem(picture, TextItem{tick.label, place.x + tick.offset,
                                      bottom + layout.tickLength + kAscentPerEm * em, em,
                                      TextAnchor::Centre, false, kInk});
        }
    }
}

// The stations on map `i`: each a symbol, with its name beside it where the map has room for
// it clear of the names before it.
void AddStations(Picture& picture, const PictureLayout& layout, const PictureCaption& caption,
                 std::uint64_t columns, std::uint64_t rows, std::size_t i) {
    const PixelRect& place = layout.maps[i];
    const double em = layout.textSize;
    // Setting the lowest bit makes the side odd, so the symbol has a middle pixel to put on the
    // station. An em of 25 gives 8, then 9, with 4 pixels on either side of the middle; small text
    // still gets 3.
    const int side = std::max(3, static_cast<int>(std::lround(em / 3.0)) | 1);
    const double nameSize = std::round(em * kStationNamePerText);
    std::vector<PixelRect> names;
    // A box is clear if it lies wholly within the map and overlaps no name already placed. The
    // strict comparisons let two boxes share an edge.
    const auto clear = [&](const PixelRect& box) {
        if (box.x < place.x || box.x + box.width > place.x + place.width || box.y < place.y ||
            box.y + box.height > place.y + place.height) {
            return false;
        }
        return std::none_of(names.begin(), names.end(), [&](const PixelRect& other) {
            return box.x < other.x + other.width && other.x < box.x + box.width &&
                   box.y < other.y + other.height && other.y < box.y + box.height;
        });
    };
    for (const StationMark& station : caption.stations) {
        const std::optional<GridPoint> point = GridPointOf(caption, station.x, station.y);
        // Stated as the negation of "inside", so that a NaN coordinate, which fails every
        // comparison, is skipped as well. A point exactly on the far edge, such as column ==
        // columns, is outside.
        if (!point || !(point->column >= 0.0 && point->column < static_cast<double>(columns) &&
                        point->row >= 0.0 && point->row < static_cast<double>(rows))) {
            continue;
        }
        // Scales grid units to the place's pixels: column 50 of 200 on a place 400 pixels wide is
        // 100 pixels from its left edge.
        const double x = place.x + point->column / static_cast<double>(columns) * place.width;
        const double y = place.y + point->row / static_cast<double>(rows) * place.height;
        const int left = static_cast<int>(std::floor(x)) - side / 2;
        const int top = static_cast<int>(std::floor(y)) - side / 2;
        AddItem(picture, FillItem{{left - 1, top - 1, side + 2, side + 2}, kStationRim});
        AddItem(picture, FillItem{{left, top, side, side}, kInk});
        if (station.name.empty()) continue;
        const int width = static_cast<int>(std::ceil(LabelWidth(station.name.size(), nameSize)));
        const int height = static_cast<int>(std::ceil(nameSize));
        const double baseline = y + kDigitCentrePerEm * nameSize;
        const int boxTop = static_cast<int>(std::floor(y - height / 2.0));
        const PixelRect east{left + side + 2, boxTop, width, height};
        const PixelRect west{left - 2 - width, boxTop, width, height};
        // The right side of the symbol is tried first, then the left, and the first clear box ends
        // the search. If neither is clear, the station keeps its symbol and goes without a name.
        for (const auto& [box, anchorX, anchor] :
             {std::tuple{east, double(east.x), TextAnchor::Left},
              std::tuple{west, double(west.x + west.width), TextAnchor::Right}}) {
            if (!clear(box)) continue;
            // Recorded for the stations still to come, so where names compete for room, the
            // earlier one in the caption's list wins.
            names.push_back(box);
            // A light backing keeps the name legible on the darkest colours.
            AddItem(picture, FillItem{box, kNameBacking});
            AddItem(picture,
                    TextItem{station.name, anchorX, baseline, nameSize, anchor, false, kInk});
            break;
        }
    }
}

std::string Footer(const PictureCaption& caption) {
    return "Model: " + caption.model + "; lapse table: " + caption.lapseTable;
}

// The picture of `layout` with its maps, scale and caption: the items that draw it.
Picture Composed(const PictureLayout& layout, std::uint64_t columns, std::uint64_t rows,
                 const PictureCaption& caption, PictureScale scale, std::vector<RgbaImage> maps) {
    Picture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.fontFamily = kFontFamily;
    // `scale` is moved from here on; everything below must read picture.scale.
    picture.scale = std::move(scale);
    picture.mapPlaces = layout.maps;
    picture.columns = columns;
    picture.rows = rows;
    picture.caption = caption;
    auto text = [&](std::string line, double x, double baseline, double size, TextAnchor anchor,
                    bool bold) {
        AddItem(picture, TextItem{std::move(line), x, baseline, size, anchor, bold, kInk});
    };
    // The caption's and the footer's lines run from the margin and end before the margin on
    // the right: a line too long for that is drawn smaller.
    const double lineRoom = picture.width - 2.0 * layout.margin;
    auto line = [&](std::string words, double baseline, double size, bool bold) {
        // Measured in a statement of its own, because the next one moves `words` away.
        const double fitted = FittedTextSize(words, size, bold, lineRoom);
        text(std::move(words), layout.margin, baseline, fitted, TextAnchor::Left, bold);
    };

    // Order in the list matters, as later items cover earlier ones: the page goes first, then each
    // frame, then the map over its frame.
    AddItem(picture, FillItem{{0, 0, picture.width, picture.height}, kPage});
    picture.maps = std::move(maps);
    for (std::size_t i = 0; i < picture.maps.size(); ++i) {
        AddItem(picture, FillItem{Around(layout.maps[i]), kFrame});
        // The item holds the map's index in picture.maps, not its pixels, so that list must keep
        // its order.
        AddItem(picture, ImageItem{layout.maps[i], i});
    }

    const bool oneTemperature = OneStationTemperature(caption);
    const std::string note = ScaleNote(picture.scale);
    if (picture.maps.size() == 1) {
        // A single map has two caption lines: the month as title and the stations below. A page
        // has only the station line, since each of its maps carries its own month.
        line(std::string(MonthName(caption.months.front())), layout.titleBaseline, layout.titleSize,
             true);
        line(StationLine(caption, true) + note, layout.secondBaseline, layout.textSize, false);
    } else {
        line(StationLine(caption, oneTemperature) + note, layout.titleBaseline, layout.titleSize,
             true);
        for (std::size_t i = 0; i < picture.maps.size(); ++i) {
            std::string label(MonthName(caption.months[i]));
            // Reached only without a stations file, when there is one temperature per month and
            // index i is valid. The layout fills labelBaselines only for more than one map, which
            // is the case in this branch.
            if (!oneTemperature) label += ": " + Shortest(caption.stationTemperatures[i]);
            const PixelRect& place = layout.maps[i];
            text(std::move(label), place.x + place.width / 2.0, layout.labelBaselines[i],
                 layout.textSize, TextAnchor::Centre, false);
        }
    }
    // A second pass, after all the maps, so that no neighbour's frame or image covers a tick or
    // label.
    for (std::size_t i = 0; i < picture.maps.size(); ++i) {
        const PixelRect& place = layout.maps[i];
        AddFrameTicks(
            picture, layout, i,
            FrameTicksOf(caption, columns, rows, place.width, place.height, layout.textSize));
        AddStations(picture, layout, caption, columns, rows, i);
    }
    if (!caption.model.empty()) {
        line(Footer(caption), layout.footerBaseline, layout.textSize, false);
    }

    // Without data there is no bar, unit or scale tick, though the layout, made before any cell
    // was read, still leaves their room blank.
    if (!picture.scale.hasData) return picture;
    const PixelRect& bar = layout.bar;
    text(caption.unit, bar.x, layout.unitBaseline, layout.textSize, TextAnchor::Left, false);
    AddItem(picture, FillItem{Around(bar), kFrame});
    const bool oneValue = picture.scale.lowest == picture.scale.highest;
    // Equal ends give no range to spread the ramp over, so the bar is filled with the ramp's
    // middle colour, given twice as both ends of the gradient.
    AddItem(picture,
            GradientItem{bar, oneValue ? std::vector<Rgba>(2, RampColour(0.5)) : RampColours()});
    for (std::size_t i = 0; i < picture.scale.ticks.size(); ++i) {
        const double fraction =
            std::clamp(ScaleFraction(picture.scale, picture.scale.ticks[i]), 0.0, 1.0);
        // Pixels count downwards while the scale rises, so the fraction is taken from the bottom:
        // 0.25 on a bar 400 pixels high lies 300 below its top. The clamp keeps every tick on the
        // bar.
        const double y = bar.y + bar.height - fraction * bar.height;
        const int top = static_cast<int>(std::lround(y - layout.tickThickness / 2.0));
        AddItem(picture,
                FillItem{{bar.x + bar.width, top, layout.tickLength, layout.tickThickness}, kInk});
        text(picture.scale.tickLabels[i], layout.tickLabelX,
             y + kDigitCentrePerEm * layout.textSize, layout.textSize, TextAnchor::Left, false);
    }
    return picture;
}

}  // namespace

// Members are initialised in the order the class declares them, so caption_ must stay declared
// before layout_, which reads it; the parameter has been moved from by then. LayOutPicture rejects
// an empty grid, no months or a bad long side before the body runs.
PictureBuilder::PictureBuilder(std::uint64_t columns, std::uint64_t rows, int longSide,
                               PictureCaption caption, float noData)
    : columns_(columns),
      rows_(rows),
      caption_(std::move(caption)),
      layout_(LayOutPicture(columns, rows, caption_.months.size(), longSide,
                            RoomOf(caption_, columns, rows))) {
    if (caption_.stationsFile.empty() &&
        caption_.stationTemperatures.size() != caption_.months.size()) {
        throw std::invalid_argument("one station temperature per month");
    }
    for (int month : caption_.months) {
        if (month < 1 || month > 12) throw std::invalid_argument("a month is 1 to 12");
    }
    months_.reserve(caption_.months.size());
    for (const PixelRect& place : layout_.maps) {
        // Each reduction has at most one pixel per cell: a place 700 pixels wide gets 360 for a
        // grid of 360 columns and 700 for one of 3600. Finish stretches the smaller ones.
        months_.emplace_back(columns, rows, MapPixels(place.width, columns),
                             MapPixels(place.height, rows), noData);
    }
}

void PictureBuilder::Add(std::size_t month, const float* cells, std::size_t count) {
    months_.at(month).Add(cells, count);
}

Picture PictureBuilder::Finish() const {
    bool hasData = false;
    float lowest = 0.0F, highest = 0.0F;
    for (const CellReduction& month : months_) {
        if (month.cellsAdded() != columns_ * rows_) {
            throw std::logic_error("a picture finished before every cell was added");
        }
        if (!month.hasData()) continue;
        // The first month with data replaces the starting 0 instead of being compared with it.
        // Otherwise months with highs of -9 and -5 would end with a highest of 0 rather than -5.
        lowest = hasData ? std::min(lowest, month.lowest()) : month.lowest();
        highest = hasData ? std::max(highest, month.highest()) : month.highest();
        hasData = true;
    }

    const PictureScale scale = ScaleOf(hasData, lowest, highest);
    std::vector<RgbaImage> maps;
    for (std::size_t i = 0; i < months_.size(); ++i) {
        const PixelRect& place = layout_.maps[i];
        maps.push_back(Stretched(months_[i].Image(scale), place.width, place.height));
    }
    return Composed(layout_, columns_, rows_, caption_, scale, std::move(maps));
}

Picture PictureForSide(const Picture& picture, int longSide) {
    // Tested before RoomOf reads the caption and the layout is worked out.
    if (picture.maps.empty()) throw std::invalid_argument("a picture of no month");
    // The maps are copied as they are, already coloured, so the scale has to be passed on
    // unchanged for the bar to match them.
    return Composed(LayOutPicture(picture.columns, picture.rows, picture.maps.size(), longSide,
                                  RoomOf(picture.caption, picture.columns, picture.rows)),
                    picture.columns, picture.rows, picture.caption, picture.scale, picture.maps);
}

Picture MonthOfPicture(const Picture& picture, std::size_t index) {
    PictureCaption caption = picture.caption;
    caption.months = {caption.months.at(index)};
    if (!caption.stationTemperatures.empty()) {
        // Narrowed together with the months, because the caption of a single map names the first
        // temperature in the list, which must be this month's.
        caption.stationTemperatures = {caption.stationTemperatures.at(index)};
    }
    // The page's longer side is held within the limits outside which LayOutPicture throws.
    const int longSide = std::clamp(std::max(picture.width, picture.height), kSmallestPictureSide,
                                    kLargestPictureSide);
    return Composed(LayOutPicture(picture.columns, picture.rows, 1, longSide,
                                  RoomOf(caption, picture.columns, picture.rows)),
                    picture.columns, picture.rows, caption, picture.scale,
                    {picture.maps.at(index)});
}

}  // namespace zorvale
