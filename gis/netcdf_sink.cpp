#include "gis/netcdf_sink.h"

#include <cpl_string.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "calc/grid/ascii_case.h"
#include "calc/numbers/written_value.h"
#include "gis/gdal_messages.h"

namespace zorvale {
namespace {

// A chunk is one month's 64 rows of 256 columns (64 KiB): a month is read without the others,
// and a row of chunks of every month is what the sink holds before writing it.
constexpr std::uint64_t kChunkRows = 64;
constexpr std::uint64_t kChunkColumns = 256;

// The year of the time axis when the years of the normals are not known: a common year, so
// that every month has its usual length.
constexpr int kNominalYear = 2001;

// The creation options a NetCDF file takes, with what the sink gives unless the user says
// otherwise (BLOCKSIZE is made from the grid's size).
constexpr const char* kOptionNames[] = {"COMPRESS", "ZLEVEL", "BLOCKSIZE"};

// A chunk's months, rows and columns, from "T,Y,X"; none unless three whole numbers above 0.
std::optional<std::array<std::uint64_t, 3>> ChunkOf(std::string_view text) {
    std::array<std::uint64_t, 3> sizes{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto [next, ec] = std::from_chars(at, end, sizes[i]);
        if (ec != std::errc() || sizes[i] == 0) return std::nullopt;
        at = next;
        if (i + 1 < sizes.size()) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return sizes;
}

// Days from the first of January of `origin` to the first day of `month` of `year`.
double DaysTo(int origin, int year, int month) {
    using namespace std::chrono;
    const sys_days from{std::chrono::year{origin} / January / 1};
    // The month after December is January of the next year.
    const auto first =
        std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / 1;
    return static_cast<double>((sys_days{first} - from).count());
}

bool SetText(GDALIHasAttribute& object, const std::string& name, const std::string& value) {
    const auto attribute = object.CreateAttribute(name, {}, GDALExtendedDataType::CreateString());
    return attribute && attribute->Write(value.c_str());
}

// Sets the attribute unless GDAL has written one of that name (for the coordinate system).
bool SetTextIfUnset(GDALMDArray& array, const std::string& name, const std::string& value) {
    return array.GetAttribute(name) != nullptr || SetText(array, name, value);
}

bool WriteDoubles(GDALMDArray& array, const std::vector<double>& values) {
    const std::size_t dimensions = array.GetDimensionCount();
    std::vector<GUInt64> start(dimensions, 0);
    std::vector<std::size_t> count;
    for (const auto& dimension : array.GetDimensions()) {
        count.push_back(static_cast<std::size_t>(dimension->GetSize()));
    }
    return array.Write(start.data(), count.data(), nullptr, nullptr,
                       GDALExtendedDataType::Create(GDT_Float64), values.data());
}

// The options of the temperature variable: the defaults, each replaced by the user's of its
// name. DEFLATE at level 1, GDAL's own default: HDF5 compresses on one thread, and level 4 took
// a third longer for a file 5 % smaller.
CPLStringList VariableOptions(const OutputFormat& format, std::uint64_t columns,
                              std::uint64_t rows) {
    CPLStringList options;
    options.SetNameValue("COMPRESS", "DEFLATE");
    options.SetNameValue("ZLEVEL", "1");
    const std::string chunk = "1," + std::to_string(std::min(rows, kChunkRows)) + "," +
                              std::to_string(std::min(columns, kChunkColumns));
    options.SetNameValue("BLOCKSIZE", chunk.c_str());
    for (const std::string& option : format.creationOptions) {
        char* name = nullptr;
        const char* value = CPLParseNameValue(option.c_str(), &name);
        if (name != nullptr && value != nullptr) options.SetNameValue(name, value);
        CPLFree(name);
    }
    return options;
}

// Why a write failed: the system's words for a full disk or a file-size limit (the netCDF
// library says only that HDF5 failed), else GDAL's.
std::string WriteFailure(const GdalMessages& messages) {
    const int error = messages.systemError() != 0 ? messages.systemError() : errno;
    if (error == ENOSPC || error == EFBIG
#ifdef EDQUOT
        || error == EDQUOT
#endif
    ) {
        return std::strerror(error);
    }
    return messages.Reason("GDAL gave no reason");
}

// CF's name of a temperature unit.
std::string CfUnit(const std::string& unitType) {
    return unitType == "F" ? "degF" : "degC";
}

}  // namespace

std::string NetCdfOptionsRefusal(const std::string& target,
                                 const std::vector<std::string>& options) {
    for (const std::string& option : options) {
        const std::size_t equals = option.find('=');
        const std::string name = AsciiLowerCase(option.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        const auto named = [&](const char* known) { return name == AsciiLowerCase(known); };
        if (std::none_of(std::begin(kOptionNames), std::end(kOptionNames), named)) {
            return target + ": a NetCDF file takes the creation options COMPRESS, ZLEVEL and " +
                   "BLOCKSIZE, not '" + option + "'";
        }
        if (named("COMPRESS") && !EqualIgnoringAsciiCase(value, "NONE") &&
            !EqualIgnoringAsciiCase(value, "DEFLATE")) {
            return target + ": COMPRESS must be NONE or DEFLATE for a NetCDF file, found '" +
                   value + "'";
        }
        if (named("ZLEVEL") && (value.size() != 1 || value[0] < '1' || value[0] > '9')) {
            return target + ": ZLEVEL must be a whole number from 1 to 9, found '" + value + "'";
        }
        if (named("BLOCKSIZE") && !ChunkOf(value)) {
            return target +
                   ": BLOCKSIZE must be a NetCDF chunk's months, rows and columns (1,64,256), "
                   "found '" +
                   value + "'";
        }
    }
    return {};
}

std::unique_ptr<NetCdfCellSink> NetCdfCellSink::Create(
    const std::string& target, const OutputFormat& format, std::uint64_t columns,
    std::uint64_t rows, const RasterPlace& place, float noData,
    const RasterDescription& description, const std::atomic<bool>* cancel, std::string& error) {
    StartGdal();
    GdalMessages messages;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    if (driver == nullptr ||
        driver->GetMetadataItem(GDAL_DCAP_CREATE_MULTIDIMENSIONAL) == nullptr) {
        error = target + ": this GDAL writes no NetCDF files (it has no netCDF driver)";
        return nullptr;
    }
    const std::vector<int>& months = description.months;
    if (months.empty() || std::any_of(months.begin(), months.end(),
                                      [](int month) { return month < 1 || month > 12; })) {
        error = target + ": a NetCDF file's time axis holds the months 1 to 12 only";
        return nullptr;
    }
    if (std::string why = NetCdfOptionsRefusal(target, format.creationOptions); !why.empty()) {
        error = why;
        return nullptr;
    }
    std::unique_ptr<NetCdfCellSink> sink(new NetCdfCellSink);
    sink->target_ = target;
    sink->cancel_ = cancel;
    sink->columns_ = columns;
    sink->rows_ = rows;
    sink->noData_ = noData;
    const CPLStringList options = VariableOptions(format, columns, rows);
    sink->rowsPerWrite_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(ChunkOf(options.FetchNameValue("BLOCKSIZE")).value()[1], rows));
    sink->months_.resize(months.size());

    std::unique_ptr<OutputFile> file = OutputFile::CreateNamed(target, error);
    if (!file) return nullptr;
    const std::string temporary = file->temporaryPath().string();
    sink->outputs_ = OutputSet::Create({}, error);
    sink->outputs_->AddGrid(std::move(file));

    const auto failed = [&](const char* fallback) {
        error = target + ": cannot create the temperature grid: " + messages.Reason(fallback);
        return nullptr;
    };
    // HDF5 takes a lock of its own on the file it creates, which the lock this run holds on its
    // temporary file (so that no other run sweeps it away) would refuse: the temporary is ours
    // alone already.
    setenv("HDF5_USE_FILE_LOCKING", "FALSE", 0);
    CPLStringList fileOptions;
    fileOptions.SetNameValue("FORMAT", "NC4");
    fileOptions.SetNameValue("CONVENTIONS", "CF-1.8");
    sink->dataset_.reset(
        driver->CreateMultiDimensional(temporary.c_str(), nullptr, fileOptions.List()));
    if (!sink->dataset_) return failed("GDAL gave no reason");
    const std::shared_ptr<GDALGroup> root = sink->dataset_->GetRootGroup();
    if (!root) return failed("GDAL gave no reason");

    const bool geographic = place.system && place.system->IsGeographic();
    const std::string xName = geographic ? "lon" : "x";
    const std::string yName = geographic ? "lat" : "y";
    const auto time = root->CreateDimension("time", GDAL_DIM_TYPE_TEMPORAL, "", months.size());
    const auto y = root->CreateDimension(yName, GDAL_DIM_TYPE_HORIZONTAL_Y, "", rows);
    const auto x = root->CreateDimension(xName, GDAL_DIM_TYPE_HORIZONTAL_X, "", columns);
    const auto ends = root->CreateDimension("nv", "", "", 2);
    if (!time || !y || !x || !ends) return failed("GDAL could not make the dimensions");
    const auto doubles = GDALExtendedDataType::Create(GDT_Float64);

    // The cells' centres, from the geotransform; a grid without one has none.
    std::shared_ptr<GDALMDArray> xs;
    std::shared_ptr<GDALMDArray> ys;
    if (place.geoTransform) {
        xs = root->CreateMDArray(xName, {x}, doubles);
        ys = root->CreateMDArray(yName, {y}, doubles);
        if (!xs || !ys) return failed("GDAL could not make the coordinates");
    }

    // The time axis: each month's middle, with the month as its bounds, or the month's first
    // start and last end over the years of the normals (CF's climatological time).
    const bool climatology = description.normalYears.has_value();
    const int first = climatology ? (*description.normalYears)[0] : kNominalYear;
    const int last = climatology ? (*description.normalYears)[1] : kNominalYear;
    const auto times = root->CreateMDArray("time", {time}, doubles);
    const std::string boundsName = climatology ? "climatology_bounds" : "time_bounds";
    const auto bounds = root->CreateMDArray(boundsName, {time, ends}, doubles);
    if (!times || !bounds) return failed("GDAL could not make the time axis");
    std::vector<double> middles;
    std::vector<double> limits;
    for (const int month : months) {
        const double start = DaysTo(first, first, month);
        const double end =
            month == 12 ? DaysTo(first, first + 1, 1) : DaysTo(first, first, month + 1);
        middles.push_back((start + end) / 2);
        limits.push_back(start);
        limits.push_back(month == 12 ? DaysTo(first, last + 1, 1) : DaysTo(first, last, month + 1));
    }

    const auto floats = GDALExtendedDataType::Create(GDT_Float32);
    sink->temperatures_ = root->CreateMDArray("temperature", {time, y, x}, floats, options.List());
    GDALMDArray* const temperatures = sink->temperatures_.get();
    if (temperatures == nullptr) return failed("GDAL could not make the temperature variable");
    bool made = temperatures->SetNoDataValue(static_cast<double>(noData)) &&
                temperatures->SetUnit(CfUnit(description.unitType));
    if (place.system) made = made && temperatures->SetSpatialRef(&*place.system);
    made = made && SetText(*temperatures, "standard_name", "air_temperature") &&
           SetText(*temperatures, "long_name", "mean monthly air temperature") &&
           SetText(*temperatures, "cell_methods",
                   climatology ? "time: mean within years time: mean over years" : "time: mean");

    made = made && SetText(*times, "standard_name", "time") &&
           SetText(*times, "units", "days since " + std::to_string(first) + "-01-01 00:00:00") &&
           SetText(*times, "calendar", "standard") && SetText(*times, "axis", "T") &&
           SetText(*times, climatology ? "climatology" : "bounds", boundsName);
    if (xs) {
        made = made && SetTextIfUnset(*xs, "axis", "X") && SetTextIfUnset(*ys, "axis", "Y");
        if (!place.system) {
            made = made && SetText(*xs, "long_name", "x coordinate of the cell's centre") &&
                   SetText(*ys, "long_name", "y coordinate of the cell's centre");
        }
    }
    made = made && SetText(*root, "title", "Mean monthly air temperature");
    for (const auto& [name, value] : description.items) {
        made = made && SetText(*root, AsciiLowerCase(name), value);
    }
    // What each month says of itself besides its month (the station's temperature in it), as
    // a variable along the time axis.
    std::vector<std::string> perMonth;
    for (const auto& items : description.bandItems) {
        for (const auto& item : items) {
            if (item.first != "MONTH" &&
                std::find(perMonth.begin(), perMonth.end(), item.first) == perMonth.end()) {
                perMonth.push_back(item.first);
            }
        }
    }
    for (const std::string& name : perMonth) {
        std::vector<double> values(months.size(), std::nan(""));
        for (std::size_t i = 0; i < months.size() && i < description.bandItems.size(); ++i) {
            for (const auto& [itemName, text] : description.bandItems[i]) {
                if (itemName == name)
                    std::from_chars(text.data(), text.data() + text.size(), values[i]);
            }
        }
        const auto variable = root->CreateMDArray(AsciiLowerCase(name), {time}, doubles);
        made = made && variable && WriteDoubles(*variable, values);
        if (made && name == "STATION_TEMPERATURE") {
            made = SetText(*variable, "long_name",
                           "the station's mean air temperature of the month") &&
                   variable->SetUnit(CfUnit(description.unitType));
        }
    }

    if (xs) {
        const std::array<double, 6>& t = *place.geoTransform;
        std::vector<double> centres(columns);
        for (std::uint64_t i = 0; i < columns; ++i)
            centres[i] = t[0] + (static_cast<double>(i) + 0.5) * t[1];
        made = made && WriteDoubles(*xs, centres);
        centres.resize(rows);
        for (std::uint64_t j = 0; j < rows; ++j)
            centres[j] = t[3] + (static_cast<double>(j) + 0.5) * t[5];
        made = made && WriteDoubles(*ys, centres);
    }
    made = made && WriteDoubles(*times, middles) && WriteDoubles(*bounds, limits);
    if (!made || messages.failed()) return failed("GDAL did not take the file's description");
    sink->warnings_ = messages.warnings();
    return sink;
}

namespace {
std::atomic<bool> fileLeftOpen{false};
}  // namespace

bool NetCdfFileLeftOpen() {
    return fileLeftOpen.load();
}

NetCdfCellSink::~NetCdfCellSink() {
    temperatures_.reset();
    if (writeFailed_ && dataset_) {
        // A file whose write failed cannot be closed: HDF5 keeps it, and closes it at the
        // process's exit after the netCDF library has gone, which crashes. It is left open,
        // and the program ends without its exit handlers (NetCdfFileLeftOpen).
        (void)dataset_.release();
    }
    dataset_.reset();
    // outputs_ removes the temporary file unless it was committed.
}

bool NetCdfCellSink::Fail(const std::string& reason) {
    // Whether in a write or in closing the file, HDF5 keeps a file whose write failed.
    writeFailed_ = true;
    fileLeftOpen = true;
    if (CancelRequested()) return Stopped();
    if (error_.empty()) error_ = target_ + ": cannot write the temperature grid: " + reason;
    return false;
}

bool NetCdfCellSink::Stopped() {
    if (error_.empty()) error_ = target_ + ": interrupted";
    return false;
}

bool NetCdfCellSink::WriteRows(std::size_t month, MonthProgress& progress, std::size_t rowCount) {
    if (CancelRequested()) return Stopped();
    GdalMessages messages;
    const GUInt64 start[3] = {month, progress.row, 0};
    const std::size_t count[3] = {1, rowCount, static_cast<std::size_t>(columns_)};
    errno = 0;
    if (!temperatures_->Write(start, count, nullptr, nullptr,
                              GDALExtendedDataType::Create(GDT_Float32), progress.cells.data()) ||
        messages.failed()) {
        return Fail(WriteFailure(messages));
    }
    progress.row += rowCount;
    AddWarnings(warnings_, messages.warnings());
    return true;
}

bool NetCdfCellSink::Write(std::size_t month, float* temperatures, std::size_t count) {
    if (!error_.empty()) return false;
    if (CancelRequested()) return Stopped();
    MonthProgress& progress = months_.at(month);
    const bool noDataIsNaN = std::isnan(noData_);
    const std::size_t columns = static_cast<std::size_t>(columns_);
    progress.cells.resize(rowsPerWrite_ * columns);
    while (count != 0) {
        const std::size_t take = std::min(progress.cells.size() - progress.filled, count);
        float* into = progress.cells.data() + progress.filled;
        for (std::size_t i = 0; i < take; ++i) {
            const float t = temperatures[i];
            const bool noData = t == noData_ || (noDataIsNaN && std::isnan(t));
            into[i] = noData ? noData_ : TemperatureAsWritten(t);
        }
        progress.filled += take;
        temperatures += take;
        count -= take;
        if (progress.filled == progress.cells.size()) {
            if (!WriteRows(month, progress, rowsPerWrite_)) return false;
            progress.filled = 0;
        }
    }
    return true;
}

bool NetCdfCellSink::Finish() {
    if (!error_.empty()) return false;
    if (finished_) return true;
    const std::size_t columns = static_cast<std::size_t>(columns_);
    for (std::size_t month = 0; month < months_.size(); ++month) {
        MonthProgress& progress = months_[month];
        if (progress.filled % columns != 0) {
            error_ = target_ + ": the temperature grid ended inside a row";
            return false;
        }
        if (progress.filled != 0 && !WriteRows(month, progress, progress.filled / columns)) {
            return false;
        }
        progress.filled = 0;
        if (progress.row != rows_) {
            error_ = target_ + ": the temperature grid ended before its last row";
            return false;
        }
    }
    if (CancelRequested()) return Stopped();
    // The file is complete once GDAL has closed it: every chunk compressed and written.
    GdalMessages messages;
    temperatures_.reset();
    dataset_.reset();
    if (messages.failed()) return Fail(WriteFailure(messages));
    AddWarnings(warnings_, messages.warnings());
    finished_ = true;
    return true;
}

std::unique_ptr<OutputSet> NetCdfCellSink::TakeFiles() {
    return std::move(outputs_);
}

bool NetCdfCellSink::Commit() {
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
