#pragma once

// Files for the desktop tests: a scratch folder per test, whole-file reads and writes, and the
// temperature grid that zorvale-cli writes for the same answers, as the reference bytes.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "child_process.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale::testing {

using namespace zorvale::test_support;

// A small elevation grid with cells in both lapse bands, outside them and no-data.
inline const char* const kSmallDem =
    "ncols 4\r\n"
    "nrows 3\r\n"
    "xllcorner 100.5\r\n"
    "yllcorner 200.25\r\n"
    "cellsize 30\r\n"
    "NODATA_value -9999\r\n"
    "1200 1600 900 -9999\r\n"
    "2000 1400.5 4600 1000\r\n"
    "1501 1500 3000.75 -9999\r\n";

// The bytes zorvale-cli writes for these answers, or nothing when it fails.
inline std::optional<std::string> CliOutput(const std::string& dem, const std::string& temperature,
                                            const std::string& elevation, const std::string& month,
                                            const std::string& out) {
    const RunResult run =
        RunProgram({ZORVALE_CLI, "--dem", dem, "--anchor-temperature", temperature,
                    "--anchor-elevation", elevation, "--month", month, "--out", out, "--quiet"});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "zorvale-cli failed: " << run.Describe();
        return std::nullopt;
    }
    return ReadFile(out);
}

}  // namespace zorvale::testing
