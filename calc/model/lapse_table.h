#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "calc/model/run_settings.h"

namespace zorvale {

// One elevation band of a month: the elevations above `above` and at most `atMost`, with the
// rate a cell in it sets, in degrees per 100 units of elevation. Limits are double and the rate
// is the nearest single-precision value to the rate given, as in the built-in table.
struct LapseBand {
    double above = 0.0;   // exclusive lower limit
    double atMost = 0.0;  // inclusive upper limit
    float rate = 0.0F;

    bool Holds(double elevation) const { return elevation > above && elevation <= atMost; }
    friend bool operator==(const LapseBand&, const LapseBand&) = default;
};

// The bands of one month, lowest first, no two overlapping (so at most one holds an elevation).
// A month without bands gives no cell a rate: every cell takes the carried rate.
using MonthBands = std::vector<LapseBand>;

// The lapse rates of one run: the bands of every month, January first.
struct LapseTable {
    std::array<MonthBands, 12> months;

    friend bool operator==(const LapseTable&, const LapseTable&) = default;
};

// The program's own table: for every month the lower band (1000, 1500] and the upper band
// (1500, 4500] with the rates of MonthlyLapseTable.
const LapseTable& BuiltInLapseTable();

// The bands of a month of the run, or none when the month is not exactly one of 1..12
// (single-precision equality, as the model selects its row).
const MonthBands* BandsForMonth(const LapseTable& table, float month);

// Which band holds an elevation (tested in double against the double limits): 1 for the first
// (lowest) band of the month, 2 for the next and so on, 0 when none holds it.
std::size_t BandNumber(const MonthBands& bands, double elevation);

// The rate a cell of this elevation sets, or none when no band holds it.
inline std::optional<float> BandRateIn(const MonthBands& bands, double elevation) {
    const std::size_t band = BandNumber(bands, elevation);
    if (band == 0) return std::nullopt;
    return bands[band - 1].rate;
}

// One cell of the banded model under a table of the run: the band holding the elevation in the
// run's month sets currentLapse (carried from cell to cell in reading order, 0 before any band
// cell), then the temperature is computed at that rate and rounded to two decimals. A no-data
// cell (-9999) returns -9999 and never sets a rate, even when a band of the table holds -9999.
// With BuiltInLapseTable() this gives exactly what CellTemperature(elevation, settings, lapse)
// gives.
float CellTemperature(double elevation, const RunSettings& settings, const LapseTable& table,
                      float& currentLapse);

}  // namespace zorvale
