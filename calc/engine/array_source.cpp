#include "calc/engine/array_source.h"

#include <algorithm>
#include <cstdint>

#include "calc/engine/raster_cells.h"
#include "calc/engine/values_source.h"
#include "calc/model/lapse_model.h"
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

// The grid's cells, a block at a time, converted straight into the block: nothing of the grid
// is held twice.
class ArraySource : public ValuesSource {
  public:
    ArraySource(const GridArrays& arrays, GridShape shape)
        : ValuesSource(nullptr, std::move(shape)), arrays_(arrays) {}
    bool Read(SourceBlock& block) override {
        const std::uint64_t cells = arrays_.rows * arrays_.columns;
        if (next_ == cells) return false;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockCells(), cells - next_));
        block.values.resize(count);
        double* const values = block.values.data();
        ConvertCells(arrays_, next_, count, values);
        if (arrays_.noDataMask != nullptr) {
            const std::uint8_t* const mask = arrays_.noDataMask + next_;
            for (std::size_t i = 0; i < count; ++i) {
                if (mask[i] != 0) values[i] = NoDataElevation;
            }
        }
        // Cells of floating point are held to the rule a raster's are.
        if (arrays_.type == ElevationType::Float32 || arrays_.type == ElevationType::Float64) {
            const std::size_t bad = FirstNonElevation(values, count, arrays_.noDataValue);
            if (bad != count) {
                const std::uint64_t cell = next_ + bad;
                failure_ = shape().shownName + ": row " +
                           std::to_string(cell / arrays_.columns + 1) + ", column " +
                           std::to_string(cell % arrays_.columns + 1) + ": " +
                           NonElevationReason(values[bad]);
                return false;
            }
        }
        next_ += count;
        block.done = next_ / std::max<std::uint64_t>(1, arrays_.columns);
        return true;
    }
    std::uint64_t total() const override { return arrays_.rows; }
    std::string ReadFailure() const override { return failure_; }

  private:
    const GridArrays& arrays_;
    std::uint64_t next_ = 0;
    std::string failure_;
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
    return std::make_unique<ArraySource>(arrays, std::move(shape));
}

}  // namespace zorvale
