#pragma once

#include <string>

namespace zorvale {

// Whether the elevation grid at `path` is an ESRI ASCII grid, read by our own reader: a name
// ending in .asc or .txt, a file whose first word is ncols or nrows, or a stream that is no
// file ("-" for standard input, a named pipe). Anything else is left to the raster library.
bool IsAsciiGridInput(const std::string& path);

// Whether the temperature grid goes out as an ESRI ASCII grid by our own writer: no raster
// format was asked for and the name does not end in .tif, .tiff or .nc.
bool IsAsciiGridOutput(const std::string& path, const std::string& driver);

// Whether the temperatures go out as one NetCDF file with a time axis: --format netCDF, or no
// format asked for and a name ending in .nc.
bool IsNetCdfOutput(const std::string& path, const std::string& driver);

// The raster library's name of the format a raster output is written in: the one asked for,
// else netCDF for a .nc name and GTiff for any other.
std::string RasterDriverOf(const std::string& path, const std::string& driver);

// The name's extension in lower case, with its dot (".tif"), or "" when it has none.
std::string LowerCaseExtension(const std::string& path);

}  // namespace zorvale
