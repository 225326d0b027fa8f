#pragma once

#include <memory>
#include <string>
#include <vector>

#include "calc/engine/value_pass.h"
#include "calc/grid/input_grid.h"

namespace zorvale {

// An ESRI ASCII elevation grid offered as values, block by block, with the same messages for a
// bad cell, a short grid or a failed read as GridPass gives. Progress is in bytes of the file.
class AsciiCellSource : public CellSource {
  public:
    // Opens the grid and reads its header; null with `error` set on failure.
    static std::unique_ptr<AsciiCellSource> Open(const std::string& path, std::string& error);

    std::uint64_t columns() const override { return input_->header().ncols; }
    std::uint64_t rows() const override { return input_->header().nrows; }
    double noDataValue() const override { return input_->header().noDataValue; }
    bool Next(std::vector<double>& elevations) override;
    const std::string& error() const override { return error_; }
    std::uint64_t done() const override { return done_; }
    std::uint64_t total() const override { return input_->size(); }

    const GridHeader& header() const { return input_->header(); }

  private:
    std::string Position(std::uint64_t line, std::uint64_t cellIndex) const;

    std::string path_;
    std::unique_ptr<InputGrid> input_;
    CellBlock block_;
    std::uint64_t cellsRead_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t done_ = 0;
    std::string error_;
};

}  // namespace zorvale
