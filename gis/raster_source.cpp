#include "gis/raster_source.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gis/gdal_messages.h"
#include "gis/gdal_progress.h"

namespace zorvale {
namespace {

// No raster format packs cells tighter than this: DEFLATE keeps at most about a thousandth of
// a constant block, and the tightest of GDAL's codecs some thirty thousandth. A raster that
// claims more cells than its files hold at this rate is a broken or hostile header, not a grid.
constexpr double kTightestPacking = 100000.0;

// The bytes of the files GDAL reads the raster from; 0 when it names none it can measure (a
// raster in memory or behind a URL).
double FileBytes(GDALDataset& dataset) {
    double bytes = 0.0;
    char** files = dataset.GetFileList();
    for (char** file = files; file != nullptr && *file != nullptr; ++file) {
        VSIStatBufL status;
        if (VSIStatL(*file, &status) == 0 && VSI_ISREG(status.st_mode)) {
            bytes += static_cast<double>(status.st_size);
        }
    }
    CSLDestroy(files);
    return bytes;
}

std::string Figures(const std::array<double, 6>& t) {
    char text[200];
    std::snprintf(text, sizeof text, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", t[0], t[1], t[2],
                  t[3], t[4], t[5]);
    return text;
}

// What GDAL says of a raster when it cannot open it, or warns of while opening it, without the
// file's name, which the message gives once.
std::string WithoutPath(std::string reason, const std::string& path) {
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    return reason;
}

}  // namespace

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

int RowsPerRead(int blockHeight, int columns, int rows, int cellBytes) {
    const long long block = std::max(1, blockHeight);
    const long long rowOfBlocks = block * std::max(1, columns) * std::max(1, cellBytes);
    if (rowOfBlocks > kSmallGdalCache / 2) return RowsPerBand(blockHeight, columns, rows);
    constexpr long long kCellsPerRead = 128 * 1024;
    const long long wanted = std::max(1LL, kCellsPerRead / std::max(1, columns));
    return static_cast<int>(std::min({wanted, block, static_cast<long long>(rows)}));
}

std::unique_ptr<RasterCellSource> RasterCellSource::Open(const std::string& path,
                                                         std::string& error,
                                                         const std::atomic<bool>* cancel) {
    StartGdal();
    GdalMessages messages;
    std::unique_ptr<RasterCellSource> source(new RasterCellSource);
    source->path_ = path;
    source->cancel_ = cancel;
    source->dataset_.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR));
    const std::string cannot = path + ": cannot read the elevation grid: ";
    if (!source->dataset_) {
        error = cannot + WithoutPath(messages.Reason("not a raster that GDAL reads"), path);
        return nullptr;
    }
    GDALDataset& dataset = *source->dataset_;
    source->bandCount_ = dataset.GetRasterCount();
    if (source->bandCount_ < 1) {
        error = cannot + "it holds no raster band";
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
        bool placed = true;
        for (const double figure : transform) placed = placed && std::isfinite(figure);
        if (!placed || transform[1] == 0.0 || transform[5] == 0.0) {
            error = cannot + "its geotransform (" + Figures(transform) +
                    ") gives its cells no size or no place";
            return nullptr;
        }
        source->place_.geoTransform = transform;
    }
    if (const OGRSpatialReference* system = dataset.GetSpatialRef()) {
        source->place_.system = *system;
    }
    // GDAL reads on past georeferencing it finds corrupt, as if there were none: the grid would
    // lose its place on the globe without a word.
    for (const std::string& warning : messages.warnings()) {
        if (warning.find("apparently corrupt") != std::string::npos) {
            error = cannot + WithoutPath(warning, path);
            return nullptr;
        }
    }
    int hasNoData = 0;
    const double noData = source->band_->GetNoDataValue(&hasNoData);
    source->hasRawNoData_ = hasNoData != 0;
    source->rawNoData_ = noData;
    int hasScale = 0;
    int hasOffset = 0;
    source->scale_ = source->band_->GetScale(&hasScale);
    source->offset_ = source->band_->GetOffset(&hasOffset);
    if (!hasScale) source->scale_ = 1.0;
    if (!hasOffset) source->offset_ = 0.0;
    source->scaled_ = source->scale_ != 1.0 || source->offset_ != 0.0;
    // A scaled band's no-data cells are -9999, the default: the raw no-data value is no
    // elevation, and a scaled cell could equal it.
    if (hasNoData && !source->scaled_) source->noData_ = noData;
    // A mask of the no-data value alone says what the value does; any other mask has its own
    // say.
    const int maskFlags = source->band_->GetMaskFlags();
    if ((maskFlags & GMF_ALL_VALID) == 0 && maskFlags != GMF_NODATA) {
        source->mask_ = source->band_->GetMaskBand();
    }
    const GDALDataType type = source->band_->GetRasterDataType();
    source->floating_ = GDALDataTypeIsFloating(type) != 0;
    const double claimed = static_cast<double>(source->columns_) * source->rows_ *
                           std::max(1, GDALGetDataTypeSizeBytes(type));
    const double held = FileBytes(dataset);
    if (held > 0.0 && claimed > held * kTightestPacking) {
        error = cannot + "it claims " + std::to_string(source->columns_) + " columns and " +
                std::to_string(source->rows_) + " rows, more cells than its " +
                std::to_string(static_cast<unsigned long long>(held)) + " bytes can hold";
        return nullptr;
    }
    if (messages.failed()) {
        error = cannot + WithoutPath(messages.Reason(""), path);
        return nullptr;
    }
    source->warnings_ = messages.warnings();
    int blockWidth = 0;
    int blockHeight = 0;
    source->band_->GetBlockSize(&blockWidth, &blockHeight);
    source->blockHeight_ = std::max(1, blockHeight);
    source->rowsPerBand_ = RowsPerRead(blockHeight, source->columns_, source->rows_,
                                       std::max(1, GDALGetDataTypeSizeBytes(type)));
    return source;
}

