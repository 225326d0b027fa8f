#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvale {

// What a user is shown of an elevation grid before a run: its size, its cells, its coordinate
// system and the range of its elevations.
struct DemDescription {
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    std::string system;                     // the coordinate system's name; empty: none given
    std::optional<double> lowest, highest;  // band 1's elevations; none: every cell no data
    bool single = false;                    // held in single precision
    int bands = 0;
};

// Reads the description of the raster at `path` (any raster GDAL reads, the ESRI ASCII grid
// too); none, with `error` saying why in one line naming the file, when it cannot.
std::optional<DemDescription> DescribeDem(const std::string& path, std::string& error);

// "400 x 300 cells of 30 x 30, WGS 84 / UTM zone 33N, elevations 412 to 3105".
std::string DescriptionText(const DemDescription& description);

}  // namespace zorvale
