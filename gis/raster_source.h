#pragma once

#include <gdal_priv.h>

#include <memory>
#include <string>
#include <vector>

#include "calc/engine/value_pass.h"
#include "gis/raster_place.h"

namespace zorvale {

// Band 1 of a raster that GDAL reads, offered as elevations a band of rows at a time, in
// reading order (the northern row first). Progress is in rows.
class RasterCellSource : public CellSource {
  public:
    // Opens the raster; null with one line naming the file and GDAL's reason in `error`. A
    // rotated raster is refused here.
    static std::unique_ptr<RasterCellSource> Open(const std::string& path, std::string& error);

    std::uint64_t columns() const override { return static_cast<std::uint64_t>(columns_); }
    std::uint64_t rows() const override { return static_cast<std::uint64_t>(rows_); }
    double noDataValue() const override { return noData_; }
    bool Next(std::vector<double>& elevations) override;
    const std::string& error() const override { return error_; }
    std::uint64_t done() const override { return static_cast<std::uint64_t>(row_); }
    std::uint64_t total() const override { return static_cast<std::uint64_t>(rows_); }

    const RasterPlace& place() const { return place_; }
    const std::string& formatName() const { return formatName_; }
    int bandCount() const { return bandCount_; }

  private:
    bool CheckFinite(std::vector<double>& elevations);

    std::string path_;
    GDALDatasetUniquePtr dataset_;
    GDALRasterBand* band_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
    int rowsPerBand_ = 1;
    int row_ = 0;
    int bandCount_ = 1;
    bool floating_ = false;
    double noData_ = -9999.0;
    RasterPlace place_;
    std::string formatName_;
    std::string error_;
};

}  // namespace zorvale
