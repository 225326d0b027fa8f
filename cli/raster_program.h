#pragma once

#include <string>

namespace zorvale::cli {

// Hands the whole run over to zorvale-cli-raster, the same program linked with GDAL, with the
// same arguments: found beside this program in the build folder, in the library folder once
// installed. Returns only when that fails, with one line in `error`.
void RunRasterProgram(char** argv, std::string& error);

}  // namespace zorvale::cli
