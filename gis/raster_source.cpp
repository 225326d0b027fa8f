/*
 * Reads band 1 of a GDAL raster as doubles, a run of whole rows at a time. Open collects
 * everything that stays fixed (size, place, no-data value, rows per read) and refuses what cannot
 * be read as east-west rows; Next then advances row_ through the grid, passing floating-point
 * cells through CheckFinite. The first error is kept in error_ and ends the reading for good.
 */
#include "gis/raster_source.h"

#include <cmath>

#include "gis/gdal_messages.h"

namespace zorvale {

// Whole blocks are kept together so that no block is split between two reads. With 256-row blocks
// and 1000 columns, wanted is 1048576 / 1000 = 1048, which holds 4 blocks, so the band is 1024
// rows; a grid of 700 rows gets 700. A block taller than wanted is taken as it is. The inner max
// prevents division by zero, and the outer one gives very wide grids one row at least.
int RowsPerBand(int blockHeight, int columns, int rows) {
    constexpr long long kCellsPerBand = 1024 * 1024;
    const long long wanted = std::max(1LL, kCellsPerBand / std::max(1, columns));
    const long long block = std::max(1, blockHeight);
    const long long band = block >= wanted ? block : block * (wanted / block);
    return static_cast<int>(std::min<long long>(band, rows));
}

std::unique_ptr<RasterCellSource> RasterCellSource::Open(const std::string& path,
                                                         std::string& error) {
    StartGdal();
    GdalMessages messages;
    std::unique_ptr<RasterCellSource> source(new RasterCellSource);
    source->path_ = path;
    source->dataset_.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR));
    if (!source->dataset_) {
        std::string reason = messages.Reason("not a raster that GDAL reads");
        // GDAL often names the file itself; the message names it once.
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
        error = path + ": cannot read the elevation grid: " + reason;
        return nullptr;
    }
    GDALDataset& dataset = *source->dataset_;
    source->bandCount_ = dataset.GetRasterCount();
    if (source->bandCount_ < 1) {
        error = path + ": cannot read the elevation grid: it holds no raster band";
        return nullptr;
    }
    source->band_ = dataset.GetRasterBand(1);
    source->columns_ = dataset.GetRasterXSize();
    source->rows_ = dataset.GetRasterYSize();
    if (GDALDriver* driver = dataset.GetDriver()) {
        const char* longName = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
        source->formatName_ = longName != nullptr ? longName : driver->GetDescription();
    }
    std::array<double, 6> transform{};
    if (dataset.GetGeoTransform(transform.data()) == CE_None) {
        if (transform[2] != 0.0 || transform[4] != 0.0) {
            error = path +
                    ": the grid is rotated (its geotransform has rotation terms); only grids "
                    "whose rows run east-west can be read";
            return nullptr;
        }
        source->place_.geoTransform = transform;
    }
    // The spatial reference belongs to the dataset, so a copy is kept for use beyond the dataset's
    // life.
    if (const OGRSpatialReference* system = dataset.GetSpatialRef()) {
        source->place_.system = *system;
    }
    int hasNoData = 0;
    const double noData = source->band_->GetNoDataValue(&hasNoData);
    // A band that declares no value keeps the member's default of -9999.
    if (hasNoData) source->noData_ = noData;
    source->floating_ = GDALDataTypeIsFloating(source->band_->GetRasterDataType()) != 0;
    int blockWidth = 0;
    int blockHeight = 0;
    source->band_->GetBlockSize(&blockWidth, &blockHeight);
    source->rowsPerBand_ = RowsPerBand(blockHeight, source->columns_, source->rows_);
    return source;
}

bool RasterCellSource::Next(std::vector<double>& elevations) {
    elevations.clear();
    // False means either the end of the grid or a failure; the caller tells them apart by whether
    // error() is empty.
    if (row_ >= rows_ || !error_.empty()) return false;
    const int count = std::min(rowsPerBand_, rows_ - row_);
    // Both factors are widened before multiplying, since the cell count may not fit an int.
    elevations.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(columns_));
    GdalMessages messages;
    if (band_->RasterIO(GF_Read, 0, row_, columns_, count, elevations.data(), columns_, count,
                        GDT_Float64, 0, 0, nullptr) != CE_None) {
        error_ = path_ + ": cannot read the cells of rows " + std::to_string(row_ + 1) + " to " +
                 std::to_string(row_ + count) + ": " + messages.Reason("GDAL gave no reason");
        elevations.clear();
        return false;
    }
    // Must run before row_ advances, because CheckFinite counts its row numbers from the first row
    // of this read. Integer bands skip it, as they cannot hold NaN or infinity.
    if (floating_ && !CheckFinite(elevations)) return false;
    row_ += count;
    return true;
}

bool RasterCellSource::CheckFinite(std::vector<double>& elevations) {
    const bool noDataIsNaN = std::isnan(noData_);
    for (std::size_t i = 0; i < elevations.size(); ++i) {
        const double elevation = elevations[i];
        if (std::isfinite(elevation) || (noDataIsNaN && std::isnan(elevation))) continue;
        // Rows and columns are reported from 1. With row_ = 1024, 1000 columns and i = 2500, the
        // cell is in row 1024 + 2 + 1 = 1027, column 501.
        const std::size_t row = static_cast<std::size_t>(row_) + i / columns_ + 1;
        const std::size_t column = i % columns_ + 1;
        error_ = path_ + ": row " + std::to_string(row) + ", column " + std::to_string(column) +
                 ": " +
                 (std::isnan(elevation)
                      ? "NaN is not an elevation, and the band's no-data value is not NaN"
                      : "an infinite value is not an elevation");
        elevations.clear();
        return false;
    }
    return true;
}

}  // namespace zorvale
