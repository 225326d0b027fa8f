// The temperatures of a batch of cells for several stations: the one loop of the program that
// carries the most arithmetic, built so that it runs over many cells at once (see
// calc/CMakeLists.txt for how it is compiled).

#include "calc/engine/cell_rules.h"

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

ZORVALE_WIDER_VECTORS
void CellRules::NetworkHundredths(const double* elevations, const std::uint8_t* lapseIndices,
                                  const std::uint64_t* cells, std::size_t count,
                                  double* hundredths) const {
    constexpr std::size_t kBatch = InverseDistance::kBatch;
    double x[kBatch];
    double y[kBatch];
    double rate[kBatch];
    float out[kBatch];
    for (std::size_t i = 0; i < count; ++i) {
        const CellCentre centre = places->Centre(cells[i]);
        x[i] = centre.x;
        y[i] = centre.y;
        rate[i] = lapses[lapseIndices[i]];
    }
    const std::vector<StationPoint>& stations = network->stations();
    if (layered) {
        network->CombineCells(
            x, y, count,
            [&](std::size_t s, std::size_t i) {
                return UnroundedLayeredTemperature(elevations[i], stations[s].temperature,
                                                   stations[s].elevation, *layered);
            },
            out);
    } else {
        // The banded model's two branches give the same value for every input (the correction
        // below the station is the negation of the one above it, rounded alike), so each
        // station's value is taken by the upper branch's steps, which the loop over the cells
        // can run on many at once.
        network->CombineCells(
            x, y, count,
            [&](std::size_t s, std::size_t i) {
                const double anchor = stations[s].elevation;
                const float correction =
                    ToSingleInLoop(((elevations[i] - anchor) / 100.0) * rate[i]);
                return ToSingleInLoop(stations[s].temperature - static_cast<double>(correction));
            },
            out);
    }
    for (std::size_t i = 0; i < count; ++i) hundredths[i] = zorvale::Hundredths(out[i]);
}

}  // namespace zorvale
