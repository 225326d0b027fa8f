// The banded model over many cells at once against the model cell by cell, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calc/model/banded_cells.h"
#include "calc/model/lapse_model.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {
namespace {

// A station: its temperature and elevation.
struct Anchor {
    double temperature;
    float elevation;
};

// Runs the batch over `elevations` with one rate and compares every cell with the model's own
// steps; the first cell that differs, or an empty text.
std::string FirstDifference(const std::vector<double>& elevations, const std::vector<float>& rates,
                            const Anchor& anchor) {
    std::vector<double> batch(elevations.size());
    BandedHundredths(elevations.data(), rates.data(), elevations.size(), anchor.temperature,
                     anchor.elevation, batch.data());
    for (std::size_t i = 0; i < elevations.size(); ++i) {
        const double want = Hundredths(
            UnroundedTemperature(elevations[i], anchor.temperature, anchor.elevation, rates[i]));
        if (std::bit_cast<std::uint64_t>(batch[i]) != std::bit_cast<std::uint64_t>(want)) {
            char text[160];
            std::snprintf(text, sizeof text, "elevation %.17g at rate %.9g: %.17g, the model %.17g",
                          elevations[i], static_cast<double>(rates[i]), batch[i], want);
            return text;
        }
    }
    return {};
}

TEST(BandedHundredths, EverySingleElevationOfTheBandsGivesTheModelsHundredths) {
    // Every single from 512 m to 4608 m (some 25 million: the bands and the heights about
    // them), a million at a time, at the rates of July's bands and at no rate, for two
    // stations: one at a round place and one whose elevation and temperature have no short
    // binary form, with cells on either side of it.
    const Anchor anchors[] = {{15.0, 1200.0F}, {21.37, 1234.56F}};
    const float rates[] = {1.54F, 0.86F, 0.0F};
    constexpr std::size_t kSlice = 1 << 20;
    std::vector<double> cells;
    cells.reserve(kSlice);
    for (float e = 512.0F; e < 4608.0F;) {
        cells.clear();
        for (; e < 4608.0F && cells.size() < kSlice; e = std::nextafter(e, HUGE_VALF)) {
            cells.push_back(e);
        }
        for (const float rate : rates) {
            const std::vector<float> rateOf(cells.size(), rate);
            for (const Anchor& anchor : anchors) {
                ASSERT_EQ(FirstDifference(cells, rateOf, anchor), "")
                    << "station at " << anchor.elevation;
            }
        }
    }
}

TEST(BandedHundredths, AnySingleAtAnyRateGivesTheModelsHundredths) {
    // Singles drawn from all their bits (any sign and exponent), at rates and stations drawn
    // alike, and the edges: zeros of both signs, the smallest singles, the largest, the
    // station's own elevation and its neighbours, ties between two hundredths, and
    // temperatures beyond single precision, which become infinities.
    std::mt19937 random(35U);
    std::vector<double> cells;
    std::vector<float> rates;
    const auto anySingle = [&] {
        while (true) {
            const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
            if (std::isfinite(value)) return value;
        }
    };
    std::uniform_real_distribution<float> rate(-3.0F, 3.0F);
    for (int i = 0; i < 2000000; ++i) {
        cells.push_back(anySingle());
        rates.push_back(i % 3 == 0 ? anySingle() : rate(random));
    }
    const float edges[] = {0.0F,
                           -0.0F,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           1200.0F,
                           std::nextafter(1200.0F, 0.0F),
                           std::nextafter(1200.0F, 2000.0F),
                           1212.5F,  // 15 - 0.125 at a rate of 1: a tie
                           1187.5F,
                           1000.0F,
                           1500.0F,
                           4500.0F};
    for (const float e : edges) {
        for (const float r : {0.0F, -0.0F, 1.0F, 1.54F, -2.5F, 3e38F}) {
            cells.push_back(e);
            rates.push_back(r);
        }
    }
    for (const Anchor& anchor : {Anchor{15.0, 1200.0F}, Anchor{-0.0, 0.0F}, Anchor{1e30, -3e38F}}) {
        EXPECT_EQ(FirstDifference(cells, rates, anchor), "") << "station at " << anchor.elevation;
    }
}

TEST(SinglesOfHundredths, EveryWholeNumberOfHundredthsGivesTheModelsSingle) {
    // Every whole number of hundredths below 2^24 in magnitude (the single division), and
    // batches holding a larger one, an infinity or NaN (the double division), against
    // ToSingle(h / 100.0), the model's own.
    constexpr double kLimit = 16777216.0;  // 2^24
    constexpr std::size_t kSlice = 1 << 16;
    std::vector<double> hundredths(kSlice);
    std::vector<float> singles(kSlice);
    const auto firstDifference = [&](std::size_t count) -> std::string {
        SinglesOfHundredths(hundredths.data(), count, singles.data());
        for (std::size_t i = 0; i < count; ++i) {
            const float want = ToSingle(hundredths[i] / 100.0);
            const bool same = std::isnan(want) ? std::isnan(singles[i])
                                               : std::bit_cast<std::uint32_t>(singles[i]) ==
                                                     std::bit_cast<std::uint32_t>(want);
            if (!same) return "hundredths " + std::to_string(hundredths[i]);
        }
        return {};
    };
    for (double first = -kLimit + 1.0; first < kLimit; first += kSlice) {
        std::size_t count = 0;
        for (double h = first; h < kLimit && count < kSlice; h += 1.0) hundredths[count++] = h;
        ASSERT_EQ(firstDifference(count), "");
    }
    const double others[] = {kLimit,    -kLimit, 3.4e40, -1e30, 1e17 + 3.0, HUGE_VAL,
                             -HUGE_VAL, NAN,     -0.0,   0.0,   12345.0};
    std::size_t count = 0;
    for (const double h : others) hundredths[count++] = h;
    EXPECT_EQ(firstDifference(count), "");
    // A batch of small ones with a NaN among them (a no-data cell) stays on the single division.
    hundredths[0] = NAN;
    for (std::size_t i = 1; i < 100; ++i) hundredths[i] = -1234567.0 + static_cast<double>(i);
    EXPECT_EQ(firstDifference(100), "");
}

}  // namespace
}  // namespace zorvale
