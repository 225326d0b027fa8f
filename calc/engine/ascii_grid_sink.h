#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/engine/temperature_sink.h"
#include "calc/grid/output_set.h"

namespace zorvale {

// The temperature grids of a run as ESRI ASCII grids, one per month: each the header lines,
// then a cell to a CR LF line, written to a temporary file beside its target ("-": standard
// output, as it goes), with the coordinate system's .prj beside it when the elevations have
// one.
class AsciiGridSink : public TemperatureSink {
  public:
    // Makes every file and writes its header; null with one line in `error` on failure.
    static std::unique_ptr<AsciiGridSink> Create(const std::vector<std::string>& targets,
                                                 const std::string& header,
                                                 const std::string& prjText, std::string& error);

    bool takesLines() const override { return true; }
    bool writesMonthsApart() const override { return true; }
    bool WriteLines(std::size_t month, const char* text, std::size_t size) override;
    bool WriteValues(std::size_t, float*, std::size_t) override { return false; }
    bool Finish() override;
    void Adopt(std::unique_ptr<OutputFile> file) override { files_->Add(std::move(file)); }
    bool Commit(std::vector<std::string>& replaced) override;
    const std::string& error() const override { return error_; }
    std::string MonthError(std::size_t month) const override { return (*files_)[month].error(); }

  private:
    std::vector<std::string> targets_;
    std::unique_ptr<OutputSet> files_;    // the grids, in the order of the months, then .prj files
    std::vector<std::string> existing_;   // targets there before the run
    std::vector<std::string> stalePrjs_;  // .prj files of earlier grids, removed at the end
    std::string error_;
};

}  // namespace zorvale
