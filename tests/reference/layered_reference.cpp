/*
 * Carries a station's temperature to a cell's elevation by walking between the two heights and
 * summing, piece by piece, the hundreds of height times the rate. The walk is cut at the band
 * limits first, so that one rate holds over a whole piece. The sum is narrowed to single precision
 * before it meets the anchor temperature, and only the result is rounded.
 */
#include "layered_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvale::test_support {
namespace {

// The rate of the piece (low, high], which no band limit cuts.
double PieceRate(const MonthBands& bands, double high) {
    if (bands.empty()) return 0.0;
    for (const LapseBand& band : bands) {
        // Testing the upper end is enough, since no limit lies inside a piece: one ending at 500
        // belongs to the band up to 500, not to the band above 500.
        if (high > band.above && high <= band.atMost) return band.rate;
    }
    const LapseBand* lowest = &bands[0];
    const LapseBand* highest = &bands[0];
    for (const LapseBand& band : bands) {
        if (band.above < lowest->above) lowest = &band;
        if (band.atMost > highest->atMost) highest = &band;
    }
    if (high <= lowest->above) return lowest->rate;
    if (high > highest->atMost) return highest->rate;
    // In a gap: the band whose upper limit is the nearest below the piece.
    const LapseBand* below = nullptr;
    for (const LapseBand& band : bands) {
        if (band.atMost < high && (below == nullptr || band.atMost > below->atMost)) below = &band;
    }
    // Not null here: the piece ends above the lowest band's lower limit yet outside that band, so
    // at least that band ends below it.
    return below->rate;
}

// Walks from `from` to `to`, cut at every limit strictly between them.
double Correction(const MonthBands& bands, double from, double to) {
    std::vector<double> points{from};
    std::vector<double> cuts;
    for (const LapseBand& band : bands) {
        for (double limit : {band.above, band.atMost}) {
            if (limit > std::min(from, to) && limit < std::max(from, to)) cuts.push_back(limit);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // An elevation a hair under the anchor can equal it in single precision; the walk then goes
    // down and its steps are negative.
    if (from > to) std::reverse(cuts.begin(), cuts.end());
    points.insert(points.end(), cuts.begin(), cuts.end());
    points.push_back(to);
    double sum = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double rate = PieceRate(bands, std::max(points[i - 1], points[i]));
        // From 400 to 1200 with rate 0.5 up to 500 and 0.6 above: 1 * 0.5 + 7 * 0.6 = 4.7.
        sum += ((points[i] - points[i - 1]) / 100.0) * rate;
    }
    return sum;
}

float Round(float value) {
    if (!std::isfinite(value)) return value;
    // Under the default rounding mode halves go to the even hundredth: 0.125 gives 0.12.
    return static_cast<float>(std::nearbyint(static_cast<double>(value) * 100.0) / 100.0);
}

}  // namespace

float ReferenceLayeredTemperature(double elevation, double anchorTemperature, float anchorElevation,
                                  const MonthBands& bands) {
    if (elevation == -9999.0) return -9999.0F;
    const double anchor = anchorElevation;
    float result;
    if (static_cast<float>(elevation) < anchorElevation) {
        const auto correction = static_cast<float>(Correction(bands, elevation, anchor));
        result = static_cast<float>(static_cast<double>(correction) + anchorTemperature);
    } else {
        const auto correction = static_cast<float>(Correction(bands, anchor, elevation));
        result = static_cast<float>(anchorTemperature - static_cast<double>(correction));
    }
    return Round(result);
}

}  // namespace zorvale::test_support
