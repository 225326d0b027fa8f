#include "calc/engine/array_source.h"

#include <algorithm>
#include <cstdint>

#include "calc/engine/raster_cells.h"
#include "calc/engine/values_source.h"
#include "calc/numbers/number_form.h"

namespace zorvale {
namespace {

template <typename Value>
void Convert(const void* data, std::uint64_t first, std::size_t count, double* out) {
    const Value* cells = static_cast<const Value*>(data) + first;
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(cells[i]);
}

void ConvertCells(const GridArrays& arrays, std::uint64_t first, std::size_t count, double* out) {
    switch (arrays.type) {
        case ElevationType::Int8:
            return Convert<std::int8_t>(arrays.elevations, first, count, out);
        case ElevationType::UInt8:
            return Convert<std::uint8_t>(arrays.elevations, first, count, out);
        case ElevationType::Int16:
            return Convert<std::int16_t>(arrays.elevations, first, count, out);
        case ElevationType::UInt16:
            return Convert<std::uint16_t>(arrays.elevations, first, count, out);
        case ElevationType::Int32:
            return Convert<std::int32_t>(arrays.elevations, first, count, out);
        case ElevationType::UInt32:
            return Convert<std::uint32_t>(arrays.elevations, first, count, out);
        case ElevationType::Int64:
            return Convert<std::int64_t>(arrays.elevations, first, count, out);
        case ElevationType::UInt64:
            return Convert<std::uint64_t>(arrays.elevations, first, count, out);
        case ElevationType::Float32:
            return Convert<float>(arrays.elevations, first, count, out);
        case ElevationType::Float64:
            return Convert<double>(arrays.elevations, first, count, out);
    }
}

// The grid's cells a run of rows at a time, as a raster's are read.
class ArrayCells : public CellSource {
  public:
    explicit ArrayCells(const GridArrays& arrays) : arrays_(arrays) {}
    std::uint64_t columns() const override { return arrays_.columns; }
    std::uint64_t rows() const override { return arrays_.rows; }
    double noDataValue() const override { return arrays_.noDataValue; }
    bool Next(std::vector<double>& elevations) override {
        if (row_ == arrays_.rows) return false;
        // Some rows at a time, so that a wide grid is not held twice.
        const std::uint64_t rows = std::clamp<std::uint64_t>(
            ValuesSource::kBlockCells / std::max<std::uint64_t>(1, arrays_.columns), 1,
            arrays_.rows - row_);
        const auto count = static_cast<std::size_t>(rows * arrays_.columns);
        elevations.resize(count);
        ConvertCells(arrays_, row_ * arrays_.columns, count, elevations.data());
        row_ += rows;
        return true;
    }
    const std::string& error() const override { return error_; }
    std::uint64_t done() const override { return row_; }
    std::uint64_t total() const override { return arrays_.rows; }

  private:
    const GridArrays& arrays_;
    std::uint64_t row_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<ElevationSource> OpenArraySource(const GridArrays& arrays,
                                                 const std::string& shownName) {
    GridShape shape;
    shape.columns = arrays.columns;
    shape.rows = arrays.rows;
    shape.noDataValue = arrays.noDataValue;
    shape.noDataText = NumberDisplayForm(arrays.noDataValue);
    shape.geoTransform = arrays.geoTransform;
    shape.prjText = arrays.prjText;
    shape.format = "array";
    shape.shownName = shownName;
    return std::make_unique<ValuesSource>(std::make_unique<ArrayCells>(arrays), std::move(shape));
}

}  // namespace zorvale
