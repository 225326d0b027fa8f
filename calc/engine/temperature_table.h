#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "calc/engine/cell_rules.h"

namespace zorvale {

// The lines of the temperatures of every elevation in whole tenths from 0 to 6553.5 (the text
// "1234.5" or "1234"), at each lapse index. Nearly every cell of a grid is one of them, and
// copying a line made in advance costs much less than the model's steps and the writing of the
// number. The table is filled whole when it is made, before any thread reads it; that takes
// about as long as the model's steps for a quarter of a million cells, so smaller grids go
// without.
class TemperatureTable {
  public:
    static constexpr std::uint32_t kTenths = 1 << 16;
    // Grids with fewer cells are swept by the model's steps alone.
    static constexpr std::uint64_t kWorthForCells = 4 * kTenths;
    // Months of more bands go without: the table grows with the bands, the cells do not.
    static constexpr std::size_t kMostLapses = 16;

    // A line: its text, then its length in the last byte.
    using Line = std::array<char, 16>;
    // No line: a temperature beyond kTabled hundredths, or -0, which keeps its sign for the
    // summary. Such cells take the model's steps.
    static constexpr std::uint16_t kNoLine = 0;

    explicit TemperatureTable(const CellRules& rules);

    // The line numbers, [lapse * kTenths + tenths]: that of the elevation of `tenths` tenths
    // at a lapse index, or kNoLine. Line numbers are in the order of the temperatures.
    const std::uint16_t* Numbers() const { return numbers_.get(); }
    // The lines, [line number].
    const Line* Lines() const { return lines_.get(); }
    // The line of a temperature in hundredths, or null beyond the lines.
    const Line* LineOf(double hundredths) const {
        if (!(std::fabs(hundredths) <= kTabled)) return nullptr;
        return &lines_[NumberOf(static_cast<std::int32_t>(hundredths))];
    }
    // The temperature of a line number, in hundredths.
    static double HundredthsOf(std::uint16_t number) {
        return static_cast<double>(static_cast<std::int32_t>(number) - kTabled - 1);
    }

    // The value the cell reader gives for the text of `tenths` tenths.
    static double Elevation(std::uint32_t tenths) { return static_cast<double>(tenths) / 10.0; }

  private:
    // The lines of the temperatures from -kTabled to kTabled hundredths: nearly every
    // temperature of a grid is among them.
    static constexpr int kTabled = 10000;
    static constexpr std::uint16_t NumberOf(std::int32_t hundredths) {
        return static_cast<std::uint16_t>(hundredths + kTabled + 1);
    }

    std::unique_ptr<Line[]> lines_;             // [line number]; number 0 is kNoLine
    std::unique_ptr<std::uint16_t[]> numbers_;  // [lapse][tenths]: two bytes keep it in cache
};

}  // namespace zorvale
