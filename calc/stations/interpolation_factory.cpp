/*
 * Turns a choice of method into the object that predicts from a month's stations, or into the
 * reason it cannot. MakeInterpolation first asks MethodNeeds, which looks only at counts, places
 * and elevations, and then lets Make construct the method. A refusal thrown during construction is
 * reworded to read like one from MethodNeeds, so callers handle a single form. The name lookups
 * beside it rest on one table.
 */
#include "calc/stations/interpolation_factory.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "calc/stations/inverse_distance_method.h"
#include "calc/stations/local_method.h"
#include "calc/stations/residual_kriging.h"
#include "calc/stations/surface_method.h"
#include "calc/stations/thin_plate_spline.h"

namespace zorvale {
namespace {

// Kriging takes the residuals of the 30 nearest stations, as the local regression takes them.
constexpr std::size_t kDefaultKrigingNeighbours = 30;

// Must stay in the order of MethodKind's enumerators, since both lookups cast between an index
// here and the enumerator.
constexpr std::array<std::string_view, 5> kNames = {"idw", "local", "spline", "kriging", "auto"};

// Sorts first because std::unique drops only neighbouring equals. Coordinates are compared exactly
// and elevation is ignored, so two stations at one x and y count once.
std::size_t DistinctPlaces(const std::vector<StationPoint>& stations) {
    std::vector<std::pair<double, double>> places;
    for (const StationPoint& station : stations) places.emplace_back(station.x, station.y);
    std::sort(places.begin(), places.end());
    return static_cast<std::size_t>(std::unique(places.begin(), places.end()) - places.begin());
}

}  // namespace

std::string_view MethodName(MethodKind method) {
    return kNames[static_cast<std::size_t>(method)];
}

// The match is exact, case included; an unknown name gives nullopt.
std::optional<MethodKind> MethodOfName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<MethodKind>(i);
    }
    return std::nullopt;
}

// Auto is left out, as Make has no object for it.
std::vector<MethodKind> ConcreteMethods() {
    return {MethodKind::InverseDistance, MethodKind::Local, MethodKind::Spline,
            MethodKind::Kriging};
}

std::string MethodNeeds(MethodKind method, const std::vector<StationPoint>& stations) {
    switch (method) {
        case MethodKind::InverseDistance:
        case MethodKind::Local:
            // The local fit falls back to the elevation alone, then to the weighted mean.
            return stations.empty() ? "at least one station" : "";
        case MethodKind::Spline: {
            // The spline's polynomial part is 1, x, y and elevation, or without elevation where
            // all stand at one; it needs three stations more than its terms.
            const bool oneElevation = std::all_of(
                stations.begin(), stations.end(),
                [&](const StationPoint& s) { return s.elevation == stations.front().elevation; });
            // The terms plus three: 4 + 3 = 7 with elevation, 3 + 3 = 6 without. Six stations at
            // two elevations are therefore refused. An empty list counts as one elevation, without
            // front() being read, and fails on size.
            if (stations.size() < (oneElevation ? 6U : 7U) || DistinctPlaces(stations) < 3) {
                return "at least 7 stations (6 at one elevation), not all at one place";
            }
            return {};
        }
        case MethodKind::Kriging:
            // The trend falls back to fewer terms where the stations cannot support it.
            return stations.size() < 3 ? "at least 3 stations" : "";
        case MethodKind::Auto:
            break;
    }
    // Auto ends here, and the non-empty text makes MakeInterpolation refuse it before Make is
    // called.
    return "a method of its own";
}

namespace {

// Only inverse distance reads `power`, and the spline ignores `neighbours`. A neighbour count of 0
// is passed on as it is to inverse distance and the local regression, but replaced here for
// kriging.
std::unique_ptr<Interpolation> Make(const InterpolationChoice& choice,
                                    const std::vector<StationPoint>& stations, DistanceKind kind) {
    switch (choice.method) {
        case MethodKind::InverseDistance:
            return std::make_unique<InverseDistanceMethod>(stations, choice.power, kind,
                                                           choice.neighbours);
        case MethodKind::Local:
            return std::make_unique<LocalMethod>(stations, kind, choice.neighbours);
        case MethodKind::Spline:
            return std::make_unique<SurfaceMethod<ThinPlateSpline>>(
                stations, kind, [](const std::vector<PlaneStation>& onPlane) {
                    return ThinPlateSpline::Fit(onPlane);
                });
        case MethodKind::Kriging: {
            const std::size_t neighbours =
                choice.neighbours == 0 ? kDefaultKrigingNeighbours : choice.neighbours;
            // The lambda holds `neighbours` by reference, so it may be called only while Make is
            // still running.
            return std::make_unique<SurfaceMethod<ResidualKriging>>(
                stations, kind, [&](const std::vector<PlaneStation>& onPlane) {
                    return ResidualKriging::Fit(onPlane, neighbours);
                });
        }
        default:
            break;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Interpolation> MakeInterpolation(const InterpolationChoice& choice,
                                                 const std::vector<StationPoint>& stations,
                                                 DistanceKind kind, std::string& why) {
    // Overwrites whatever `why` held, and leaves it empty when a method is returned.
    why = MethodNeeds(choice.method, stations);
    if (!why.empty()) return nullptr;
    // Only std::invalid_argument becomes a reason; other exceptions, such as a failed allocation,
    // pass to the caller.
    try {
        if (auto method = Make(choice, stations, kind)) return method;
    } catch (const std::invalid_argument& refused) {
        // "the spline needs stations that are not all on one line": what it needs.
        why = refused.what();
        // Cutting through "needs " (6 characters) leaves "stations that are not all on one line",
        // the same form as MethodNeeds gives. A message without that word is kept whole in
        // brackets.
        if (const std::size_t needs = why.find("needs "); needs != std::string::npos) {
            why.erase(0, needs + 6);
        } else {
            why = "stations it can fit (" + why + ")";
        }
        return nullptr;
    }
    why = "the method " + std::string(MethodName(choice.method)) + ", which this build lacks";
    return nullptr;
}

}  // namespace zorvale
