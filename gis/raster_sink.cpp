#include "gis/raster_sink.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "calc/numbers/written_value.h"
#include "gis/gdal_progress.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// What a GeoTIFF gets unless the user says otherwise: GDAL's own tools' choices for a
// floating-point grid that is small on disk and quick to read.
const char* const kGeoTiffOptions[] = {"TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3",
                                       "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"};

// A GeoTIFF of several bands, tiled, unless the user gives BLOCKYSIZE.
const char* const kStackTileRows = "64";

bool Has(GDALDriver& driver, const char* capability) {
    const char* value = driver.GetMetadataItem(capability);
    return value != nullptr && CPLTestBool(value);
}

// The options as GDAL takes them, the user's overriding the defaults of the same name.
CPLStringList CreationOptions(const std::string& driverName, const OutputFormat& format,
                              int bandCount) {
    CPLStringList options;
    if (EQUAL(driverName.c_str(), "GTiff")) {
        for (const char* option : kGeoTiffOptions) options.AddString(option);
        // A band is read, compressed and decompressed on its own, not with every other month.
        if (bandCount > 1) options.AddString("INTERLEAVE=BAND");
    }
    for (const std::string& option : format.creationOptions) {
        char* name = nullptr;
        const char* value = CPLParseNameValue(option.c_str(), &name);
        if (name != nullptr && value != nullptr) options.SetNameValue(name, value);
        CPLFree(name);
    }
    // The tiles of every band fill side by side, a row of tiles of each at once: short tiles
    // keep that to 24 MiB for twelve bands 8000 cells wide; shorter ones would make GDAL's writing
    // of each tile the slowest part of the run.
    if (EQUAL(driverName.c_str(), "GTiff") && bandCount > 1 &&
        CPLTestBool(options.FetchNameValueDef("TILED", "NO")) &&
        options.FetchNameValue("BLOCKYSIZE") == nullptr) {
        options.SetNameValue("BLOCKYSIZE", kStackTileRows);
    }
    // Where GDAL's threads could not be started, a driver that asks for them would wait for
    // them forever.
    if (!GdalThreadsAvailable() && options.FetchNameValue("NUM_THREADS") != nullptr) {
        options.SetNameValue("NUM_THREADS", "1");
    }
    return options;
}

// Whether the format keeps metadata items inside the grid's own file (a GeoTIFF's
// GDAL_METADATA tag) rather than in an .aux.xml of GDAL's beside it.
bool HoldsMetadata(const std::string& driverName) {
    return EQUAL(driverName.c_str(), "GTiff") || EQUAL(driverName.c_str(), "COG");
}

void SetItems(GDALMajorObject& object, const std::vector<MetadataItem>& items) {
    for (const auto& [name, value] : items) object.SetMetadataItem(name.c_str(), value.c_str());
}

// Whether the driver writes every cell as it is, so that the grid takes its full size on disk.
bool Uncompressed(const std::string& driverName, const CPLStringList& options) {
    if (EQUAL(driverName.c_str(), "GTiff")) {
        const char* compression = options.FetchNameValue("COMPRESS");
        return compression == nullptr || EQUAL(compression, "NONE");
    }
    return EQUAL(driverName.c_str(), "ENVI") || EQUAL(driverName.c_str(), "EHdr");
}

// Room that an uncompressed grid needs beyond its cells: headers, tags, tile offsets.
constexpr double kRoomBeyondTheCells = 1024.0 * 1024.0;

// Why the system refused a write, when it was for want of room: the words the ESRI ASCII road
// gives the same failure. Empty for any other cause.
std::string LackOfRoom(const GdalMessages& messages, const std::string& temporary) {
    const int error = messages.systemError();
    if (error == ENOSPC || error == EFBIG
#ifdef EDQUOT
        || error == EDQUOT
#endif
    ) {
        return std::strerror(error);
    }
    const std::string folder = CPLGetDirname(temporary.c_str());
    if (VSIGetDiskFreeSpace(folder.c_str()) == 0) return std::strerror(ENOSPC);
    return {};
}

}  // namespace

