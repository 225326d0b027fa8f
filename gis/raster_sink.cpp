#include "gis/raster_sink.h"

#include <cpl_string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "calc/numbers/written_value.h"

namespace zorvale {
namespace fs = std::filesystem;
namespace {

// What a GeoTIFF gets unless the user says otherwise: GDAL's own tools' choices for a
// floating-point grid that is small on disk and quick to read.
const char* const kGeoTiffOptions[] = {"TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3",
                                       "BIGTIFF=IF_SAFER", "NUM_THREADS=ALL_CPUS"};

bool Has(GDALDriver& driver, const char* capability) {
    const char* value = driver.GetMetadataItem(capability);
    return value != nullptr && CPLTestBool(value);
}

// The options as GDAL takes them, the user's overriding the defaults of the same name.
CPLStringList CreationOptions(const std::string& driverName, const OutputFormat& format) {
    CPLStringList options;
    if (EQUAL(driverName.c_str(), "GTiff")) {
        for (const char* option : kGeoTiffOptions) options.AddString(option);
    }
    for (const std::string& option : format.creationOptions) {
        char* name = nullptr;
        const char* value = CPLParseNameValue(option.c_str(), &name);
        if (name != nullptr && value != nullptr) options.SetNameValue(name, value);
        CPLFree(name);
    }
    return options;
}

}  // namespace

std::unique_ptr<RasterCellSink> RasterCellSink::Create(const std::string& target,
                                                       const OutputFormat& format,
                                                       std::uint64_t columns, std::uint64_t rows,
                                                       const RasterPlace& place, float noData,
                                                       std::string& error) {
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
    sink->driver_ = driver;
    sink->viaCopy_ = !canCreate;
    sink->columns_ = static_cast<int>(columns);
    sink->rows_ = static_cast<int>(rows);
    sink->noData_ = noData;
    const char* longName = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
    sink->formatName_ = longName != nullptr ? longName : driverName;
    const CPLStringList options = CreationOptions(driverName, format);
    for (int i = 0; i < options.size(); ++i) sink->options_.emplace_back(options[i]);

    sink->output_ = OutputFile::Create(target, error);
    if (!sink->output_) return nullptr;
    const std::string temporary = sink->output_->temporaryPath().string();
    GDALDriver* maker = sink->viaCopy_ ? GetGDALDriverManager()->GetDriverByName("MEM") : driver;
    sink->dataset_.reset(maker->Create(sink->viaCopy_ ? "" : temporary.c_str(), sink->columns_,
                                       sink->rows_, 1, GDT_Float32,
                                       sink->viaCopy_ ? nullptr : options.List()));
    // A warning here is GDAL setting aside a creation option it does not know or take.
    if (!sink->dataset_ || !messages.warning().empty()) {
        error = target + ": cannot create the temperature grid: " +
                messages.Reason(messages.warning().empty() ? "GDAL gave no reason"
                                                           : messages.warning());
        return nullptr;
    }
    if (place.geoTransform) {
        std::array<double, 6> transform = *place.geoTransform;
        sink->dataset_->SetGeoTransform(transform.data());
    }
    if (place.system) sink->dataset_->SetSpatialRef(&*place.system);
    sink->band_ = sink->dataset_->GetRasterBand(1);
    sink->band_->SetNoDataValue(noData);
    if (messages.failed()) {
        error = target + ": cannot create the temperature grid: " + messages.Reason("");
        return nullptr;
    }
    int blockWidth = 0;
    int blockHeight = 0;
    sink->band_->GetBlockSize(&blockWidth, &blockHeight);
    sink->rowsPerBand_ = RowsPerBand(blockHeight, sink->columns_, sink->rows_);
    return sink;
}

RasterCellSink::~RasterCellSink() {
    dataset_.reset();
    std::error_code ec;
    for (const std::string& file : sidecars_) fs::remove(file, ec);
    // output_ removes the temporary grid itself unless it was committed.
}

bool RasterCellSink::Fail(const std::string& what, const GdalMessages& messages) {
    if (error_.empty())
        error_ = target_ + ": " + what + ": " + messages.Reason("GDAL gave no reason");
    return false;
}

bool RasterCellSink::WriteRows(const float* cells, int rowCount) {
    GdalMessages messages;
    if (band_->RasterIO(GF_Write, 0, row_, columns_, rowCount, const_cast<float*>(cells), columns_,
                        rowCount, GDT_Float32, 0, 0, nullptr) != CE_None) {
        return Fail("cannot write the temperature grid", messages);
    }
    row_ += rowCount;
    return true;
}

bool RasterCellSink::Write(float* temperatures, std::size_t count) {
    const bool noDataIsNaN = std::isnan(noData_);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = temperatures[i];
        const bool noData = t == noData_ || (noDataIsNaN && std::isnan(t));
        temperatures[i] = noData ? noData_ : TemperatureAsWritten(t);
    }
    const std::size_t columns = static_cast<std::size_t>(columns_);
    // Whole rows, as a raster's source gives them, go straight to GDAL; runs of any other
    // length are gathered into bands of rows first.
    if (filled_ == 0 && count % columns == 0) {
        return WriteRows(temperatures, static_cast<int>(count / columns));
    }
    bandCells_.resize(static_cast<std::size_t>(rowsPerBand_) * columns);
    while (count != 0) {
        const std::size_t take = std::min(bandCells_.size() - filled_, count);
        std::copy(temperatures, temperatures + take, bandCells_.data() + filled_);
        filled_ += take;
        temperatures += take;
        count -= take;
        if (filled_ == bandCells_.size()) {
            if (!WriteRows(bandCells_.data(), rowsPerBand_)) return false;
            filled_ = 0;
        }
    }
    return true;
}

