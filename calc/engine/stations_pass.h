#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/model/elevation_unit.h"
#include "calc/stations/cell_places.h"
#include "calc/stations/cross_validation.h"
#include "calc/stations/fitted_rates.h"
#include "calc/stations/interpolation.h"
#include "calc/stations/network_reach.h"

namespace zorvale {

class RasterLibrary;

// The steps of a run of several stations that GridPass takes besides its own.

// Whether the request takes its temperatures from a network of stations.
inline bool UsesStations(const PassRequest& request) {
    return request.stations != nullptr;
}

// A station of one month, as the run placed it.
struct PlacedStation {
    std::size_t index = 0;  // in the network's file order
    StationPoint point;     // in the grid's coordinate system, elevation in metres
    double observed = 0.0;  // its temperature that month
};

// The stations of a run on its grid: for every month asked, the stations with a value, the
// interpolation of them the cells take, and the rate fitted from them when the request fits.
struct PlacedNetwork {
    CellPlaces places;
    DistanceKind kind = DistanceKind::Planar;
    std::vector<std::vector<PlacedStation>> months;  // [month of the request]
    // [month]: null when the month has one station, whose cells take its value alone.
    std::vector<std::unique_ptr<Interpolation>> methods;
    // [month]: the concrete method of each (auto's choice), and what the summary says of it.
    std::vector<InterpolationChoice> choices;
    std::vector<std::vector<std::string>> notes;
    // [month]: where its stations reach, the cells swept outside their hull and, of those, the
    // cells far from every station.
    std::vector<std::unique_ptr<NetworkReach>> reaches;
    std::vector<std::unique_ptr<std::atomic<std::uint64_t>>> outsideHull;
    std::vector<std::unique_ptr<std::atomic<std::uint64_t>>> farCells;
    std::vector<std::optional<FittedRate>> fitted;  // [month]
    std::shared_ptr<const LapseTable> fittedTable;  // the fitted rates; null when not fitting
};

// Places the request's stations on the grid of `shape`: converted from the request's
// coordinate system (by the raster library) when it names one, their elevations converted
// from `unit` to metres (the unit the raster declares, when no unit was asked),
// each month's rate fitted when the request fits. None with `outcome` set (Refused) when the
// grid has no place, the stations cannot be converted, or a month's rate cannot be fitted.
std::optional<PlacedNetwork> PlaceStations(const PassRequest& request, const RasterLibrary* rasters,
                                           const GridShape& shape, ElevationUnit unit,
                                           PassOutcome& outcome);

// The month `i` of the request for the cross-validation, the stations without the rates the
// pass carries (see HeldStation); `bands` are the month's.
HeldMonth HeldMonthOf(const PassRequest& request, const PlacedNetwork& network, std::size_t i,
                      const MonthBands* bands, const InterpolationChoice& choice);

// Whether placing the stations needs the raster library: to convert them.
inline bool StationsNeedRasterLibrary(const PassRequest& request) {
    return UsesStations(request) && !request.stationsCrs.empty();
}

// The rates of `months` fitted from the stations as the file gives them (no conversion of place
// or unit): none, with `error` naming the file and the month, when a month cannot be fitted,
// or its fit cannot be trusted (UntrustedFit) and `acceptAnyRate` is not set. For a front end
// that checks or shows the rates before any grid is read.
std::optional<std::vector<std::pair<int, FittedRate>>> FitNetworkRates(
    const StationNetwork& network, const std::vector<int>& months, std::string_view fileName,
    bool acceptAnyRate, bool fahrenheit, std::string& error);

}  // namespace zorvale