std::unique_ptr<RasterCellSink> RasterCellSink::Create(
    const std::string& target, const OutputFormat& format, std::uint64_t columns,
    std::uint64_t rows, const RasterPlace& place, float noData, std::string& error,
    const std::vector<std::string>& bandNames, const std::atomic<bool>* cancel,
    const RasterDescription& description) {
    StartGdal();
    GdalMessages messages;
    const std::string driverName = format.driver.empty() ? "GTiff" : format.driver;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    if (driver == nullptr || !Has(*driver, GDAL_DCAP_RASTER)) {
        error = target + ": GDAL has no raster format named '" + driverName + "'";
        return nullptr;
    }
    const bool canCreate = Has(*driver, GDAL_DCAP_CREATE);
    if (!canCreate && !Has(*driver, GDAL_DCAP_CREATECOPY)) {
        error = target + ": GDAL's " + driverName + " format can be read but not written";
        return nullptr;
    }
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (columns > kLargest || rows > kLargest) {
        error = target + ": a raster holds at most 2147483647 rows and columns";
        return nullptr;
    }
    std::unique_ptr<RasterCellSink> sink(new RasterCellSink);
    sink->target_ = target;
    sink->cancel_ = cancel;
    sink->driver_ = driver;
    sink->viaCopy_ = !canCreate;
    sink->columns_ = static_cast<int>(columns);
    sink->rows_ = static_cast<int>(rows);
    sink->noData_ = noData;
    const char* longName = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
    sink->formatName_ = longName != nullptr ? longName : driverName;
    const int bandCount = bandNames.empty() ? 1 : static_cast<int>(bandNames.size());
    const CPLStringList options = CreationOptions(driverName, format, bandCount);
    for (int i = 0; i < options.size(); ++i) sink->options_.emplace_back(options[i]);

    // GDAL writes by name: a named temporary file, put in place with the files GDAL writes
    // beside it.
    std::unique_ptr<OutputFile> grid = OutputFile::CreateNamed(target, error);
    if (!grid) return nullptr;
    const std::string temporary = grid->temporaryPath().string();
    sink->temporary_ = temporary;
    sink->outputs_ = OutputSet::Create({}, error);
    sink->outputs_->AddGrid(std::move(grid));
    if (Uncompressed(driverName, options)) {
        const double needed =
            static_cast<double>(columns) * static_cast<double>(rows) * bandCount * sizeof(float) +
            kRoomBeyondTheCells;
        const GIntBig free = VSIGetDiskFreeSpace(CPLGetDirname(temporary.c_str()));
        if (free >= 0 && needed > static_cast<double>(free)) {
            error = target + ": the temperature grid needs " +
                    std::to_string(static_cast<unsigned long long>(needed)) +
                    " bytes uncompressed, and its file system has " + std::to_string(free) +
                    " bytes free";
            return nullptr;
        }
    }
    GDALDriver* maker = sink->viaCopy_ ? GetGDALDriverManager()->GetDriverByName("MEM") : driver;
    sink->dataset_.reset(maker->Create(sink->viaCopy_ ? "" : temporary.c_str(), sink->columns_,
                                       sink->rows_, bandCount, GDT_Float32,
                                       sink->viaCopy_ ? nullptr : options.List()));
    // A warning here is GDAL setting aside a creation option it does not know or take.
    if (!sink->dataset_ || !messages.warning().empty()) {
        error = target + ": cannot create the temperature grid: " +
                messages.Reason(messages.warning().empty() ? "GDAL gave no reason"
                                                           : messages.warning());
        return nullptr;
    }
    bool placed = true;
    if (place.geoTransform) {
        std::array<double, 6> transform = *place.geoTransform;
        placed = sink->dataset_->SetGeoTransform(transform.data()) == CE_None;
    }
    if (place.system) placed = placed && sink->dataset_->SetSpatialRef(&*place.system) == CE_None;
    sink->bands_.resize(static_cast<std::size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        GDALRasterBand* band = sink->dataset_->GetRasterBand(i + 1);
        placed = placed && band->SetNoDataValue(noData) == CE_None;
        if (!bandNames.empty())
            band->SetDescription(bandNames[static_cast<std::size_t>(i)].c_str());
        sink->bands_[static_cast<std::size_t>(i)].band = band;
    }
    // Before the first flush, so that the file's directory is written once, with them.
    if (HoldsMetadata(driverName)) {
        SetItems(*sink->dataset_, description.items);
        const std::size_t described =
            std::min(description.bandItems.size(), static_cast<std::size_t>(bandCount));
        for (std::size_t i = 0; i < described; ++i) {
            SetItems(*sink->bands_[i].band, description.bandItems[i]);
        }
        if (!description.unitType.empty()) {
            for (const auto& band : sink->bands_) {
                placed = placed && band.band->SetUnitType(description.unitType.c_str()) == CE_None;
            }
        }
    }
    if (!placed || messages.failed()) {
        error = target + ": cannot create the temperature grid: " +
                messages.Reason("GDAL did not take its georeferencing or no-data value");
        return nullptr;
    }
    // The georeferencing is written now, while memory is plentiful: GDAL writes it with the
    // first block otherwise, and its GeoTIFF library does not survive running out of memory
    // there.
    sink->dataset_->FlushCache(false);
    if (messages.failed()) {
        error = target + ": cannot create the temperature grid: " + messages.Reason("");
        return nullptr;
    }
    sink->warnings_ = messages.warnings();
    GDALRasterBand& first = *sink->bands_.front().band;
    first.GetBlockSize(&sink->blockWidth_, &sink->blockHeight_);
    sink->blockWidth_ = std::max(1, sink->blockWidth_);
    sink->blockHeight_ = std::max(1, sink->blockHeight_);
    const char* interleave = sink->dataset_->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE");
    sink->writesFinishedTiles_ =
        !sink->viaCopy_ && (bandCount == 1 || (interleave != nullptr && EQUAL(interleave, "BAND")));
    const GIntBig tilesPerRow = (sink->columns_ + sink->blockWidth_ - 1) / sink->blockWidth_;
    const GIntBig rowOfTiles =
        tilesPerRow * sink->blockWidth_ * sink->blockHeight_ * static_cast<GIntBig>(sizeof(float));
    if (sink->writesFinishedTiles_) {
        // A band's row of tiles at a time, written whole and put out at once: the cache holds
        // it beside the elevations being read.
        sink->rowsPerWrite_ = std::min(sink->blockHeight_, sink->rows_);
        sink->cache_.Raise(2 * rowOfTiles + kSmallGdalCache);
    } else {
        sink->rowsPerWrite_ = RowsPerBand(sink->blockHeight_, sink->columns_, sink->rows_);
        if (bandCount > 1) {
            // Tiles that hold every band are put out when GDAL's cache is full: it holds a row
            // of tiles of every band, with room for as much again on its way to the
            // compressing threads, or GDAL evicts blocks it is still filling, and the run
            // crawls.
            sink->cache_.Raise(2 * bandCount * rowOfTiles);
        }
    }
    return sink;
}

