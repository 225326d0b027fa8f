#pragma once

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calc/engine/grid_arrays.h"
#include "calc/engine/temperature_sink.h"
#include "calc/numbers/written_value.h"

namespace zorvale {

// Every month's temperatures into the caller's array, as values: each cell the value a raster
// of the run holds (the text form's, so -0 is 0), a no-data cell the no-data value, each block
// by the thread that swept it. Nothing is written to any file, so there is nothing to commit.
class ArraySink : public TemperatureSink {
  public:
    ArraySink(const GridArrays& arrays, std::size_t months, float noData)
        : arrays_(arrays), written_(months, 0), noData_(noData) {}

    bool takesLines() const override { return false; }
    float noDataValue() const override { return noData_; }
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override {
        if (!WriteValuesAt(month, written_[month], values, count)) return false;
        written_[month] += count;
        return true;
    }
    bool takesValuesAnywhere() const override { return true; }
    bool WriteValuesAt(std::size_t month, std::uint64_t firstCell, float* values,
                       std::size_t count) override;
    bool Finish() override { return true; }
    void Adopt(std::unique_ptr<OutputFile>) override {}
    bool Commit(std::vector<std::string>&) override { return true; }
    const std::string& error() const override { return error_; }

  private:
    const GridArrays& arrays_;
    std::vector<std::uint64_t> written_;
    float noData_;
    std::mutex errorGuard_;  // blocks are written side by side
    std::string error_;
};

}  // namespace zorvale
