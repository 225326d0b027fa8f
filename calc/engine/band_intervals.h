#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "calc/model/lapse_table.h"

namespace zorvale {

// The elevation bands of a run as one partition of the elevations: every limit of every band
// of the months asked, sorted, cuts the elevations into intervals (limit[u - 1], limit[u]], the
// same for every month. Each band of a month is a run of whole intervals, so a cell's interval,
// found once, gives its band in every month by a lookup. Interval 0 lies in no band of any
// month.
class BandIntervals {
  public:
    // The most intervals a run may have: an interval is kept in a byte.
    static constexpr std::size_t kMostIntervals = 255;

    explicit BandIntervals(const std::vector<const MonthBands*>& months);

    std::size_t count() const { return limits_.empty() ? 0 : limits_.size() - 1; }
    const std::vector<double>& limits() const { return limits_; }

    // The interval of an elevation, 0 for none.
    std::uint8_t Of(double elevation) const;
    // The interval of an elevation of whole tenths from 0 to 6553.5 (see TemperatureTable).
    std::uint8_t OfTenths(std::uint32_t tenths) const { return ofTenths_[tenths]; }

    // For a month's bands: the band (1 for the lowest) that holds each interval, 0 for none.
    std::vector<std::uint8_t> BandsOf(const MonthBands* bands) const;

  private:
    std::vector<double> limits_;
    std::unique_ptr<std::uint8_t[]> ofTenths_;
};

}  // namespace zorvale