RasterCellSink::~RasterCellSink() {
    dataset_.reset();
    std::error_code ec;
    for (const std::string& file : sidecars_) fs::remove(file, ec);
    // outputs_ removes the temporary grid and its side files unless they were committed.
}

bool RasterCellSink::Fail(const std::string& what, const GdalMessages& messages) {
    AddWarnings(warnings_, messages.warnings());
    if (CancelRequested()) return Stopped();
    if (!error_.empty()) return false;
    const std::string room = !temporary_.empty() ? LackOfRoom(messages, temporary_) : std::string();
    if (!room.empty()) {
        error_ = target_ + ": cannot write: " + room;
    } else if (messages.outOfMemory()) {
        error_ = target_ + ": not enough memory; the temperature grid was not written";
    } else {
        error_ = target_ + ": " + what + ": " + messages.Reason("GDAL gave no reason");
    }
    return false;
}

bool RasterCellSink::Stopped() {
    cancelled_ = true;
    if (error_.empty()) error_ = target_ + ": interrupted";
    return false;
}

bool RasterCellSink::WriteRows(BandProgress& band, const float* cells, int rowCount) {
    if (CancelRequested()) return Stopped();
    GdalMessages messages;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.pfnProgress = StopWhenCancelled;
    extra.pProgressData = const_cast<std::atomic<bool>*>(cancel_);
    if (band.band->RasterIO(GF_Write, 0, band.row, columns_, rowCount, const_cast<float*>(cells),
                            columns_, rowCount, GDT_Float32, 0, 0, &extra) != CE_None ||
        messages.failed() || CancelRequested()) {
        return Fail("cannot write the temperature grid", messages);
    }
    const int fromTileRow = band.row / blockHeight_;
    band.row += rowCount;
    if (writesFinishedTiles_) {
        // The rows of tiles these rows completed go to the file (to the compressing threads)
        // and leave the cache now, rather than when the cache is full.
        const int toTileRow =
            band.row == rows_ ? (rows_ + blockHeight_ - 1) / blockHeight_ : band.row / blockHeight_;
        const int tilesPerRow = (columns_ + blockWidth_ - 1) / blockWidth_;
        for (int tileRow = fromTileRow; tileRow < toTileRow; ++tileRow) {
            // A band that GDAL writes past its cache has none to flush, which GDAL reports
            // as a failure without a message; a tile that could not be written has one.
            for (int tile = 0; tile < tilesPerRow; ++tile) band.band->FlushBlock(tile, tileRow);
        }
        if (messages.failed()) return Fail("cannot write the temperature grid", messages);
    }
    AddWarnings(warnings_, messages.warnings());
    return true;
}

