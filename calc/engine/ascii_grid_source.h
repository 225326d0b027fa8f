#pragma once

#include <memory>
#include <string>

#include "calc/engine/grid_source.h"
#include "calc/grid/input_grid.h"

namespace zorvale {

// An ESRI ASCII grid read by our own reader: blocks of cell text, each read into cells by the
// worker that sweeps it.
class AsciiGridSource : public ElevationSource {
  public:
    // Opens the grid ("-": standard input) and reads its header and the .prj beside it; null
    // with one line in `error` on failure.
    static std::unique_ptr<AsciiGridSource> Open(const std::string& path, std::string& error);

    const GridShape& shape() const override { return shape_; }
    bool givesText() const override { return true; }
    bool Read(SourceBlock& block) override;
    // A cell's field takes some 8 bytes.
    void LimitBlockCells(std::size_t cells) override { input_->LimitBlockSize(8 * cells); }
    BlockScan Decode(const CellRules& rules, const SourceBlock& block,
                     ParsedCells& cells) const override;
    std::uint64_t total() const override { return input_->size(); }
    std::uint64_t bytes() const override { return input_->size(); }
    std::uint64_t firstLine() const override { return input_->cellsLine(); }
    std::string ReadFailure() const override;
    std::string EndedEarly(std::uint64_t line, std::uint64_t cellsRead) const override;
    std::string Position(std::uint64_t line, std::uint64_t cellIndex) const override;

    const GridHeader& header() const { return input_->header(); }

  private:
    std::unique_ptr<InputGrid> input_;
    GridShape shape_;
};

}  // namespace zorvale
