#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calc/model/lapse_table.h"
#include "calc/model/model_kind.h"
#include "calc/stations/interpolation.h"

namespace zorvale {

// Leave-one-out cross-validation of a network: each station's temperature in each month
// predicted at its own place and elevation from the other stations, exactly as a cell there
// would be computed from them.

// A station of one month for the cross-validation.
struct HeldStation {
    std::string name;
    StationPoint point;
    // The rate the pass carries at the station's cell, for a station whose elevation lies in no
    // band of the month (the banded model with a table); none when its cell is outside the grid.
    std::optional<float> carriedRate;
};

// How one month is predicted: its bands (null for none), the model, whether the rate is fitted
// from the other stations (then the bands are not used), and the method (not auto). The lapse
// rates serve the methods that carry each station's temperature by them (inverse distance)
// only.
struct HeldMonth {
    int month = 0;
    const MonthBands* bands = nullptr;
    ModelKind model = ModelKind::Banded;
    bool fitted = false;
    InterpolationChoice choice;
    DistanceKind kind = DistanceKind::Planar;
    std::vector<HeldStation> stations;  // in the file's order
};

struct CrossValidationRow {
    std::string name;
    int month = 0;
    double observed = 0.0;
    float predicted = 0.0F;  // rounded to two decimals, as a grid's cell is
    // The method's own standard error of that prediction, made without the station; rounded
    // to two decimals.
    float errorEstimate = 0.0F;

    double error() const { return static_cast<double>(predicted) - observed; }
};

struct MonthErrors {
    int month = 0;
    std::size_t stations = 0;
    double meanAbsoluteError = 0.0;
    double rootMeanSquareError = 0.0;
    double bias = 0.0;  // mean of predicted - observed
};

struct CrossValidation {
    std::vector<CrossValidationRow> rows;  // month by month, each in the file's order
    std::vector<MonthErrors> months;       // one per month asked
    // Stations left out of a month, each line naming the station, the month and why.
    std::vector<std::string> leftOut;
};

// The predictions of every station of every month. A station is left out when no other station
// has that month, when the others' rate cannot be fitted (fewer than two, or one elevation),
// or when its elevation lies in no band and its cell is outside the grid.
CrossValidation CrossValidate(const std::vector<HeldMonth>& months);

// The leave-one-out errors of every method `auto` chooses among, for one month (whose `choice`
// gives the parameters), in the order of ConcreteMethods; a method the month cannot support is
// left out. `auto` takes the one of the lowest mean absolute error, the first on a tie.
std::vector<std::pair<MethodKind, MonthErrors>> CompareMethods(const HeldMonth& month);

// A standard error that grows with the distance d to the nearest station: sqrt(a + b d), a and
// b at least 0, fitted to leave-one-out errors e_i at distances d_i as e_i^2 ~ a + b d_i by
// least squares.
struct ErrorModel {
    double atStation = 0.0;    // a
    double perDistance = 0.0;  // b
    double At(double distance) const { return std::sqrt(atStation + perDistance * distance); }
};
ErrorModel FitErrorModel(const std::vector<double>& errors, const std::vector<double>& distances);

// Inverse distance's error model for a month (its choice inverse distance): its leave-one-out
// errors against each station's distance to its nearest other station.
ErrorModel InverseDistanceErrorModel(const HeldMonth& month);

// The table as CSV with a header row: name,month,observed,predicted,error,error_estimate;
// temperatures in their shortest form, months as jan ... dec; lines end in LF.
std::string CrossValidationText(const CrossValidation& validation);

}  // namespace zorvale