bool RasterCellSink::Write(std::size_t bandIndex, float* temperatures, std::size_t count) {
    if (!error_.empty()) return false;
    if (CancelRequested()) return Stopped();
    BandProgress& band = bands_.at(bandIndex);
    const bool noDataIsNaN = std::isnan(noData_);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = temperatures[i];
        const bool noData = t == noData_ || (noDataIsNaN && std::isnan(t));
        temperatures[i] = noData ? noData_ : TemperatureAsWritten(t);
    }
    // The cells are gathered into whole rows of tiles, which go to GDAL whole and leave its
    // cache at once: it never holds a tile that is still being filled.
    band.cells.resize(static_cast<std::size_t>(rowsPerWrite_) * static_cast<std::size_t>(columns_));
    while (count != 0) {
        const std::size_t take = std::min(band.cells.size() - band.filled, count);
        std::copy(temperatures, temperatures + take, band.cells.data() + band.filled);
        band.filled += take;
        temperatures += take;
        count -= take;
        if (band.filled == band.cells.size()) {
            if (!WriteRows(band, band.cells.data(), rowsPerWrite_)) return false;
            band.filled = 0;
        }
    }
    return true;
}

bool RasterCellSink::Finish() {
    if (!error_.empty()) return false;
    if (finished_) return true;
    const std::size_t columns = static_cast<std::size_t>(columns_);
    for (BandProgress& band : bands_) {
        if (band.filled == 0) continue;
        if (band.filled % columns != 0) {
            error_ = target_ + ": the temperature grid ended inside a row";
            return false;
        }
        if (!WriteRows(band, band.cells.data(), static_cast<int>(band.filled / columns))) {
            return false;
        }
        band.filled = 0;
    }
    if (CancelRequested()) return Stopped();
    GdalMessages messages;
    const std::string& temporary = temporary_;
    if (viaCopy_) {
        CPLStringList options;
        for (const std::string& option : options_) options.AddString(option.c_str());
        GDALDatasetUniquePtr copy(driver_->CreateCopy(temporary.c_str(), dataset_.get(), FALSE,
                                                      options.List(), StopWhenCancelled,
                                                      const_cast<std::atomic<bool>*>(cancel_)));
        dataset_.reset();
        if (!copy || messages.failed()) {
            if (copy) {
                const CPLStringList written(copy->GetFileList());
                for (int i = 0; i < written.size(); ++i) sidecars_.emplace_back(written[i]);
            }
            copy.reset();
            return Fail("cannot write the temperature grid", messages);
        }
        dataset_ = std::move(copy);
    }
    // What is still cached is written, and a GeoTIFF's compressing threads are waited for,
    // before closing, so that a failure there is one the checks below see.
    bool flushed = true;
    for (int i = 1; i <= dataset_->GetRasterCount(); ++i) {
        flushed = dataset_->GetRasterBand(i)->FlushCache(false) == CE_None && flushed;
    }
    dataset_->FlushCache(false);
    const CPLStringList files(dataset_->GetFileList());
    dataset_.reset();
    // A driver that writes files beside the grid (a .prj, a header) names them after the
    // temporary file; each goes in place after the target in the same way, with the grid.
    for (int i = 0; i < files.size(); ++i) {
        if (fs::path(files[i]) == fs::path(temporary)) continue;
        const std::string placed = SideFileTarget(temporary, target_, files[i]);
        if (placed.empty()) {
            sidecars_.emplace_back(files[i]);
        } else {
            outputs_->AddWritten(files[i], placed);
        }
    }
    if (!flushed || messages.failed() || CancelRequested()) {
        return Fail("cannot write the temperature grid", messages);
    }
    AddWarnings(warnings_, messages.warnings());
    finished_ = true;
    return true;
}

std::unique_ptr<OutputSet> RasterCellSink::TakeFiles() {
    return std::move(outputs_);
}

bool RasterCellSink::Commit() {
    if (!Finish()) return false;
    if (!outputs_) {
        error_ = target_ + ": the temperature grid's files were handed on";
        return false;
    }
    if (!outputs_->Commit()) {
        error_ = outputs_->error();
        return false;
    }
    return true;
}

}  // namespace zorvale
