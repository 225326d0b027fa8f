#include "calc/engine/array_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "calc/engine/cells_by_index.h"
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

// The first of `count` floating-point cells that is no elevation (as FirstNonElevation says,
// of the cells the mask leaves), or `count`: by the bits of the cells, which a loop reads many
// at a time, a run of cells at once, and the cell itself only in a run that holds one.
template <typename Value, typename Bits>
std::size_t FirstNonElevationOf(const void* data, const std::uint8_t* mask, std::size_t count,
                                bool noDataIsNaN) {
    constexpr int kMantissa = std::numeric_limits<Value>::digits - 1;
    constexpr Bits kExponent = (~Bits{0} >> 1) & ~((Bits{1} << kMantissa) - 1);
    constexpr Bits kFraction = (Bits{1} << kMantissa) - 1;
    const auto* cells = static_cast<const unsigned char*>(data);
    // A cell that is no number, masked or not: a run that holds one is looked at cell by cell.
    const auto notNumber = [&](std::size_t i) {
        Bits bits;
        std::memcpy(&bits, cells + i * sizeof(Bits), sizeof(Bits));
        const bool notFinite = (bits & kExponent) == kExponent;
        const bool nan = (bits & kFraction) != 0;
        return notFinite & !(noDataIsNaN & nan);
    };
    constexpr std::size_t kRun = 256;
    for (std::size_t first = 0; first < count; first += kRun) {
        const std::size_t end = std::min(count, first + kRun);
        unsigned any = 0;  // a whole number, which the loop gathers many at a time
        for (std::size_t i = first; i < end; ++i) any |= static_cast<unsigned>(notNumber(i));
        if (any == 0) continue;
        for (std::size_t i = first; i < end; ++i) {
            if (notNumber(i) && !(mask != nullptr && mask[i] != 0)) return i;
        }
    }
    return count;
}

// The grid's cells, a block at a time: the reader only hands out where each block lies (and
// finds a cell that is no elevation), and the workers convert the cells straight into the
// block's keys. Nothing of the grid is held twice.
class ArraySource : public ValuesSource {
  public:
    // Blocks small enough that a block's cells, keys and values stay in a core's own cache
    // from the reading of its cells to the writing of its values: the cells are swept far
    // faster than memory would give them.
    static constexpr std::size_t kArrayBlockCells = 64 * 1024;
    ArraySource(const GridArrays& arrays, GridShape shape)
        : ValuesSource(nullptr, std::move(shape)), arrays_(arrays) {
        LimitBlockCells(kArrayBlockCells);
    }
    bool Read(SourceBlock& block) override {
        const std::uint64_t cells = arrays_.rows * arrays_.columns;
        if (next_ == cells) return false;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(blockCells(), cells - next_));
        // Cells of floating point are held to the rule a raster's are.
        if (const std::size_t bad = FirstNonElevation(count); bad != count) {
            const std::uint64_t cell = next_ + bad;
            double value = 0.0;
            ConvertCells(arrays_, cell, 1, &value);
            failure_ = shape().shownName + ": row " + std::to_string(cell / arrays_.columns + 1) +
                       ", column " + std::to_string(cell % arrays_.columns + 1) + ": " +
                       NonElevationReason(value);
            return false;
        }
        block.values.clear();
        block.firstCell = next_;
        block.cellCount = count;
        next_ += count;
        block.done = next_ / std::max<std::uint64_t>(1, arrays_.columns);
        return true;
    }
    BlockScan Decode(const CellRules& rules, const SourceBlock& block,
                     ParsedCells& cells) const override {
        cells.Reset(block.cellCount, rules.intervals->count());
        cells.elevations.resize(block.cellCount);
        ConvertCells(arrays_, block.firstCell, block.cellCount, cells.elevations.data());
        const std::uint8_t* const mask =
            arrays_.noDataMask != nullptr ? arrays_.noDataMask + block.firstCell : nullptr;
        return KeyByIndex(rules, mask, block.cellCount, cells);
    }
    std::uint64_t total() const override { return arrays_.rows; }
    std::string ReadFailure() const override { return failure_; }

  private:
    std::size_t FirstNonElevation(std::size_t count) const {
        const bool noDataIsNaN = std::isnan(arrays_.noDataValue);
        const std::uint8_t* const mask =
            arrays_.noDataMask != nullptr ? arrays_.noDataMask + next_ : nullptr;
        switch (arrays_.type) {
            case ElevationType::Float32:
                return FirstNonElevationOf<float, std::uint32_t>(
                    static_cast<const float*>(arrays_.elevations) + next_, mask, count,
                    noDataIsNaN);
            case ElevationType::Float64:
                return FirstNonElevationOf<double, std::uint64_t>(
                    static_cast<const double*>(arrays_.elevations) + next_, mask, count,
                    noDataIsNaN);
            default:
                return count;
        }
    }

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
