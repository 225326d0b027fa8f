#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "calc/engine/grid_source.h"
#include "calc/engine/raster_cells.h"

namespace zorvale {

// Elevations that come as values (a raster through the raster library) as a source of the
// pipeline: runs of values read in order, keyed on the workers as text cells are.
class ValuesSource : public ElevationSource {
  public:
    ValuesSource(std::unique_ptr<CellSource> cells, GridShape shape)
        : cells_(std::move(cells)), shape_(std::move(shape)) {}

    const GridShape& shape() const override { return shape_; }
    bool givesText() const override { return false; }
    // A raster gives whole rows of tiles, a million cells and more at a time; the pipeline
    // takes them in blocks of the size of a block of text, so that the blocks in flight hold
    // little memory whatever the raster's width.
    static constexpr std::size_t kBlockCells = 128 * 1024;
    bool Read(SourceBlock& block) override {
        if (next_ == run_.size()) {
            if (!cells_->Next(run_)) return false;
            next_ = 0;
        }
        const std::size_t count = std::min(blockCells_, run_.size() - next_);
        block.values.assign(run_.begin() + static_cast<std::ptrdiff_t>(next_),
                            run_.begin() + static_cast<std::ptrdiff_t>(next_ + count));
        next_ += count;
        block.done = cells_->done();
        return true;
    }
    BlockScan Decode(const CellRules& rules, const SourceBlock& block,
                     ParsedCells& cells) const override {
        return KeyValues(rules, block.values, cells);
    }
    std::size_t blockCells() const override { return blockCells_; }
    void LimitBlockCells(std::size_t cells) override {
        blockCells_ = std::clamp<std::size_t>(cells, 1, kBlockCells);
    }
    std::uint64_t total() const override { return cells_->total(); }
    std::uint64_t bytes() const override { return 4 * shape_.cells(); }
    std::uint64_t firstLine() const override { return 0; }
    std::string ReadFailure() const override { return cells_->error(); }
    std::string EndedEarly(std::uint64_t, std::uint64_t cellsRead) const override {
        return shape_.shownName + ": the elevations end after " + std::to_string(cellsRead) +
               " of " + std::to_string(shape_.cells()) + " cells";
    }
    std::string Position(std::uint64_t, std::uint64_t cellIndex) const override {
        return shape_.shownName + ": row " + std::to_string(cellIndex / shape_.columns + 1) +
               ", column " + std::to_string(cellIndex % shape_.columns + 1) + ": ";
    }

  protected:
    void Adopt(std::unique_ptr<CellSource> cells) { cells_ = std::move(cells); }

  private:
    std::unique_ptr<CellSource> cells_;
    GridShape shape_;
    std::vector<double> run_;  // the raster's last run of cells, handed out from next_
    std::size_t next_ = 0;
    std::size_t blockCells_ = kBlockCells;
};

}  // namespace zorvale
