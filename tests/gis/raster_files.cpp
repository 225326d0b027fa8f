/*
 * Builds rasters from a recipe and reads rasters back into a plain struct, so that a test can
 * compare what a program wrote with what it was given. One recipe can be written through GDAL or
 * as plain text, giving two files made from the same cells. The reader converts each band to
 * Float32, whatever type the file stores. Smaller helpers compare coordinate systems, generate
 * repeatable elevations and take the cells out of a text grid.
 */
#include "raster_files.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "gis/gdal_messages.h"

namespace zorvale::test_support {

// The ASSERT checks return from this function only, so a caller runs on after a failure. The file
// is complete once the function returns, when the dataset pointer closes it.
void MakeRaster(const std::string& path, const RasterRecipe& recipe) {
    StartGdal();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(recipe.driver.c_str());
    ASSERT_NE(driver, nullptr) << recipe.driver;
    CPLStringList options;
    for (const std::string& option : recipe.options) options.AddString(option.c_str());
    if (recipe.maskAsAlpha) options.AddString("ALPHA=YES");
    GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), recipe.columns, recipe.rows,
                                                recipe.bands, recipe.type, options));
    ASSERT_TRUE(dataset) << path << ": " << CPLGetLastErrorMsg();
    if (recipe.geoTransform) {
        std::array<double, 6> transform = *recipe.geoTransform;
        dataset->SetGeoTransform(transform.data());
    }
    if (!recipe.system.empty()) {
        OGRSpatialReference system;
        ASSERT_EQ(system.SetFromUserInput(recipe.system.c_str()), OGRERR_NONE);
        dataset->SetSpatialRef(&system);
    }
    // RasterIO below reads columns times rows doubles from the vector, so a shorter one would be
    // read past its end.
    ASSERT_EQ(recipe.cells.size(), static_cast<std::size_t>(recipe.columns) * recipe.rows);
    for (int b = 1; b <= recipe.bands; ++b) {
        GDALRasterBand* band = dataset->GetRasterBand(b);
        if (recipe.noData) band->SetNoDataValue(*recipe.noData);
        std::vector<double> cells =
            b == 1 ? recipe.cells : std::vector<double>(recipe.cells.size(), 1e6);
        if (b == 1) {
            if (!recipe.unitType.empty()) band->SetUnitType(recipe.unitType.c_str());
            if (recipe.scale) band->SetScale(*recipe.scale);
            if (recipe.offset) band->SetOffset(*recipe.offset);
        }
        // The mask replaces the values of the last band, so `bands` must be 2 here: with 1 it
        // would overwrite the cells themselves.
        if (b == recipe.bands && recipe.maskAsAlpha) cells = recipe.mask;
        ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, recipe.columns, recipe.rows, cells.data(),
                                 recipe.columns, recipe.rows, GDT_Float64, 0, 0, nullptr),
                  CE_None);
    }
    if (!recipe.mask.empty() && !recipe.maskAsAlpha) {
        // One mask serves the whole dataset, so it is filled through band 1 whatever the number of
        // bands.
        ASSERT_EQ(dataset->CreateMaskBand(GMF_PER_DATASET), CE_None);
        std::vector<double> mask = recipe.mask;
        ASSERT_EQ(dataset->GetRasterBand(1)->GetMaskBand()->RasterIO(
                      GF_Write, 0, 0, recipe.columns, recipe.rows, mask.data(), recipe.columns,
                      recipe.rows, GDT_Float64, 0, 0, nullptr),
                  CE_None);
    }
}

void MakeAsciiGrid(const std::string& path, const RasterRecipe& recipe) {
    const std::array<double, 6> t =
        recipe.geoTransform.value_or(std::array<double, 6>{0, 1, 0, 0, 0, -1});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The transform holds the top edge and a negative row step, but the header wants the bottom
    // edge: with the recipe's default transform and 2 rows, 4600020 + 2 * -30 = 4599960. Cells are
    // taken as square, since only t[1] gives the size.
    std::fprintf(file, "ncols %d\nnrows %d\nxllcorner %.17g\nyllcorner %.17g\ncellsize %.17g\n",
                 recipe.columns, recipe.rows, t[0], t[3] + recipe.rows * t[5], t[1]);
    if (recipe.noData) std::fprintf(file, "NODATA_value %.17g\n", *recipe.noData);
    for (std::size_t i = 0; i < recipe.cells.size(); ++i) {
        std::fprintf(file, "%.17g%c", recipe.cells[i],
                     (i + 1) % static_cast<std::size_t>(recipe.columns) == 0 ? '\n' : ' ');
    }
    std::fclose(file);
}

