/*
 * Turns a station network into what a grid run needs to interpolate temperatures: for each month
 * asked, the stations with a reading, a lapse rate where one is fitted, and a method.
 * PlaceStations goes month by month, settling the rate first and then calling ChooseMethod, which
 * uses that rate and may compare methods by leave-one-out through HeldMonthOf. The lists in
 * PlacedNetwork grow together, so one index means the same month in all of them. FitNetworkRates
 * fits rates from the network alone, without a grid.
 */
#include "calc/engine/stations_pass.h"

#include <cstdio>

#include "calc/engine/raster_library.h"
#include "calc/grid/geographic_system.h"
#include "calc/model/elevation_unit.h"
#include "calc/model/month_names.h"
#include "calc/numbers/single_precision.h"
#include "calc/sites/site_cells.h"
#include "calc/stations/interpolation_factory.h"
#include "calc/stations/inverse_distance_method.h"

namespace zorvale {
namespace {

// Returning nullopt lets a function with an optional result refuse in a single return statement;
// those that return bool drop it and return false.
std::nullopt_t Refuse(PassOutcome& outcome, std::string why) {
    outcome.status = PassStatus::Refused;
    outcome.message = std::move(why);
    return std::nullopt;
}

// The stations of the network, in the grid's coordinate system: false with `outcome` set when
// they cannot be converted.
bool Convert(const PassRequest& request, const RasterLibrary* rasters, const GridShape& shape,
             std::vector<std::array<double, 2>>& points, PassOutcome& outcome) {
    const std::string& from = request.stationsCrs;
    if (shape.prjText.empty()) {
        Refuse(outcome, shape.shownName + ": has no coordinate system to convert the stations of " +
                            request.stationsFile + " into from " + from);
        return false;
    }
    if (rasters == nullptr) {
        Refuse(outcome, "stations in another coordinate system need GDAL to convert them");
        return false;
    }
    std::vector<bool> converted;
    if (std::string why = rasters->TransformPoints(from, shape.prjText, points, converted);
        !why.empty()) {
        Refuse(outcome, std::move(why));
        return false;
    }
    // A station left out would alter the interpolated grid, so a single failure refuses the run,
    // where a site in the same case just gets a note. The points are in network order, so index i
    // also finds the station and its line.
    for (std::size_t i = 0; i < converted.size(); ++i) {
        if (converted[i]) continue;
        const Station& station = request.stations->stations[i];
        Refuse(outcome, request.stationsFile + ": line " + std::to_string(station.line) +
                            ": the station " + station.name +
                            " cannot be converted into the grid's coordinate system from " + from);
        return false;
    }
    return true;
}

// Stations in longitude and latitude on a projected grid all lie far off it and weight every
// cell alike; the grid is written all the same, but the run says what it may mean.
void HintAtDegrees(const PassRequest& request, const GridShape& shape,
                   const std::vector<std::array<double, 2>>& points, PassOutcome& outcome) {
    std::vector<std::array<double, 2>> missed;
    for (const std::array<double, 2>& point : points) {
        if (!CellOfPoint(*shape.geoTransform, shape.columns, shape.rows, point[0], point[1])) {
            missed.push_back(point);
        }
    }
    // One station on the grid is enough to drop the hint; the check for sites asks only that more
    // than half of them miss.
    if (missed.size() != points.size() || shape.prjText.empty() ||
        !DegreesOffAGridNotInDegrees(*shape.geoTransform, shape.columns, shape.rows, missed)) {
        return;
    }
    outcome.warnings.push_back(
        request.stationsFile + ": none of its " + std::to_string(points.size()) +
        " stations lies on " + shape.shownName +
        ", and their coordinates look like longitude and latitude, which the grid's are not; if "
        "they are, name their coordinate system: --stations-crs EPSG:4326");
}

// On a grid in longitude and latitude, a station's own coordinates are degrees: a latitude
// beyond -90 to 90 or a longitude beyond -180 to 360 is a mistake of the file (swapped columns,
// projected metres), which the distances on the sphere would take in silence.
std::optional<std::string> OffTheGlobe(const PassRequest& request) {
    for (const Station& station : request.stations->stations) {
        // True when it is the latitude that is wrong. The negated range also catches NaN, and a
        // NaN longitude fails the comparisons below, so both are reported. With y = 4500000 and x
        // = 500000 the message names only the latitude.
        const bool latitude = !(station.y >= -90.0 && station.y <= 90.0);
        if (!latitude && station.x >= -180.0 && station.x <= 360.0) continue;
        char text[96];
        std::snprintf(text, sizeof text,
                      latitude ? "latitude %.10g lies outside -90 to 90"
                               : "longitude %.10g lies outside -180 to 360",
                      latitude ? station.y : station.x);
        return request.stationsFile + ": line " + std::to_string(station.line) + ": the station " +
               station.name + "'s " + text + ", and the grid is in longitude and latitude";
    }
    return std::nullopt;
}

std::vector<StationPoint> PointsOf(const std::vector<PlacedStation>& stations) {
    std::vector<StationPoint> points;
    for (const PlacedStation& station : stations) points.push_back(station.point);
    return points;
}

// The rate the request builder fitted for a month, where its stations' elevations are the
// pass's (a grid in metres): the same stations give the same rate, fitted once.
std::optional<FittedRate> FittedByTheBuilder(const PassRequest& request, int month,
                                             ElevationUnit unit) {
    if (unit != ElevationUnit::Metre) return std::nullopt;
    for (const auto& [fittedMonth, rate] : request.fittedRates) {
        if (fittedMonth == month) return rate;
    }
    return std::nullopt;
}

std::string Errors(const MonthErrors& errors) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", errors.meanAbsoluteError);
    return text;
}

// The month just placed (the last of `placed.months`) gets its method: the request's, or with
// --method auto the one of the lowest leave-one-out error, named in the month's notes. With
// error grids asked, inverse distance gets its error model from the month's leave-one-out.
bool ChooseMethod(const PassRequest& request, PlacedNetwork& placed, int month,
                  const LapseTable& table, PassOutcome& outcome) {
    // The caller has already added this month's stations and its fitted rate, if any; HeldMonthOf
    // reads both at index i.
    const std::size_t i = placed.months.size() - 1;
    const std::vector<PlacedStation>& stations = placed.months[i];
    std::vector<std::string>& notes = placed.notes.emplace_back();
    placed.reaches.push_back(std::make_unique<NetworkReach>(PointsOf(stations), placed.kind));
    // An atomic can be neither copied nor moved, which a growing vector would require, so each
    // counter has its own allocation.
    placed.outsideHull.push_back(std::make_unique<std::atomic<std::uint64_t>>(0));
    placed.farCells.push_back(std::make_unique<std::atomic<std::uint64_t>>(0));
    InterpolationChoice& choice = placed.choices.emplace_back(request.interpolation);
    if (stations.size() == 1) {
        // A month of one station is that station's grid, as a run of one station gives it.
        placed.methods.push_back(nullptr);
        if (choice.method == MethodKind::Auto) choice.method = MethodKind::InverseDistance;
        return true;
    }
    const MonthBands* bands = BandsForMonth(table, static_cast<float>(month));
    if (choice.method == MethodKind::Auto) {
        const auto compared = CompareMethods(HeldMonthOf(request, placed, i, bands, choice));
        std::string line = "--method auto: ";
        std::string each;
        const std::pair<MethodKind, MonthErrors>* best = nullptr;
        for (const auto& method : compared) {
            // The strict comparison keeps the earlier method on a tie: errors of 1.20, 0.95 and
            // 0.95 choose the second.
            if (best == nullptr ||
                method.second.meanAbsoluteError < best->second.meanAbsoluteError) {
                best = &method;
            }
            each += std::string(each.empty() ? "" : ", ") + std::string(MethodName(method.first)) +
                    " " + Errors(method.second);
        }
        // If no method could be measured, inverse distance is taken. The note reads
        // compared.front() only when there is text in each, which means that compared has at least
        // one entry.
        choice.method = best != nullptr ? best->first : MethodKind::InverseDistance;
        notes.push_back(line + std::string(MethodName(choice.method)) +
                        ", of the lowest leave-one-out mean absolute error (" +
                        (each.empty()
                             ? "none could be measured"
                             : each + ", over " + std::to_string(compared.front().second.stations) +
                                   " stations") +
                        ")");
    }
    std::vector<StationPoint> points = PointsOf(stations);
    // The default method where the month supports it, else inverse distance, whose lapse rates
    // carry the stations' temperatures to any elevation however few they are.
    if (choice.byDefault &&
        (points.size() < kDefaultFewest || !MethodNeeds(choice.method, points).empty())) {
        // A method that is not the default goes on as it is and is refused below when the stations
        // do not support it.
        choice.method = MethodKind::InverseDistance;
    }
    std::string needs;
    std::unique_ptr<Interpolation> method = MakeInterpolation(choice, points, placed.kind, needs);
    if (!method) {
        Refuse(outcome, request.stationsFile + ": " + std::string(MonthName(month)) + " has " +
                            std::to_string(stations.size()) + " stations; --method " +
                            std::string(MethodName(choice.method)) + " needs " + needs);
        return false;
    }
    // A fitted surface says what was fitted (the variogram, the spline's form).
    if (choice.method == MethodKind::Kriging || choice.method == MethodKind::Spline) {
        notes.push_back(method->Description());
    }
    // The error model is measured with the choice as it now stands, after auto and the default
    // have been settled, so it describes the method that fills the grid.
    if (auto* idw = dynamic_cast<InverseDistanceMethod*>(method.get());
        idw != nullptr && !request.errorOutputs.empty()) {
        const ErrorModel model =
            InverseDistanceErrorModel(HeldMonthOf(request, placed, i, bands, choice));
        idw->SetErrorModel(model.atStation, model.perDistance);
    }
    placed.methods.push_back(std::move(method));
    return true;
}

}  // namespace

