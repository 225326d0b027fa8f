#pragma once

#include <gdal_priv.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/raster_cells.h"
#include "calc/engine/raster_library.h"
#include "calc/grid/output_set.h"
#include "gis/raster_place.h"

namespace zorvale {

// How the outcome of a run names the format.
inline constexpr const char* kNetCdfFormat = "NetCDF";

// Temperatures written as one NetCDF-4 file by the CF conventions, through GDAL's
// multidimensional API: a Float32 variable `temperature` (time, y, x), standard_name
// air_temperature, in degC or degF, a step of the time axis per month (its middle in a common
// year with the month as its bounds, or with the years of the normals as CF climatology
// bounds), the cells' centres as x and y (lon and lat on a geographic grid) with the coordinate
// system as the variable's grid_mapping, and the run's description as attributes. DEFLATE
// compressed, chunked a month at a time. Each cell holds the value its text in an ESRI ASCII
// grid reads back as, as a GeoTIFF's does. Written into a temporary file beside the target,
// which Commit() renames over it.
class NetCdfCellSink : public MonthsCellSink {
  public:
    static std::unique_ptr<NetCdfCellSink> Create(
        const std::string& target, const OutputFormat& format, std::uint64_t columns,
        std::uint64_t rows, const RasterPlace& place, float noData,
        const RasterDescription& description, const std::atomic<bool>* cancel, std::string& error);
    ~NetCdfCellSink() override;

    // The cells of month `month` (a step of the time axis), in reading order.
    bool Write(std::size_t month, float* temperatures, std::size_t count) override;
    bool Finish() override;
    std::unique_ptr<OutputSet> TakeFiles() override;
    bool Commit() override;
    const std::string& error() const override { return error_; }
    std::vector<std::string> Warnings() const override { return warnings_; }

  private:
    NetCdfCellSink() = default;
    // The next rows of one month, gathered until they fill a row of chunks.
    struct MonthProgress {
        std::uint64_t row = 0;
        std::vector<float> cells;
        std::size_t filled = 0;
    };
    bool WriteRows(std::size_t month, MonthProgress& progress, std::size_t rowCount);
    bool Fail(const std::string& reason);
    bool Stopped();
    bool CancelRequested() const { return cancel_ != nullptr && cancel_->load(); }

    std::string target_;
    std::unique_ptr<OutputSet> outputs_;  // the file, put in place with the run's others
    GDALDatasetUniquePtr dataset_;
    std::shared_ptr<GDALMDArray> temperatures_;  // released before the dataset closes the file
    std::uint64_t columns_ = 0;
    std::uint64_t rows_ = 0;
    std::size_t rowsPerWrite_ = 1;  // the chunks' rows: each write fills whole chunks
    float noData_ = 0.0F;
    std::vector<MonthProgress> months_;
    const std::atomic<bool>* cancel_ = nullptr;
    bool finished_ = false;
    bool writeFailed_ = false;  // HDF5 failed to write: the file cannot be closed
    std::vector<std::string> warnings_;
    std::string error_;
};

// Whether a NetCDF file whose write failed was left open in this process. HDF5 would close it
// at the process's exit, after the netCDF library is gone, and crash there: a program that
// sees it ends without the exit handlers, its own files closed and its streams flushed.
bool NetCdfFileLeftOpen();

// Why --co `options` cannot be taken for a NetCDF file, as one line naming `target`; empty
// when they can: the options of GDAL's netCDF variables (COMPRESS, ZLEVEL, BLOCKSIZE), not
// those of its classic rasters.
std::string NetCdfOptionsRefusal(const std::string& target,
                                 const std::vector<std::string>& options);

}  // namespace zorvale
