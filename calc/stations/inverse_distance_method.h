#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calc/stations/interpolation.h"
#include "calc/stations/nearest_stations.h"

namespace zorvale {

// Inverse distance (--method idw): every station's temperature carried to the cell by the lapse
// rates, weighted by d^-P (see InverseDistance). With `neighbours` below the count of stations,
// only the K nearest to the cell (ties by the file's order) are weighted, in the file's order.
//
// Its standard error is a model of the month's leave-one-out errors: the root-mean-square error
// E of the stations predicted from the others, at the distances D they lie from their nearest
// other station (the mean of those), taken to grow as the square root of the distance d to the
// cell's nearest station: E x sqrt(d / D); 0 at a station, where the surface passes through it.
class InverseDistanceMethod final : public Interpolation {
  public:
    InverseDistanceMethod(std::vector<StationPoint> stations, double power, DistanceKind kind,
                          std::size_t neighbours);

    void Predict(const CellBatch& cells, float* values, float* errors) const override;
    bool UsesLapseRates() const override { return true; }
    std::string Description() const override;

    // The leave-one-out root-mean-square error and the mean distance at which it was measured,
    // which the standard error scales; without them the error is 0.
    void SetErrorModel(double rootMeanSquareError, double meanSpacing) {
        errorAtSpacing_ = rootMeanSquareError;
        spacing_ = meanSpacing;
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
    double errorAtSpacing_ = 0.0;
    double spacing_ = 0.0;
};

}  // namespace zorvale
