#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"

namespace zorvale::test_support {

// Several stations the slow and obvious way, for the engine to be held to: every cell in
// reading order, the carried rate as a float, each station's one-station temperature by the
// model's steps as written (both branches), and the weights relative to the nearest station,
// each through pow, summed in the file's order (the layered model is taken from the model).
struct ReferenceStation {
    double x = 0.0;
    double y = 0.0;
    float elevation = 0.0F;
    double temperature = 0.0;
};

struct ReferenceGrid {
    std::vector<double> elevations;  // row by row from the north
    std::uint64_t ncols = 0;
    double xllcorner = 0.0;
    double yllcorner = 0.0;
    double cellsize = 1.0;
    double noData = -9999.0;
    std::string noDataText = "-9999 ";  // as the display form writes it
};

struct ReferenceNetwork {
    std::vector<ReferenceStation> stations;  // those with a value in the month
    double power = 2.0;
    bool greatCircle = false;  // longitude and latitude in degrees
    ModelKind model = ModelKind::Banded;
    const LapseTable* table = nullptr;  // null: the built-in table
    // Only the K nearest stations of each cell weigh (ties by the lower index); 0: all.
    std::size_t neighbours = 0;
};

// The cell lines of one month's grid: each in the display form, with CR LF.
std::string ReferenceNetworkCells(const ReferenceGrid& grid, const ReferenceNetwork& network,
                                  float month);

}  // namespace zorvale::test_support