// Packs one month for leave-one-out: i picks the same month in the request and in the network.
// ChooseMethod calls this while the network is still being built, so it may read only what is
// already there for the month: its stations, its fitted entry and the distance kind.
HeldMonth HeldMonthOf(const PassRequest& request, const PlacedNetwork& network, std::size_t i,
                      const MonthBands* bands, const InterpolationChoice& choice) {
    HeldMonth month;
    month.month = static_cast<int>(request.months[i]);
    // Held as a pointer, so the table it comes from must outlive the HeldMonth.
    month.bands = bands;
    month.model = request.model;
    month.fitted = network.fitted[i].has_value();
    month.choice = choice;
    month.kind = network.kind;
    for (const PlacedStation& placed : network.months[i]) {
        HeldStation& held = month.stations.emplace_back();
        held.name = request.stations->stations[placed.index].name;
        held.point = placed.point;
    }
    return month;
}

std::optional<PlacedNetwork> PlaceStations(const PassRequest& request, const RasterLibrary* rasters,
                                           const GridShape& shape, ElevationUnit unit,
                                           PassOutcome& outcome) {
    const StationNetwork& network = *request.stations;
    if (!shape.geoTransform) {
        return Refuse(outcome, shape.shownName +
                                   ": has no place on the ground, so the stations of " +
                                   request.stationsFile + " cannot be placed on it");
    }
    std::vector<std::array<double, 2>> points;
    for (const Station& station : network.stations) points.push_back({station.x, station.y});
    if (!request.stationsCrs.empty() && !Convert(request, rasters, shape, points, outcome)) {
        return std::nullopt;
    }
    // The hint and the range check hold only for coordinates taken as they stand. Once a system is
    // named the points have been converted, while OffTheGlobe still looks at the file's own
    // numbers, which could be metres.
    if (request.stationsCrs.empty()) HintAtDegrees(request, shape, points, outcome);
    if (request.stationsCrs.empty() && IsGeographicSystem(shape.prjText)) {
        if (auto off = OffTheGlobe(request)) return Refuse(outcome, std::move(*off));
    }
    // The values follow the order in which PlacedNetwork declares its fields, so a field added
    // there needs its place here. The empty lists fill up month by month, and the null table stays
    // when no month is fitted.
    PlacedNetwork placed{
        CellPlaces(*shape.geoTransform, shape.columns),
        IsGeographicSystem(shape.prjText) ? DistanceKind::GreatCircle : DistanceKind::Planar,
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        nullptr};
    std::vector<std::pair<int, FittedRate>> rates;
    // The run's rates: each month's fitted one, or where none is fitted the table's bands.
    LapseTable table = request.fitLapseRates
                           ? LapseTable{}
                           : (request.lapseTable ? *request.lapseTable : BuiltInLapseTable());
    for (const float asked : request.months) {
        // Months are expected as whole numbers from 1 to 12: a fraction would be cut off, and
        // month - 1 indexes the temperatures, so July reads entry 6.
        const int month = static_cast<int>(asked);
        std::vector<PlacedStation>& stations = placed.months.emplace_back();
        for (std::size_t i = 0; i < network.stations.size(); ++i) {
            const Station& station = network.stations[i];
            const auto& temperature = station.temperatures[static_cast<std::size_t>(month - 1)];
            if (!temperature) continue;
            // The file's elevation counts as being in the grid's unit, so it is brought to metres
            // when the grid is not in them.
            const float elevation = unit == ElevationUnit::Metre
                                        ? station.elevation
                                        : ToSingle(CellElevationInMetres(station.elevation, unit));
            stations.push_back(
                {i, {points[i][0], points[i][1], elevation, *temperature}, *temperature});
        }
        if (stations.empty()) {
            return Refuse(outcome, request.stationsFile + ": no station has a temperature for " +
                                       std::string(MonthName(month)) + ", a month asked");
        }
        std::optional<FittedRate> fitted;
        // A fit that was demanded refuses the run when it cannot be made or trusted; one made
        // where possible gives way to the month's bands in the table. With acceptAnyRate the check
        // of trust is skipped, but a demanded fit must still exist.
        if (request.fitLapseRates || request.fitRatesWherePossible) {
            const std::vector<StationPoint> points = PointsOf(stations);
            fitted = FittedByTheBuilder(request, month, unit);
            if (!fitted) fitted = FitLapseRate(points);
            if (!fitted && request.fitLapseRates) {
                return Refuse(outcome,
                              UnfittableMonth(request.stationsFile, month, stations.size()));
            }
            if (fitted && !request.acceptAnyRate) {
                std::string untrusted =
                    UntrustedFit(request.stationsFile, month, points, *fitted,
                                 request.temperatureUnit == TemperatureUnit::Fahrenheit);
                // A rate asked for must be one to trust; a month fitted by default keeps its
                // table instead.
                if (!untrusted.empty() && request.fitLapseRates) {
                    return Refuse(outcome, std::move(untrusted));
                }
                // Dropping the fit leaves the month's table bands in place, and the empty value is
                // recorded below.
                if (!untrusted.empty()) fitted.reset();
            }
            if (fitted) {
                rates.emplace_back(month, *fitted);
                // The one fitted band takes the place of all the month's bands, in the run's own
                // copy of the table; other months keep theirs. This has to precede ChooseMethod,
                // which looks up the bands there.
                table.months[static_cast<std::size_t>(month - 1)] = {
                    LapseBand{kFittedBandAbove, kFittedBandAtMost, fitted->rate}};
            }
        }
        // Added for a month without a fit too, which keeps the index in step, and before
        // ChooseMethod, since HeldMonthOf reads this entry.
        placed.fitted.push_back(fitted);
        if (!ChooseMethod(request, placed, month, table, outcome)) return std::nullopt;
    }
    // Shared only once the loop is over, so that it holds the fitted rates of all the months, not
    // just the first ones.
    if (!rates.empty()) placed.fittedTable = std::make_shared<const LapseTable>(table);
    return placed;
}

// Works on the file's own coordinates and elevations. It is all or nothing: if the second of three
// months fails, the first month's rate is dropped too, and error tells of the second.
std::optional<std::vector<std::pair<int, FittedRate>>> FitNetworkRates(
    const StationNetwork& network, const std::vector<int>& months, std::string_view fileName,
    bool acceptAnyRate, bool fahrenheit, std::string& error) {
    std::vector<std::pair<int, FittedRate>> rates;
    for (const int month : months) {
        std::vector<StationPoint> points;
        for (const Station* station : network.In(month)) {
            // The temperature is read without a test, which relies on In(month) giving just the
            // stations that have one.
            points.push_back({station->x, station->y, station->elevation,
                              *station->temperatures[static_cast<std::size_t>(month - 1)]});
        }
        const auto fitted = FitLapseRate(points);
        if (!fitted) {
            error = UnfittableMonth(fileName, month, points.size());
            return std::nullopt;
        }
        if (!acceptAnyRate) {
            error = UntrustedFit(fileName, month, points, *fitted, fahrenheit);
            if (!error.empty()) return std::nullopt;
        }
        rates.emplace_back(month, *fitted);
    }
    return rates;
}

}  // namespace zorvale
