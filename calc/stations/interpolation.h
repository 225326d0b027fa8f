#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/layered_model.h"
#include "calc/stations/inverse_distance.h"

namespace zorvale {

// How the stations of a month make a surface: the one seam between the engine (the pass, the
// cross-validation, the sites, the probes) and the methods. Each method is one file of
// calc/stations/ and one line of the factory (interpolation_factory.cpp).

enum class MethodKind { InverseDistance, Local, Spline, Kriging, Auto };

// The method of a run and its parameters, as the request carries it.
struct InterpolationChoice {
    MethodKind method = MethodKind::InverseDistance;
    // The K nearest stations with a value that month that each cell takes; 0: the method's
    // default (every station for inverse distance, 30 for the local regression and kriging).
    std::size_t neighbours = 0;
    double power = 2.0;  // inverse distance: P of the weights d^-P
    // The method was not asked for: a month that cannot support it takes inverse distance.
    bool byDefault = false;
};

// The method of a run of several stations that names none: the local regression, of the lowest
// leave-one-out error on the benchmark's denser networks and close on its sparse one
// (bench/method_errors.cpp, bench/method_accuracy.cpp; see the README), and whose cost does not
// grow with the network as a spline's fit does. A month of fewer than kDefaultFewest stations
// takes inverse distance, whose lapse rates carry a station's temperature to any elevation.
inline constexpr MethodKind kDefaultMethod = MethodKind::Local;
inline constexpr std::size_t kDefaultFewest = 4;

// "idw", "local", "spline", "kriging", "auto".
std::string_view MethodName(MethodKind method);
std::optional<MethodKind> MethodOfName(std::string_view name);

// The cells of a batch to predict (at most Interpolation::kBatch): their centres in the grid's
// coordinate system, their elevations in metres and, for the methods that carry each station's
// temperature to the cell by the lapse rates (inverse distance), the rate in force at the cell
// (banded model) or the month's layered profile.
struct CellBatch {
    const double* x = nullptr;
    const double* y = nullptr;
    const double* elevation = nullptr;
    const double* rate = nullptr;
    const LayeredProfile* layered = nullptr;
    std::size_t count = 0;
};

class Interpolation {
  public:
    static constexpr std::size_t kBatch = InverseDistance::kBatch;

    virtual ~Interpolation() = default;

    // The cells' temperatures in single precision, unrounded, into values[i]; each one's
    // standard error of prediction into errors[i] when `errors` is not null. Finite wherever
    // the stations are.
    virtual void Predict(const CellBatch& cells, float* values, float* errors) const = 0;

    // Whether the lapse rates carry each station's temperature to the cell (inverse distance);
    // the other methods take elevation into their fit.
    virtual bool UsesLapseRates() const = 0;

    // The method as the summary and a raster's metadata name it.
    virtual std::string Description() const = 0;

    // Cells whose fit fell back to fewer predictors (the local regression), counted over every
    // call.
    virtual std::uint64_t FallbackCells() const { return 0; }
    // The prediction at one cell from every station but `held` (an index into the stations
    // the method was made from), exactly as the method made from the others would give it;
    // false where the method cannot take one station out of what it made, and the caller
    // makes the method from the others instead.
    virtual bool PredictWithout(std::size_t /*held*/, const CellBatch& /*cell*/, float* /*value*/,
                                float* /*error*/) const {
        return false;
    }
    // What Predict keeps on each thread that calls it, for as long as the thread lives: the
    // room a pass under a ceiling on its memory holds back for each of its threads.
    virtual std::size_t BytesPerThread() const { return 0; }
};

}  // namespace zorvale
