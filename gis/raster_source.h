#pragma once

#include <gdal_priv.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/raster_cells.h"
#include "gis/gdal_cache.h"
#include "gis/raster_place.h"

namespace zorvale {

// Band 1 of a raster that GDAL reads, offered as elevations a band of rows at a time, in
// reading order (the northern row first). Progress is in rows. Only a band of rows is held at a
// time, however large the raster claims to be; every read is checked, so a cell that could not
// be read is never offered as a value.
//
// The elevations are what GDAL means by the band's cells: each raw value times the band's scale
// plus its offset, in double, and no-data where the raw value is the band's no-data value or the
// band's mask (an internal or .msk mask, an alpha band) marks the cell invalid. A band with a
// scale or an offset gives its no-data cells as -9999, so that no scaled elevation can be taken
// for the raw no-data value.
class RasterCellSource : public CellSource {
  public:
    // Opens the raster; null with one line naming the file and GDAL's reason in `error`. A
    // rotated raster, one whose cells have no size, one whose georeferencing GDAL finds corrupt
    // and one that claims more cells than its files can hold are refused here. When `cancel`
    // becomes true, a read in progress stops within a block, and Next() fails with
    // cancelled() true.
    static std::unique_ptr<RasterCellSource> Open(const std::string& path, std::string& error,
                                                  const std::atomic<bool>* cancel = nullptr);

    std::uint64_t columns() const override { return static_cast<std::uint64_t>(columns_); }
    std::uint64_t rows() const override { return static_cast<std::uint64_t>(rows_); }
    double noDataValue() const override { return noData_; }
    bool Next(std::vector<double>& elevations) override;
    const std::string& error() const override { return error_; }
    std::uint64_t done() const override { return static_cast<std::uint64_t>(row_); }
    std::uint64_t total() const override { return static_cast<std::uint64_t>(rows_); }

    const RasterPlace& place() const { return place_; }
    // The unit band 1 declares for its values (GDAL's unit type), often empty.
    std::string unitType() const { return band_->GetUnitType(); }
    const std::string& formatName() const { return formatName_; }
    int bandCount() const { return bandCount_; }

    // The flag that stops reading; null for none.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Whether the last Next() stopped because of the cancel flag.
    bool cancelled() const { return cancelled_; }
    // What GDAL warned of while opening and reading, one line each, for the user to see; the
    // reading went on.
    const std::vector<std::string>& warnings() const { return warnings_; }

  private:
    RasterCellSource() = default;
    bool CheckFinite(std::vector<double>& elevations);
    // The raw values of `count` rows as elevations: masked and no-data cells made noData_,
    // the others scaled.
    void ToElevations(std::vector<double>& elevations) const;
    bool Fail(const std::string& what);

    std::string path_;
    GdalCacheRequest cache_{kSmallGdalCache};
    GDALDatasetUniquePtr dataset_;
    GDALRasterBand* band_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
    int rowsPerBand_ = 1;  // read at a time
    int blockHeight_ = 1;
    int row_ = 0;
    int bandCount_ = 1;
    bool floating_ = false;
    double noData_ = -9999.0;  // of the elevations offered
    bool hasRawNoData_ = false;
    double rawNoData_ = 0.0;  // the band's own, of its raw values
    bool scaled_ = false;
    double scale_ = 1.0;
    double offset_ = 0.0;
    GDALRasterBand* mask_ = nullptr;  // null when the no-data value alone says which cells
    std::vector<GByte> maskCells_;    // of the rows being read: 0 for an invalid cell
    const std::atomic<bool>* cancel_ = nullptr;
    bool cancelled_ = false;
    RasterPlace place_;
    std::string formatName_;
    std::vector<std::string> warnings_;
    std::string error_;
};

}  // namespace zorvale
