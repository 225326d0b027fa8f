#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc/engine/raster_cells.h"
#include "calc/engine/temperature_sink.h"

namespace zorvale {

// The temperature grids of a run as rasters: one file per month, or one file with a band per
// month. Each month's values go to their file and band.
class RasterSinks : public TemperatureSink {
  public:
    explicit RasterSinks(float noData) : noData_(noData) {
        std::string unused;
        files_ = OutputSet::Create({}, unused);  // a set of no targets yet cannot fail
    }

    // Adds a file; its bands take the months `months` (indices into the run's months) in order.
    void Add(std::unique_ptr<MonthsCellSink> file, const std::vector<std::size_t>& months) {
        for (std::size_t band = 0; band < months.size(); ++band) {
            if (route_.size() <= months[band]) route_.resize(months[band] + 1);
            route_[months[band]] = {rasters_.size(), band};
        }
        rasters_.push_back(std::move(file));
    }

    bool takesLines() const override { return false; }
    float noDataValue() const override { return noData_; }
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override {
        const auto [file, band] = route_[month];
        if (rasters_[file]->Write(band, values, count)) return true;
        error_ = rasters_[file]->error();
        return false;
    }
    // Completes every raster; their files join one set, so that no raster replaces its target
    // before every one is complete.
    bool Finish() override {
        for (const auto& raster : rasters_) {
            if (!raster->Finish()) {
                error_ = raster->error();
                return false;
            }
            files_->Absorb(raster->TakeFiles());
        }
        return true;
    }
    void Adopt(std::unique_ptr<OutputFile> file) override { files_->Add(std::move(file)); }
    bool Commit(std::vector<std::string>& replaced) override {
        const bool committed = files_->Commit();
        replaced.insert(replaced.end(), files_->replaced().begin(), files_->replaced().end());
        if (!committed) error_ = files_->error();
        return committed;
    }
    const std::string& error() const override { return error_; }
    std::vector<std::string> Warnings() const override {
        std::vector<std::string> all;
        for (const auto& raster : rasters_) {
            for (std::string& warning : raster->Warnings()) all.push_back(std::move(warning));
        }
        return all;
    }

  private:
    float noData_;
    // Declared before the rasters, so that a raster closes its file before the set removes
    // the temporary files of a run that did not commit.
    std::unique_ptr<OutputSet> files_;
    std::vector<std::unique_ptr<MonthsCellSink>> rasters_;
    std::vector<std::pair<std::size_t, std::size_t>> route_;  // month -> raster, band
    std::string error_;
};

}  // namespace zorvale
