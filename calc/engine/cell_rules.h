#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine/band_intervals.h"
#include "calc/engine/no_data_single.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/lapse_model.h"
#include "calc/model/layered_model.h"
#include "calc/model/model_kind.h"
#include "calc/stations/cell_places.h"
#include "calc/stations/interpolation.h"
#include "calc/stations/network_reach.h"

namespace zorvale {

// What every cell of one month of a pass is turned into a line by: the station, the month's
// bands and rates, the model and the no-data rule.
//
// A cell is read into its interval of the run's bands (see BandIntervals); `bandOf` gives the
// month's band of each interval. In the banded model the lapse rate in force is kept as an
// index into `lapses`: 0 before any band cell, then the band of the last band cell, carried
// from cell to cell in reading order. The layered model carries nothing: its index stays 0.
struct CellRules {
    double anchorTemperature = 0.0;
    float anchorElevation = 0.0F;
    const BandIntervals* intervals = nullptr;
    std::vector<std::uint8_t> bandOf;  // [interval] -> the month's band, 0 for none
    std::vector<float> lapses;         // [lapse index] -> rate; lapses[0] is 0
    std::optional<LayeredProfile> layered;
    double noDataValue = NoDataElevation;
    bool acceptNaN = false;  // NaN cells are no-data when the header's no-data value is NaN
    bool feet = false;       // the cells are in feet, converted to metres before the model
    std::string noDataText;  // a no-data cell's line, CR LF included
    // Several stations: the month's interpolation of them and the place of every cell, so that
    // a cell's temperature depends on where it lies; null for one station. With `errors`, the
    // cells take the method's standard error of prediction instead (--error-out).
    const Interpolation* network = nullptr;
    bool errors = false;
    // Where the month's stations reach, and the counts of the cells swept outside their hull
    // and, of those, far from every station.
    const NetworkReach* reach = nullptr;
    std::atomic<std::uint64_t>* outsideHull = nullptr;
    std::atomic<std::uint64_t>* farCells = nullptr;
    const CellPlaces* places = nullptr;
    std::size_t lineRoom = 0;  // the most one cell's line can take
    // Cells whose single is the header's no-data value's, when that is no whole tenths.
    NoDataSingle noDataSingle;
    ElevationUnit unit = ElevationUnit::Metre;  // the cells', when `feet`

    // Elevations are often read as whole tenths ("1234.5", "1234"): the no-data value in tenths,
    // or kNoTenths when it is none of them.
    static constexpr std::uint32_t kNoTenths = UINT32_MAX;
    std::uint32_t noDataTenths = kNoTenths;

    // One month of a run: `bands` are the month's (null for none), `intervals` the run's.
    CellRules(const RunSettings& settings, double headerNoData, const std::string& noDataForm,
              const MonthBands* bands, const BandIntervals& intervals,
              ModelKind model = ModelKind::Banded, ElevationUnit unit = ElevationUnit::Metre);

    bool IsNoData(double elevation) const {
        // NaN reaches here only when the header's no-data value is NaN.
        return elevation == NoDataElevation || elevation == noDataValue ||
               (acceptNaN && std::isnan(elevation)) ||
               (noDataSingle.applies && noDataSingle.Holds(elevation));
    }

    // Whether a cell's value is taken as the elevation it reads as: in metres, a whole number of
    // tenths keeps its tenths; in feet every value is converted first.
    bool KeepsTenths() const { return !feet; }
    // A cell's elevation in metres, when `feet`.
    double FeetInMetres(double elevation) const { return CellElevationInMetres(elevation, unit); }

    // The number of lapse indices a month can be at.
    std::size_t lapseCount() const { return lapses.size(); }

    // The one-station model's temperature before rounding, for the station at `anchorElevation`
    // with `anchorTemperature`, of an elevation (in metres) at a lapse index.
    float Unrounded(double elevation, double temperature, float stationElevation,
                    std::uint8_t lapse) const {
        return layered
                   ? UnroundedLayeredTemperature(elevation, temperature, stationElevation, *layered)
                   : UnroundedTemperature(elevation, temperature, stationElevation, lapses[lapse]);
    }

    // The temperature of an elevation (in metres) at a lapse index, rounded to hundredths and
    // given in them: the run's one station.
    double Hundredths(double elevation, std::uint8_t lapse) const {
        return zorvale::Hundredths(Unrounded(elevation, anchorTemperature, anchorElevation, lapse));
    }

    // Several stations: the temperatures in hundredths of `count` data cells (at most
    // Interpolation::kBatch), each by its elevation (in metres), lapse index and index in the
    // grid's reading order, which places it: the month's interpolation at the cell's centre.
    // `swept`: the cells are the sweep's, which the count outside the hull takes.
    void NetworkHundredths(const double* elevations, const std::uint8_t* lapseIndices,
                           const std::uint64_t* cells, std::size_t count, double* hundredths,
                           bool swept = false) const;

    // The temperature of the cell `cell` of the grid (its index in reading order), as
    // Hundredths gives it for one station and NetworkHundredths for several.
    double HundredthsAt(double elevation, std::uint8_t lapse, std::uint64_t cell) const {
        if (network == nullptr) return Hundredths(elevation, lapse);
        double hundredths;
        NetworkHundredths(&elevation, &lapse, &cell, 1, &hundredths);
        return hundredths;
    }
};

}  // namespace zorvale
