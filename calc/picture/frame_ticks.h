#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/picture/picture.h"

namespace zorvale {

// The coordinates along a map's frame: ticks at round values of the grid's coordinate system
// (degrees with their hemisphere for a geographic grid, else the system's own numbers).
struct FrameTick {
    double offset = 0.0;  // pixels from the map's west (across) or top (down) edge
    std::string label;
};

struct FrameTicks {
    std::vector<FrameTick> across;  // along the bottom edge, west to east
    std::vector<FrameTick> down;    // along the left edge, top to bottom
};

// Where a point of the grid's coordinate system lies on the grid, in columns and rows from its
// top left corner (fractions within a cell); none when the caption gives no place.
struct GridPoint {
    double column = 0.0;
    double row = 0.0;
};
std::optional<GridPoint> GridPointOf(const PictureCaption& caption, double x, double y);

// Whether the frames carry coordinates: the grid has a place whose axes run along its columns
// and rows (a rotated grid's do not).
bool HasFrameCoordinates(const PictureCaption& caption);

// The characters of the widest label the left edge may take, for the room the layout leaves
// it; 0 without coordinates.
int DownLabelCharacters(const PictureCaption& caption, std::uint64_t columns, std::uint64_t rows);

// The ticks of a map of `width` x `height` pixels of the grid, as many as leave their labels
// (of an em of `em` pixels) apart; none without coordinates.
FrameTicks FrameTicksOf(const PictureCaption& caption, std::uint64_t columns, std::uint64_t rows,
                        int width, int height, double em);

}  // namespace zorvale
