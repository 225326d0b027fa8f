#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/engine/temperature_sink.h"
#include "calc/grid/output_set.h"
#include "calc/sites/site_cells.h"
#include "calc/sites/sites_file.h"

namespace zorvale {

// Where each site of a run stands: its cell, or why it has none (the note of its row).
struct SitePlace {
    std::optional<CellPlace> cell;
    std::string note;          // "outside the grid", ...; empty for a site on a cell
    bool unconverted = false;  // GDAL could not convert it into the grid's coordinate system
};

// The temperatures of every month at a run's sites, as a CSV table: the site's own columns as
// the sites file gives them, then row, column (both from 1), elevation (as read) and a column
// per month (jan ... dec) holding exactly the text of that cell in the month's ESRI ASCII grid,
// without its blanks; last a note, empty unless the site is outside the grid or on a no-data
// cell, whose temperatures are then empty. Lines end in LF. The table goes to a temporary file
// beside the target and replaces it only at Commit().
//
// The sink takes each month's values in reading order and keeps those of the sites' cells
// only; their elevations come from the source that Watch() wraps, which sees every block as it
// is read.
class SitesSink : public TemperatureSink {
  public:
    // `places` holds one place per site of `sites`, `monthColumns` one name per month of the
    // run; `columns` is the grid's. Null with one line in `error` when the file cannot be made.
    static std::unique_ptr<SitesSink> Create(const std::string& target, SitesTable sites,
                                             const std::vector<SitePlace>& places,
                                             std::uint64_t columns,
                                             std::vector<std::string> monthColumns,
                                             std::string& error);

    // The source of the run's elevations, noting those of the sites' cells as it reads them.
    std::unique_ptr<ElevationSource> Watch(std::unique_ptr<ElevationSource> source);

    bool takesLines() const override { return false; }
    // No temperature of a cell that has one is NaN: the model's temperatures of finite
    // elevations are numbers or infinities.
    float noDataValue() const override;
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override;
    bool Finish() override;
    void Adopt(std::unique_ptr<OutputFile> file) override { file_->Add(std::move(file)); }
    bool Commit(std::vector<std::string>& replaced) override;
    const std::string& error() const override { return error_; }

    // After Finish(): how the sites fared.
    const SitesCount& count() const { return count_; }

  private:
    SitesSink() = default;
    std::string Table() const;

    SitesTable sites_;
    std::vector<SitePlace> places_;
    std::vector<std::string> monthColumns_;
    std::unique_ptr<SiteCells> cells_;
    // Per month: the cells written so far, and the next site cell among them.
    std::vector<std::uint64_t> written_;
    std::vector<std::size_t> next_;
    std::unique_ptr<OutputSet> file_;
    SitesCount count_;
    std::string error_;
};

// A month's column in a sites table: "jan" ... "dec".
std::string MonthColumn(float month);

}  // namespace zorvale
