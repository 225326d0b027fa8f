#pragma once

#include <memory>

#include "calc/engine/grid_source.h"
#include "calc/sites/site_cells.h"

namespace zorvale {

// An elevation source that notes the elevations of the sites' cells as its blocks go by, so
// that a run of sites reads the grid once. Read() is called on one thread, in reading order,
// which is all the noting needs; it stops looking once the last site cell has gone by.
class SiteElevations : public ElevationSource {
  public:
    SiteElevations(std::unique_ptr<ElevationSource> source, SiteCells& cells)
        : source_(std::move(source)), cells_(cells) {}

    const GridShape& shape() const override { return source_->shape(); }
    bool givesText() const override { return source_->givesText(); }
    bool Read(SourceBlock& block) override;
    BlockScan Decode(const CellRules& rules, const SourceBlock& block,
                     ParsedCells& cells) const override {
        return source_->Decode(rules, block, cells);
    }
    std::uint64_t total() const override { return source_->total(); }
    std::uint64_t bytes() const override { return source_->bytes(); }
    std::uint64_t firstLine() const override { return source_->firstLine(); }
    std::string ReadFailure() const override { return source_->ReadFailure(); }
    std::string EndedEarly(std::uint64_t line, std::uint64_t cellsRead) const override {
        return source_->EndedEarly(line, cellsRead);
    }
    std::string Position(std::uint64_t line, std::uint64_t cellIndex) const override {
        return source_->Position(line, cellIndex);
    }
    std::vector<std::string> Warnings() const override { return source_->Warnings(); }

  private:
    void NoteText(const CellBlock& block);
    void NoteValues(const std::vector<double>& values);

    std::unique_ptr<ElevationSource> source_;
    SiteCells& cells_;
    std::uint64_t seen_ = 0;  // cells of the blocks read so far
    std::size_t next_ = 0;    // the next site cell to come
};

}  // namespace zorvale
