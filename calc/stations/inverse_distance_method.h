#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/stations/interpolation.h"
#include "calc/stations/nearest_stations.h"

namespace zorvale {

// Inverse distance (--method idw): every station's temperature carried to the cell by the lapse
// rates, weighted by d^-P (see InverseDistance). With `neighbours` below the count of stations,
// only the K nearest to the cell (ties by the file's order) are weighted, in the file's order.
//
// Its standard error is a model of the month's leave-one-out errors e_i, each at the distance
// d_i of its station to the nearest other one: e_i^2 ~ a + b d_i by least squares (a, b at least
// 0), and a cell at distance d from its nearest station has sqrt(a + b d) (see FitErrorModel).
class InverseDistanceMethod final : public Interpolation {
  public:
    InverseDistanceMethod(std::vector<StationPoint> stations, double power, DistanceKind kind,
                          std::size_t neighbours);

    void Predict(const CellBatch& cells, float* values, float* errors) const override;
    bool UsesLapseRates() const override { return true; }
    std::string Description() const override;
    std::size_t BytesPerThread() const override {
        const std::size_t nearest = neighbours_ < weighting_.size()
                                        ? weighting_.size() * sizeof(std::pair<double, std::size_t>)
                                        : 0;
        return weighting_.BytesPerThread() + nearest;
    }

    // The error model's a and b, from the month's leave-one-out errors; without them the
    // error is 0.
    void SetErrorModel(double atStation, double perDistance) {
        atStation_ = atStation;
        perDistance_ = perDistance;
    }

    const InverseDistance& weighting() const { return weighting_; }

    // Each station's distance to its nearest other station, in the units of the distances.
    std::vector<double> NearestSpacings() const;

  private:
    void PredictNearest(const CellBatch& cells, float* values) const;

    InverseDistance weighting_;
    std::size_t neighbours_;  // the count of stations when every station is weighted
    // The K nearest of a planar grid's stations come from a spatial index; great circles
    // measure every station.
    std::optional<NearestStations> index_;
    double atStation_ = 0.0;
    double perDistance_ = 0.0;
};

}  // namespace zorvale
