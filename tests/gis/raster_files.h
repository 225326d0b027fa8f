#pragma once

// Rasters made with GDAL's API for a test, and rasters read back with it.

#include <gdal.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zorvale::test_support {

struct RasterRecipe {
    int columns = 1;
    int rows = 1;
    std::vector<double> cells;  // band 1, in reading order; other bands hold 1e6 (no band)
    GDALDataType type = GDT_Float32;
    int bands = 1;
    std::optional<double> noData;
    std::optional<std::array<double, 6>> geoTransform =
        std::array<double, 6>{500000.0, 30.0, 0.0, 4600020.0, 0.0, -30.0};
    std::string system;                // e.g. "EPSG:32633"; none when empty
    std::vector<std::string> options;  // creation options
    std::string driver = "GTiff";
    // What band 1 says of its values: GDAL's unit type, scale and offset (none when unset).
    std::string unitType;
    std::optional<double> scale;
    std::optional<double> offset;
    // A mask of band 1's cells, 0 for an invalid cell, in reading order: an internal mask, or
    // the values of an alpha band made as band 2 (with `bands` 2).
    std::vector<double> mask;
    bool maskAsAlpha = false;
};

void MakeRaster(const std::string& path, const RasterRecipe& recipe);

// An ESRI ASCII grid of the same cells, with the header our writer gives a raster (ncols, nrows,
// xllcorner, yllcorner, cellsize, NODATA_value) and every value exact (%.17g).
void MakeAsciiGrid(const std::string& path, const RasterRecipe& recipe);

struct RasterRead {
    bool opened = false;
    std::string driver;
    int columns = 0;
    int rows = 0;
    int bands = 0;
    GDALDataType type = GDT_Unknown;
    std::vector<float> cells;                   // band 1 as Float32
    std::vector<std::vector<float>> bandCells;  // every band as Float32, band 1 first
    std::vector<std::string> descriptions;      // every band's description
    std::optional<double> noData;
    std::optional<std::array<double, 6>> geoTransform;
    std::string systemWkt;  // empty without a coordinate system
    std::string compression;
    std::string predictor;
    int blockWidth = 0;
    int blockHeight = 0;
};

RasterRead ReadRaster(const std::string& path);

// Whether two WKT texts describe the same coordinate system.
bool SameSystem(const std::string& a, const std::string& b);

// Elevations with cells in both bands, below and above them, fractions, and now and then
// -9999 or `noData`, so that the carried rate crosses rows and blocks.
std::vector<double> Terrain(int columns, int rows, std::optional<double> noData);

// The cells of an ESRI ASCII grid our writer made, each line read back as a float.
std::vector<float> AsciiCells(const std::string& text);

}  // namespace zorvale::test_support
