#pragma once

// zorvale-cli run as a user runs it, for the tests of a station's year: the seven-cell grid,
// what July at the example station (15 degrees at 1200) makes of it, and runs of the program.

#include <string>
#include <vector>

#include "child_process.h"

namespace zorvale::test_support {

inline const std::string kFixtures = ZORVALE_FIXTURES;
inline const std::string kSevenCells = kFixtures + "/seven_cells.asc";  // 900 ... 1000, one no-data

inline const std::string kSevenCellsJuly =
    "ncols 7 \r\nnrows 1 \r\nxllcorner 0 \r\nyllcorner 0 \r\ncellsize 100 \r\n"
    "NODATA_value -9999 \r\n 15 \r\n 15 \r\n 10.38 \r\n 12.41 \r\n-14.24 \r\n-9999 \r\n"
    " 16.72 \r\n";

inline RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ZORVALE_CLI);
    return RunProgram(args);
}

// The arguments of a run of one station temperature T (or a list) at 1200 for `months`.
inline std::vector<std::string> StationArgs(const std::string& dem, const std::string& t,
                                            const std::string& months, const std::string& out,
                                            std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "--dem", dem, "--anchor-temperature", t, "--anchor-elevation", "1200", "--month", months,
        "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

inline std::string TwoDigits(int month) {
    return std::string(1, static_cast<char>('0' + month / 10)) +
           static_cast<char>('0' + month % 10);
}

}  // namespace zorvale::test_support
