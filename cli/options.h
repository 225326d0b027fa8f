#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/model/run_settings.h"

namespace zorvale::cli {

struct Options {
    RunSettings settings;         // Month: the first month asked; OutputPath: --out as given
    std::vector<int> months;      // every month asked, in order (see month_list.h)
    OutputFormat format;          // --format and --co: the raster format of the temperature grid
    bool stack = false;           // several months into one GeoTIFF, a band each (--out t.tif)
    unsigned threads = 0;         // 0: as many as help
    std::string picture;          // --picture: a PNG file of the run's maps; empty: none
    unsigned pictureSize = 1600;  // --picture-size: its long side, in pixels
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads the command line (without the program name). On a mistake returns none and sets
// `error` to one line for the user.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace zorvale::cli