bool RasterCellSource::Fail(const std::string& what) {
    error_ = path_ + ": " + what;
    return false;
}

bool RasterCellSource::Next(std::vector<double>& elevations) {
    elevations.clear();
    cancelled_ = false;
    if (row_ >= rows_ || !error_.empty()) return false;
    const auto stopped = [this] {
        cancelled_ = true;
        return Fail("interrupted");
    };
    if (cancel_ != nullptr && cancel_->load()) return stopped();
    const int count = std::min(rowsPerBand_, rows_ - row_);
    elevations.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(columns_));
    GdalMessages messages;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.pfnProgress = StopWhenCancelled;
    extra.pProgressData = const_cast<std::atomic<bool>*>(cancel_);
    CPLErr result = band_->RasterIO(GF_Read, 0, row_, columns_, count, elevations.data(), columns_,
                                    count, GDT_Float64, 0, 0, &extra);
    if (mask_ != nullptr && result == CE_None && !messages.failed()) {
        maskCells_.resize(elevations.size());
        result = mask_->RasterIO(GF_Read, 0, row_, columns_, count, maskCells_.data(), columns_,
                                 count, GDT_Byte, 0, 0, &extra);
    }
    AddWarnings(warnings_, messages.warnings());
    if (cancel_ != nullptr && cancel_->load()) {
        elevations.clear();
        return stopped();
    }
    if (result != CE_None || messages.failed()) {
        elevations.clear();
        // GDAL reads a row of blocks whole: the rows lacking are those to its end.
        const int lacking =
            std::max(row_ + count, std::min(rows_, (row_ / blockHeight_ + 1) * blockHeight_));
        return Fail(
            "cannot read the cells of rows " + std::to_string(row_ + 1) + " to " +
            std::to_string(lacking) + ": " +
            (messages.outOfMemory()
                 ? std::string("not enough memory")
                 : WithoutPath(messages.Reason("the file holds no readable cells there"), path_)));
    }
    // A row of blocks read to its end is not read again: it leaves GDAL's cache now, not when
    // the cache is full, which would have the tiles of a grid being written put out before
    // they are complete.
    if ((row_ + count) % blockHeight_ == 0 || row_ + count == rows_) {
        band_->FlushCache(false);
        if (mask_ != nullptr) mask_->FlushCache(false);
    }
    if (mask_ != nullptr || scaled_) ToElevations(elevations);
    // A scale can take a finite raw value beyond the doubles.
    if ((floating_ || scaled_) && !CheckFinite(elevations)) return false;
    row_ += count;
    return true;
}

void RasterCellSource::ToElevations(std::vector<double>& elevations) const {
    // Copies the loop can keep in registers, and a choice without branches, which the compiler
    // can make for several cells at once.
    const bool hasNoData = hasRawNoData_;
    const double rawNoData = rawNoData_;
    const bool noDataIsNaN = std::isnan(rawNoData);
    const double noData = noData_;
    const bool scaled = scaled_;
    const double scale = scale_;
    const double offset = offset_;
    const GByte* const mask = mask_ != nullptr ? maskCells_.data() : nullptr;
    double* const cells = elevations.data();
    const std::size_t count = elevations.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double raw = cells[i];
        // The raw value is compared before any scaling, as GDAL compares it.
        const bool none = hasNoData && (raw == rawNoData || (noDataIsNaN && raw != raw));
        const bool masked = mask != nullptr && mask[i] == 0;
        // Unscaled, a raw -0 stays -0.
        const double elevation = scaled ? raw * scale + offset : raw;
        cells[i] = none || masked ? noData : elevation;
    }
}

bool RasterCellSource::CheckFinite(std::vector<double>& elevations) {
    const std::size_t i = FirstNonElevation(elevations.data(), elevations.size(), noData_);
    if (i == elevations.size()) return true;
    const std::size_t row = static_cast<std::size_t>(row_) + i / columns_ + 1;
    const std::size_t column = i % columns_ + 1;
    error_ = path_ + ": row " + std::to_string(row) + ", column " + std::to_string(column) + ": " +
             NonElevationReason(elevations[i]);
    elevations.clear();
    return false;
}

}  // namespace zorvale
