#include "calc/stations/interpolation_factory.h"

#include <algorithm>
#include <array>

#include "calc/stations/inverse_distance_method.h"
#include "calc/stations/local_method.h"

namespace zorvale {
namespace {

constexpr std::array<std::string_view, 5> kNames = {"idw", "local", "spline", "kriging", "auto"};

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

std::optional<MethodKind> MethodOfName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<MethodKind>(i);
    }
    return std::nullopt;
}

std::vector<MethodKind> ConcreteMethods() {
    return {MethodKind::InverseDistance, MethodKind::Local};
}

std::string MethodNeeds(MethodKind method, const std::vector<StationPoint>& stations) {
    switch (method) {
        case MethodKind::InverseDistance:
        case MethodKind::Local:
            // The local fit falls back to the elevation alone, then to the weighted mean.
            return stations.empty() ? "at least one station" : "";
        case MethodKind::Spline:
        case MethodKind::Kriging:
            if (stations.size() < 4 || DistinctPlaces(stations) < 4) {
                return "at least 4 stations at 4 places";
            }
            return {};
        case MethodKind::Auto:
            break;
    }
    return "a method of its own";
}

std::unique_ptr<Interpolation> MakeInterpolation(const InterpolationChoice& choice,
                                                 const std::vector<StationPoint>& stations,
                                                 DistanceKind kind, std::string& why) {
    why = MethodNeeds(choice.method, stations);
    if (!why.empty()) return nullptr;
    switch (choice.method) {
        case MethodKind::InverseDistance:
            return std::make_unique<InverseDistanceMethod>(stations, choice.power, kind,
                                                           choice.neighbours);
        case MethodKind::Local:
            return std::make_unique<LocalMethod>(stations, kind, choice.neighbours);
        default:
            break;
    }
    why = "the method " + std::string(MethodName(choice.method)) + ", which this build lacks";
    return nullptr;
}

}  // namespace zorvale
