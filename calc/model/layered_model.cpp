#include "calc/model/layered_model.h"

#include <algorithm>

#include "calc/model/lapse_model.h"
#include "calc/numbers/single_precision.h"

namespace zorvale {
namespace {

// The rate between the limit below `top` and `top` itself, by the rule of the layered model.
float RateBelow(const MonthBands& bands, double top) {
    if (const auto rate = BandRateIn(bands, top)) return *rate;
    if (top <= bands.front().above) return bands.front().rate;
    // In a gap, or above the highest band: the highest band that ends below `top`.
    const LapseBand* below = &bands.front();
    for (const LapseBand& band : bands) {
        if (band.atMost < top) below = &band;
    }
    return below->rate;
}

}  // namespace

LayeredProfile::LayeredProfile(const MonthBands& bands) {
    if (bands.empty()) {
        rates_ = {0.0F};
        return;
    }
    for (const LapseBand& band : bands) {
        limits_.push_back(band.above);
        limits_.push_back(band.atMost);
    }
    std::sort(limits_.begin(), limits_.end());
    limits_.erase(std::unique(limits_.begin(), limits_.end()), limits_.end());
    for (double limit : limits_) rates_.push_back(RateBelow(bands, limit));
    rates_.push_back(bands.back().rate);
}

double LayeredProfile::Correction(double from, double to) const {
    // The rate of a piece whose upper end is `top`: no limit cuts it, so it lies just below the
    // first limit at or above `top`, and that limit's index is the index of its rate.
    const auto rateUpTo = [this](double top) {
        const auto k = std::lower_bound(limits_.begin(), limits_.end(), top) - limits_.begin();
        return static_cast<double>(rates_[static_cast<std::size_t>(k)]);
    };
    double sum = 0.0;
    double at = from;
    if (from < to) {
        for (auto limit = std::upper_bound(limits_.begin(), limits_.end(), from);
             limit != limits_.end() && *limit < to; ++limit) {
            sum += ((*limit - at) / 100.0) * rateUpTo(*limit);
            at = *limit;
        }
        sum += ((to - at) / 100.0) * rateUpTo(to);
    } else if (from > to) {
        for (auto limit = std::lower_bound(limits_.begin(), limits_.end(), from);
             limit != limits_.begin() && *(limit - 1) > to;) {
            --limit;
            sum += ((*limit - at) / 100.0) * rateUpTo(at);
            at = *limit;
        }
        sum += ((to - at) / 100.0) * rateUpTo(at);
    }
    return sum;
}

float UnroundedLayeredTemperature(double elevation, double anchorTemperature, float anchorElevation,
                                  const LayeredProfile& profile) {
    const double anchor = anchorElevation;
    if (ToSingle(elevation) < anchorElevation) {
        const float correction = ToSingle(profile.Correction(elevation, anchor));
        return ToSingle(static_cast<double>(correction) + anchorTemperature);
    }
    const float correction = ToSingle(profile.Correction(anchor, elevation));
    return ToSingle(anchorTemperature - static_cast<double>(correction));
}

LayeredModel::LayeredModel(const RunSettings& settings, const LapseTable& table)
    : anchorTemperature_(settings.AnchorTemperature),
      anchorElevation_(settings.AnchorElevation),
      profile_([&]() -> const MonthBands& {
          static const MonthBands kNoBands;
          const MonthBands* bands = BandsForMonth(table, settings.Month);
          return bands != nullptr ? *bands : kNoBands;
      }()) {}

float LayeredModel::CellTemperature(double elevation) const {
    if (elevation == NoDataElevation) return static_cast<float>(NoDataElevation);
    return RoundToHundredths(
        UnroundedLayeredTemperature(elevation, anchorTemperature_, anchorElevation_, profile_));
}

}  // namespace zorvale
