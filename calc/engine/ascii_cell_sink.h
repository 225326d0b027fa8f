#pragma once

#include <memory>
#include <string>

#include "calc/engine/value_pass.h"
#include "calc/grid/output_file.h"

namespace zorvale {

// Temperatures written as an ESRI ASCII grid: the given header lines, then one line per cell in
// the display form, CR LF ended. Cells holding `noData` (what the pass gives no-data cells)
// are written as `noDataText`, the header's NODATA_value. Written into a temporary file beside
// the target, which Commit() puts in its place.
class AsciiCellSink : public CellSink {
  public:
    static std::unique_ptr<AsciiCellSink> Create(const std::string& target,
                                                 const std::string& headerLines, float noData,
                                                 const std::string& noDataText, std::string& error);

    bool Write(float* temperatures, std::size_t count) override;
    bool Commit() override;
    const std::string& error() const override { return error_; }

  private:
    std::unique_ptr<OutputFile> output_;
    float noData_ = 0.0F;
    std::string noDataText_;
    std::string lines_;
    std::string error_;
};

}  // namespace zorvale
