#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_arrays.h"
#include "calc/engine/temperature_sink.h"

namespace zorvale {

// Every month's temperatures into the caller's array, as values: nothing is written to any
// file, so there is nothing to commit.
class ArraySink : public TemperatureSink {
  public:
    ArraySink(const GridArrays& arrays, std::size_t months, float noData)
        : arrays_(arrays), written_(months, 0), noData_(noData) {}

    bool takesLines() const override { return false; }
    float noDataValue() const override { return noData_; }
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override {
        const std::uint64_t cells = arrays_.rows * arrays_.columns;
        if (written_[month] + count > cells) {
            error_ = "more temperatures than the grid has cells";
            return false;
        }
        std::memcpy(arrays_.temperatures + month * cells + written_[month], values,
                    count * sizeof(float));
        written_[month] += count;
        return true;
    }
    bool Finish() override { return true; }
    void Adopt(std::unique_ptr<OutputFile>) override {}
    bool Commit(std::vector<std::string>&) override { return true; }
    const std::string& error() const override { return error_; }

  private:
    const GridArrays& arrays_;
    std::vector<std::uint64_t> written_;
    float noData_;
    std::string error_;
};

}  // namespace zorvale
