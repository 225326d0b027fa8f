// Inverse distance over every station is the loop of the program that carries the most
// arithmetic, built so that it runs over many cells at once (see calc/CMakeLists.txt for how it
// is compiled).

#include "calc/stations/inverse_distance_method.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "calc/model/lapse_model.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {

// Where the compiler can make more than one version of a function, the one for the machine's
// wider vector unit is chosen when the program starts; each computes the same IEEE values, as
// no operation is fused (-ffp-contract=off), whatever the unit offers. The choice runs before
// ThreadSanitizer's runtime is ready, so its builds keep the one version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define ZORVALE_WIDER_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ZORVALE_WIDER_VECTORS
#endif

namespace {

// Station s's value for a cell: its temperature carried by the layered profile, or by the
// banded model's rate at the cell. The banded model's two branches give the same value for
// every input (the correction below the station is the negation of the one above it, rounded
// alike), so each station's value is taken by the upper branch's steps, which the loop over the
// cells can run on many at once.
[[gnu::always_inline]] inline float Carried(const StationPoint& station, const CellBatch& cells,
                                            std::size_t i) {
    if (cells.layered != nullptr) {
        return UnroundedLayeredTemperature(cells.elevation[i], station.temperature,
                                           station.elevation, *cells.layered);
    }
    const double anchor = station.elevation;
    const float correction =
        ToSingleInLoop(((cells.elevation[i] - anchor) / 100.0) * cells.rate[i]);
    return ToSingleInLoop(station.temperature - static_cast<double>(correction));
}

ZORVALE_WIDER_VECTORS
void PredictEvery(const InverseDistance& weighting, const CellBatch& cells, float* values) {
    const std::vector<StationPoint>& stations = weighting.stations();
    if (cells.layered != nullptr) {
        weighting.CombineCells(
            cells.x, cells.y, cells.count,
            [&](std::size_t s, std::size_t i) {
                return UnroundedLayeredTemperature(cells.elevation[i], stations[s].temperature,
                                                   stations[s].elevation, *cells.layered);
            },
            values);
        return;
    }
    weighting.CombineCells(
        cells.x, cells.y, cells.count,
        [&](std::size_t s, std::size_t i) {
            const double anchor = stations[s].elevation;
            const float correction =
                ToSingleInLoop(((cells.elevation[i] - anchor) / 100.0) * cells.rate[i]);
            return ToSingleInLoop(stations[s].temperature - static_cast<double>(correction));
        },
        values);
}

}  // namespace

InverseDistanceMethod::InverseDistanceMethod(std::vector<StationPoint> stations, double power,
                                             DistanceKind kind, std::size_t neighbours)
    : weighting_(std::move(stations), power, kind),
      neighbours_(neighbours == 0 ? weighting_.size() : std::min(neighbours, weighting_.size())) {
    if (neighbours_ < weighting_.size() && kind == DistanceKind::Planar) {
        std::vector<PlaneStation> places;
        for (const StationPoint& station : weighting_.stations()) {
            places.push_back({station.x, station.y, station.elevation, station.temperature});
        }
        index_.emplace(std::move(places));
    }
}

void InverseDistanceMethod::Predict(const CellBatch& cells, float* values, float* errors) const {
    if (neighbours_ >= weighting_.size()) {
        PredictEvery(weighting_, cells, values);
    } else {
        PredictNearest(cells, values);
    }
    if (errors == nullptr) return;
    thread_local std::vector<std::size_t> closest;
    for (std::size_t i = 0; i < cells.count; ++i) {
        double nearest = HUGE_VAL;
        if (index_) {
            index_->Nearest(cells.x[i], cells.y[i], 1, closest);
            nearest = weighting_.SquaredDistance(cells.x[i], cells.y[i], closest[0]);
        } else {
            for (std::size_t s = 0; s < weighting_.size(); ++s) {
                nearest = std::min(nearest, weighting_.SquaredDistance(cells.x[i], cells.y[i], s));
            }
        }
        errors[i] = ToSingle(std::sqrt(atStation_ + perDistance_ * std::sqrt(nearest)));
    }
}

// The K nearest stations of each cell, weighted as every station is, their sums in the file's
// order: the nearest of them is the nearest of all, so their weights are the same relative
// weights.
void InverseDistanceMethod::PredictNearest(const CellBatch& cells, float* values) const {
    const std::vector<StationPoint>& stations = weighting_.stations();
    thread_local std::vector<std::pair<double, std::size_t>> byDistance;
    byDistance.resize(stations.size());
    const double halfPower = weighting_.power() / 2.0;
    thread_local std::vector<std::size_t> nearestFirst;
    const auto kth = byDistance.begin() + static_cast<std::ptrdiff_t>(neighbours_);
    for (std::size_t i = 0; i < cells.count; ++i) {
        if (index_) {
            // The same squared distances in double, the same ties by index.
            index_->Nearest(cells.x[i], cells.y[i], neighbours_, nearestFirst);
            for (std::size_t k = 0; k < neighbours_; ++k) {
                const std::size_t s = nearestFirst[k];
                byDistance[k] = {weighting_.SquaredDistance(cells.x[i], cells.y[i], s), s};
            }
        } else {
            for (std::size_t s = 0; s < stations.size(); ++s) {
                byDistance[s] = {weighting_.SquaredDistance(cells.x[i], cells.y[i], s), s};
            }
            std::nth_element(byDistance.begin(), kth - 1, byDistance.end());
        }
        std::sort(byDistance.begin(), kth,
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        double nearest = HUGE_VAL;
        std::size_t at = stations.size();
        for (auto k = byDistance.begin(); k != kth; ++k) {
            nearest = std::min(nearest, k->first);
            if (k->first == 0.0 && at == stations.size()) at = k->second;
        }
        if (at != stations.size()) {
            values[i] = Carried(stations[at], cells, i);
            continue;
        }
        double total = 0.0;
        for (auto k = byDistance.begin(); k != kth; ++k) {
            k->first = weighting_.power() == 2.0 ? nearest / k->first
                                                 : std::pow(nearest / k->first, halfPower);
            total += k->first;
        }
        total = 1.0 / total;
        double sum = 0.0;
        for (auto k = byDistance.begin(); k != kth; ++k) {
            sum += (k->first * total) * static_cast<double>(Carried(stations[k->second], cells, i));
        }
        values[i] = ToSingle(sum);
    }
}

std::vector<double> InverseDistanceMethod::NearestSpacings() const {
    std::vector<double> spacings;
    const std::vector<StationPoint>& stations = weighting_.stations();
    for (std::size_t s = 0; s < stations.size(); ++s) {
        double nearest = HUGE_VAL;
        for (std::size_t o = 0; o < stations.size(); ++o) {
            if (o != s) {
                nearest =
                    std::min(nearest, weighting_.SquaredDistance(stations[s].x, stations[s].y, o));
            }
        }
        spacings.push_back(std::sqrt(nearest));
    }
    return spacings;
}

std::string InverseDistanceMethod::Description() const {
    char power[32];
    const auto end = std::to_chars(power, power + sizeof power, weighting_.power());
    std::string text =
        "each station's temperature carried to the cell by the lapse rates, weighted by inverse "
        "distance to the power " +
        std::string(power, end.ptr);
    if (neighbours_ < weighting_.size()) {
        text += ", the " + std::to_string(neighbours_) + " nearest stations";
    }
    return text;
}

}  // namespace zorvale
