#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "calc/stations/interpolation.h"
#include "calc/stations/nearest_stations.h"
#include "calc/stations/station_plane.h"

namespace zorvale {

// Local regression (--method local): for each cell the K nearest stations (default 30), weighted
// by a truncated Gaussian of distance scaled to the K-th nearest; the weighted least-squares
// plane of temperature on elevation and position evaluated at the cell, falling back to fewer
// predictors where the fit is degenerate (see LocalRegressionAt).
class LocalMethod final : public Interpolation {
  public:
    static constexpr std::size_t kDefaultNeighbours = 30;

    LocalMethod(const std::vector<StationPoint>& stations, DistanceKind kind,
                std::size_t neighbours);

    void Predict(const CellBatch& cells, float* values, float* errors) const override;
    bool UsesLapseRates() const override { return false; }
    std::string Description() const override;
    std::uint64_t FallbackCells() const override { return fallbacks_.load(); }
    bool PredictWithout(std::size_t held, const CellBatch& cell, float* value,
                        float* error) const override;

  private:
    StationPlane plane_;
    NearestStations nearest_;
    std::size_t neighbours_;
    mutable std::atomic<std::uint64_t> fallbacks_{0};
};

}  // namespace zorvale
