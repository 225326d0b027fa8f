#include "calc/engine/band_intervals.h"

#include <algorithm>

#include "calc/engine/temperature_table.h"

namespace zorvale {

BandIntervals::BandIntervals(const std::vector<const MonthBands*>& months)
    : ofTenths_(std::make_unique<std::uint8_t[]>(TemperatureTable::kTenths)) {
    for (const MonthBands* bands : months) {
        if (bands == nullptr) continue;
        for (const LapseBand& band : *bands) {
            limits_.push_back(band.above);
            limits_.push_back(band.atMost);
        }
    }
    std::sort(limits_.begin(), limits_.end());
    limits_.erase(std::unique(limits_.begin(), limits_.end()), limits_.end());
    // Intervals between two bands that no month has are intervals all the same: they lie in no
    // band, as interval 0 does, and keep every interval's band a lookup.
    for (std::uint32_t tenths = 0; tenths < TemperatureTable::kTenths; ++tenths) {
        ofTenths_[tenths] = Of(TemperatureTable::Elevation(tenths));
    }
}

std::uint8_t BandIntervals::Of(double elevation) const {
    // Runs have a few limits: a walk up them is quicker than a search, and most cells stop at
    // the first. The first limit at or above the elevation closes its interval; NaN passes
    // every comparison by and lies in none.
    const std::size_t n = limits_.size();
    if (n == 0 || !(elevation > limits_[0])) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (elevation <= limits_[k]) return static_cast<std::uint8_t>(k);
    }
    return 0;
}

std::vector<std::uint8_t> BandIntervals::BandsOf(const MonthBands* bands) const {
    std::vector<std::uint8_t> of(count() + 1, 0);
    if (bands == nullptr) return of;
    for (std::size_t u = 1; u <= count(); ++u) {
        // A band holds a whole interval exactly when it holds the interval's upper limit.
        of[u] = static_cast<std::uint8_t>(BandNumber(*bands, limits_[u]));
    }
    return of;
}

}  // namespace zorvale
