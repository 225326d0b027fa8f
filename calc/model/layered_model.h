#pragma once

#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/model/run_settings.h"

namespace zorvale {

// The layered model (--model layered): the height between the station and the cell is cut at
// every band limit of the month, and each piece is taken at the rate of the band it lies in;
// a piece below the lowest band takes the lowest band's rate, one above the highest band the
// highest's, one in a gap between two bands the rate of the band below the gap. The temperature
// is thus continuous in elevation, and no rate is carried from cell to cell.

// The rates of one month along the height: rates[k] holds between limits[k - 1] and limits[k]
// (for k = 0 below limits[0], for the last k above the last limit), limits rising.
class LayeredProfile {
  public:
    // A month without bands gives a profile of rate 0: every cell takes the station's
    // temperature, as the banded model gives it with no rate set.
    explicit LayeredProfile(const MonthBands& bands);

    // The sum over the pieces, walking from `from` to `to`, of ((end - start) / 100) x rate,
    // each a double operation, in the order of the walk. Negative for a walk downwards
    // through positive rates; 0 when from equals to.
    double Correction(double from, double to) const;

    const std::vector<double>& limits() const { return limits_; }
    const std::vector<float>& rates() const { return rates_; }

  private:
    std::vector<double> limits_;
    std::vector<float> rates_;
};

// A cell's temperature in the layered model before rounding. The precision rules are those of
// the banded model: the branch is chosen on single(elevation) against the station's single
// elevation; below the station the walk runs from the cell up to the station and the result is
// single(correction + anchorTemperature), else from the station to the cell and the result is
// single(anchorTemperature - correction), the correction being the walk's sum rounded to single.
// So a cell in the station's own band gives exactly what the banded model gives at that band's
// rate.
float UnroundedLayeredTemperature(double elevation, double anchorTemperature, float anchorElevation,
                                  const LayeredProfile& profile);

// The layered model for one month of a run: built once, then asked for every cell in any order.
class LayeredModel {
  public:
    // The month's bands of `table`; a Month that is not one of 1..12 has none.
    LayeredModel(const RunSettings& settings, const LapseTable& table);

    // The cell's temperature rounded to two decimals as the banded model rounds; a no-data cell
    // (-9999) returns -9999.
    float CellTemperature(double elevation) const;

    const LayeredProfile& profile() const { return profile_; }

  private:
    double anchorTemperature_;
    float anchorElevation_;
    LayeredProfile profile_;
};

}  // namespace zorvale