bool RasterCellSink::Commit() {
    if (!error_.empty()) return false;
    if (filled_ != 0) {
        const std::size_t columns = static_cast<std::size_t>(columns_);
        if (filled_ % columns != 0) {
            error_ = target_ + ": the temperature grid ended inside a row";
            return false;
        }
        if (!WriteRows(bandCells_.data(), static_cast<int>(filled_ / columns))) return false;
    }
    GdalMessages messages;
    const std::string temporary = output_->temporaryPath().string();
    if (viaCopy_) {
        CPLStringList options;
        for (const std::string& option : options_) options.AddString(option.c_str());
        GDALDatasetUniquePtr copy(driver_->CreateCopy(temporary.c_str(), dataset_.get(), FALSE,
                                                      options.List(), nullptr, nullptr));
        dataset_.reset();
        if (!copy) return Fail("cannot write the temperature grid", messages);
        dataset_ = std::move(copy);
    }
    const CPLStringList files(dataset_->GetFileList());
    // Closing writes what is still cached and, for a GeoTIFF, waits for the compressing threads.
    dataset_.reset();
    for (int i = 0; i < files.size(); ++i) {
        if (fs::path(files[i]) != fs::path(temporary)) sidecars_.emplace_back(files[i]);
    }
    if (messages.failed()) return Fail("cannot write the temperature grid", messages);
    if (!output_->Commit()) {
        error_ = output_->error();
        return false;
    }
    return PutSidecarsInPlace(sidecars_);
}

// A driver that writes files beside the grid (a .prj, a header) names them after the temporary
// file; each is renamed after the target in the same way.
bool RasterCellSink::PutSidecarsInPlace(const std::vector<std::string>& files) {
    const std::string temporary = output_->temporaryPath().string();
    const std::string temporaryStem = fs::path(temporary).replace_extension().string();
    const std::string targetStem = fs::path(target_).replace_extension().string();
    for (const std::string& file : files) {
        std::string placed;
        if (file.rfind(temporary, 0) == 0) {
            placed = target_ + file.substr(temporary.size());
        } else if (file.rfind(temporaryStem, 0) == 0) {
            placed = targetStem + file.substr(temporaryStem.size());
        } else {
            continue;
        }
        std::error_code ec;
        fs::rename(file, placed, ec);
        if (ec) {
            error_ = placed + ": cannot replace the file: " + ec.message();
            return false;
        }
    }
    sidecars_.clear();
    return true;
}

}  // namespace zorvale
