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
    explicit RasterSinks(float noData) : noData_(noData) {}

    // Adds a file; its bands take the months `months` (indices into the run's months) in order.
    void Add(std::unique_ptr<MonthsCellSink> file, const std::vector<std::size_t>& months,
             bool existed, std::string target) {
        for (std::size_t band = 0; band < months.size(); ++band) {
            if (route_.size() <= months[band]) route_.resize(months[band] + 1);
            route_[months[band]] = {files_.size(), band};
        }
        files_.push_back(std::move(file));
        if (existed) existing_.push_back(std::move(target));
    }

    bool takesLines() const override { return false; }
    float noDataValue() const override { return noData_; }
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override {
        const auto [file, band] = route_[month];
        if (files_[file]->Write(band, values, count)) return true;
        error_ = files_[file]->error();
        return false;
    }
    bool Finish() override { return true; }
    bool Commit(std::vector<std::string>& replaced) override {
        for (const auto& file : files_) {
            if (!file->Commit()) {
                error_ = file->error();
                return false;
            }
        }
        replaced.insert(replaced.end(), existing_.begin(), existing_.end());
        return true;
    }
    const std::string& error() const override { return error_; }
    std::vector<std::string> Warnings() const override {
        std::vector<std::string> all;
        for (const auto& file : files_) {
            for (std::string& warning : file->Warnings()) all.push_back(std::move(warning));
        }
        return all;
    }

  private:
    float noData_;
    std::vector<std::unique_ptr<MonthsCellSink>> files_;
    std::vector<std::pair<std::size_t, std::size_t>> route_;  // month -> file, band
    std::vector<std::string> existing_;
    std::string error_;
};

}  // namespace zorvale