// Returns with `opened` false when GDAL cannot open the file. The checks are EXPECT because ASSERT
// needs a function that returns void.
RasterRead ReadRaster(const std::string& path) {
    StartGdal();
    RasterRead read;
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    if (!dataset) return read;
    read.opened = true;
    read.driver = dataset->GetDriver()->GetDescription();
    read.columns = dataset->GetRasterXSize();
    read.rows = dataset->GetRasterYSize();
    read.bands = dataset->GetRasterCount();
    GDALRasterBand* band = dataset->GetRasterBand(1);
    read.type = band->GetRasterDataType();
    read.cells.resize(static_cast<std::size_t>(read.columns) * read.rows);
    EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, read.columns, read.rows, read.cells.data(),
                             read.columns, read.rows, GDT_Float32, 0, 0, nullptr),
              CE_None);
    for (int i = 1; i <= read.bands; ++i) {
        GDALRasterBand* each = dataset->GetRasterBand(i);
        std::vector<float>& cells = read.bandCells.emplace_back(read.cells.size());
        EXPECT_EQ(each->RasterIO(GF_Read, 0, 0, read.columns, read.rows, cells.data(), read.columns,
                                 read.rows, GDT_Float32, 0, 0, nullptr),
                  CE_None);
        read.descriptions.emplace_back(each->GetDescription());
    }
    int hasNoData = 0;
    // GDAL returns a number even for a band without a no-data value; the flag alone tells the two
    // apart.
    const double noData = band->GetNoDataValue(&hasNoData);
    if (hasNoData) read.noData = noData;
    std::array<double, 6> transform{};
    if (dataset->GetGeoTransform(transform.data()) == CE_None) read.geoTransform = transform;
    if (const OGRSpatialReference* system = dataset->GetSpatialRef()) {
        char* wkt = nullptr;
        system->exportToWkt(&wkt);
        read.systemWkt = wkt;
        CPLFree(wkt);
    }
    if (const char* c = dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE")) {
        read.compression = c;
    }
    if (const char* p = dataset->GetMetadataItem("PREDICTOR", "IMAGE_STRUCTURE")) {
        read.predictor = p;
    }
    band->GetBlockSize(&read.blockWidth, &read.blockHeight);
    return read;
}

// Compares what the texts mean, not their spelling. A text GDAL cannot parse gives false, even
// against itself.
bool SameSystem(const std::string& a, const std::string& b) {
    OGRSpatialReference first;
    OGRSpatialReference second;
    if (first.SetFromUserInput(a.c_str()) != OGRERR_NONE) return false;
    if (second.SetFromUserInput(b.c_str()) != OGRERR_NONE) return false;
    return first.IsSame(&second) != 0;
}

std::vector<double> Terrain(int columns, int rows, std::optional<double> noData) {
    std::vector<double> cells(static_cast<std::size_t>(columns) * rows);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The fixed seed gives the same cells on each call with the same arguments. The low 8 bits
        // of such a generator repeat within 256 steps, so the shift below drops them.
        state = state * 1664525U + 1013904223U;
        const std::uint32_t pick = state >> 8;
        // Multiples of 97 are taken before multiples of 89. A pick of 100 is neither and gives 200
        // + 100 / 4 = 225; a pick of 89 gives `noData` when there is one, else 222.25.
        if (pick % 97 == 0) {
            cells[i] = -9999.0;
        } else if (noData && pick % 89 == 0) {
            cells[i] = *noData;
        } else {
            // 200 to 5000 in steps of a quarter: every band, and beyond both.
            cells[i] = 200.0 + static_cast<double>(pick % 19200) / 4.0;
        }
    }
    return cells;
}

// Expects CR LF line ends and one cell per line. A grid from MakeAsciiGrid has bare LF line ends,
// so it would count as one header line and give no cells.
std::vector<float> AsciiCells(const std::string& text) {
    std::vector<float> cells;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        // Header lines begin with their keyword, cell lines with the sign position.
        if (!line.empty() && (line[0] == ' ' || line[0] == '-')) {
            cells.push_back(static_cast<float>(std::strtod(line.c_str(), nullptr)));
        }
    }
    return cells;
}

}  // namespace zorvale::test_support
