#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/elevation_unit.h"

namespace zorvale {

// One climate station of a network: where it stands, how high, and its mean temperature in
// each month it has one.
struct Station {
    std::string name;
    double x = 0.0;  // in the coordinate system the file is in
    double y = 0.0;
    // In metres when the file's unit is known (--elevation-unit), else in the grid's own unit,
    // read to the nearest single as a lone station's elevation is.
    float elevation = 0.0F;
    std::string elevationText;                           // as the file writes it
    std::array<std::optional<double>, 12> temperatures;  // [month - 1]; none: no value
    std::size_t line = 0;                                // where the file names it
};

// The stations of a file, in the file's order, and which of its columns are months.
struct StationNetwork {
    std::vector<Station> stations;
    std::vector<int> months;  // the months the file has a column for, in the order of the header

    // The stations that have a temperature in `month`, in the file's order.
    std::vector<const Station*> In(int month) const;
};

// A stations file (--stations): CSV with a header row naming `name`, `x`, `y`, `elevation` and
// month columns (jan ... dec, full English month names or 1 to 12, any case), one station a
// row; other columns are ignored. An empty month field means the station has no value that
// month. Coordinates are finite numbers, elevations numbers within single precision (in the
// unit `unit` says, converted to metres as a lone station's elevation is), temperatures numbers
// within single precision. Names are unique. On a mistake returns none and sets `error` to one
// line naming the file, the line and the column.
std::optional<StationNetwork> ParseStationsFile(std::string_view text, std::string_view fileName,
                                                std::optional<ElevationUnit> unit,
                                                std::string& error);

// The same, reading the file first.
std::optional<StationNetwork> ReadStationsFile(const std::string& path,
                                               std::optional<ElevationUnit> unit,
                                               std::string& error);

// None when every month of `months` has a station with a value; else the line that says which
// month has none.
std::optional<std::string> MonthWithoutStations(const StationNetwork& network,
                                                const std::vector<int>& months,
                                                std::string_view fileName);

}  // namespace zorvale
