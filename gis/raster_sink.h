#pragma once

#include <gdal_priv.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/raster_cells.h"
#include "calc/engine/raster_library.h"
#include "calc/grid/output_set.h"
#include "gis/gdal_cache.h"
#include "gis/gdal_messages.h"
#include "gis/raster_place.h"

namespace zorvale {

// Temperatures written as a one-band Float32 raster through a GDAL driver: a GeoTIFF (tiled,
// DEFLATE with the floating-point predictor, BigTIFF when needed, compressed on every core)
// unless another driver is asked for. Each cell holds the value its text in an ESRI ASCII grid
// reads back as; the band's no-data value is set. GDAL writes into a temporary file beside the
// target, which Commit() renames over it, together with any file the driver writes beside it.
// Made with band names, it holds one band per name, each described by its name (the months
// of one run, one band each); a GeoTIFF of several bands keeps each band's tiles together.
// A GeoTIFF carries the run's description as GDAL metadata items; other formats, which would
// hold them in a file of GDAL's own beside the grid, do not.
// Every write is checked: a block GDAL could not write, a full disk or a file-size limit ends
// the grid with one line, and the temporary file goes with the sink. An uncompressed grid
// that needs more room than its file system has free is refused before anything is written.
class RasterCellSink : public MonthsCellSink {
  public:
    static std::unique_ptr<RasterCellSink> Create(const std::string& target,
                                                  const OutputFormat& format, std::uint64_t columns,
                                                  std::uint64_t rows, const RasterPlace& place,
                                                  float noData, std::string& error,
                                                  const std::vector<std::string>& bandNames = {},
                                                  const std::atomic<bool>* cancel = nullptr,
                                                  const RasterDescription& description = {});
    ~RasterCellSink() override;

    // The cells of band `band` + 1, each band written in reading order independently of the others.
    bool Write(std::size_t band, float* temperatures, std::size_t count) override;
    bool Finish() override;
    std::unique_ptr<OutputSet> TakeFiles() override;
    bool Commit() override;
    const std::string& error() const override { return error_; }

    const std::string& formatName() const { return formatName_; }

    // The flag that stops writing within a block (Write and Commit then fail, cancelled()
    // true, and nothing replaces the target); null for none.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    bool cancelled() const { return cancelled_; }
    // What GDAL warned of while the grid was made and written, one line each, for the user to
    // see; the writing went on.
    const std::vector<std::string>& warnings() const { return warnings_; }
    std::vector<std::string> Warnings() const override { return warnings_; }

  private:
    RasterCellSink() = default;
    bool Fail(const std::string& what, const GdalMessages& messages);
    bool Stopped();
    bool CancelRequested() const { return cancel_ != nullptr && cancel_->load(); }
    // What is written of one band: its next row, and the cells gathered for its next rows.
    struct BandProgress {
        GDALRasterBand* band = nullptr;
        int row = 0;
        std::vector<float> cells;
        std::size_t filled = 0;
    };
    bool WriteRows(BandProgress& band, const float* cells, int rowCount);

    std::string target_;
    GdalCacheRequest cache_{kSmallGdalCache};
    std::string temporary_;               // where GDAL writes the grid
    std::unique_ptr<OutputSet> outputs_;  // the grid and the files GDAL writes beside it
    GDALDriver* driver_ = nullptr;
    bool viaCopy_ = false;  // the driver only copies a finished dataset, held in memory first
    GDALDatasetUniquePtr dataset_;
    std::vector<std::string> options_;
    int columns_ = 0;
    int rows_ = 0;
    int rowsPerWrite_ = 1;  // the rows gathered of each band and written at a time
    int blockWidth_ = 1;
    int blockHeight_ = 1;
    // Whether each band's rows of tiles are written as soon as they are complete: where GDAL
    // caches the blocks and every band's blocks stand on their own.
    bool writesFinishedTiles_ = false;
    float noData_ = 0.0F;
    std::vector<BandProgress> bands_;
    std::vector<std::string> sidecars_;  // written beside the temporary file, named otherwise
    std::string formatName_;
    const std::atomic<bool>* cancel_ = nullptr;
    bool cancelled_ = false;
    bool finished_ = false;
    std::vector<std::string> warnings_;
    std::string error_;
};

}  // namespace zorvale
