/*
 * Makes the text line of each temperature from -10000 to 10000 hundredths first, then gives each
 * elevation tenth at each lapse index the number of its line, so that a cell's text takes two
 * array reads instead of the model's steps.
 */
#include "calc/engine/temperature_table.h"

#include <cmath>

#include "calc/numbers/temperature_writer.h"

namespace zorvale {

TemperatureTable::TemperatureTable(const CellRules& rules)
    : lines_(std::make_unique<Line[]>(2 * kTabled + 2)),
      numbers_(std::make_unique_for_overwrite<std::uint16_t[]>(rules.lapseCount() * kTenths)) {
    for (int k = -kTabled; k <= kTabled; ++k) {
        Line& line = lines_[NumberOf(k)];
        char* end = WriteHundredths(line.data(), k);
        *end++ = '\r';
        *end++ = '\n';
        line.back() = static_cast<char>(end - line.data());
    }
    // Without bands the lapse index stays 0, the only one there is.
    for (std::size_t index = 0; index < rules.lapseCount(); ++index) {
        const auto lapse = static_cast<std::uint8_t>(index);
        for (std::uint32_t tenths = 0; tenths < kTenths; ++tenths) {
            const double hundredths = rules.Hundredths(Elevation(tenths), lapse);
            const bool tabled = std::fabs(hundredths) <= kTabled &&
                                !(hundredths == 0.0 && std::signbit(hundredths));
            numbers_[lapse * kTenths + tenths] =
                tabled ? NumberOf(static_cast<std::int32_t>(hundredths)) : kNoLine;
        }
    }
}

}  // namespace zorvale
