#pragma once

#include <string>
#include <vector>

#include "calc/numbers/single_precision.h"
#include "calc/stations/interpolation.h"
#include "calc/stations/station_plane.h"

namespace zorvale {

// A method whose surface is fitted once per month from its stations on the plane and then
// asked at every cell (the thin-plate spline, kriging of residuals): `Surface` has
// `Prediction At(x, y, elevation) const` and `std::string Description() const`.
template <typename Surface>
class SurfaceMethod final : public Interpolation {
  public:
    template <typename Fit>
    SurfaceMethod(const std::vector<StationPoint>& stations, DistanceKind kind, Fit&& fit)
        : plane_(stations, kind), surface_(fit(plane_.stations())) {}

    void Predict(const CellBatch& cells, float* values, float* errors) const override {
        for (std::size_t i = 0; i < cells.count; ++i) {
            const auto [x, y] = plane_.ToPlane(cells.x[i], cells.y[i]);
            const Prediction prediction = surface_.At(x, y, cells.elevation[i]);
            values[i] = ToSingle(prediction.value);
            if (errors != nullptr) errors[i] = ToSingle(prediction.standardError);
        }
    }
    bool UsesLapseRates() const override { return false; }
    std::string Description() const override { return surface_.Description(); }

  private:
    StationPlane plane_;
    Surface surface_;
};

}  // namespace zorvale
