#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/engine/temperature_sink.h"
#include "calc/grid/output_collisions.h"
#include "calc/grid/output_file.h"
#include "calc/picture/picture.h"
#include "calc/picture/picture_builder.h"

namespace zorvale {

// The temperature grids of a run with their picture beside them: every month's cells are
// reduced into a PictureBuilder on their way to the grids (by the pass's threads, see
// pictureOnTheWay), so the picture comes from the same reading of the elevations. The PNG file,
// when one is asked for, is drawn to a temporary file beside its target once every cell was seen,
// and put in place with the grids, in one set.
class PictureTee : public TemperatureSink {
  public:
    // `target` empty: the picture is only kept, for picture(). Null with one line in `error`
    // when the picture's temporary file cannot be made.
    static std::unique_ptr<PictureTee> Create(std::unique_ptr<TemperatureSink> grids,
                                              PictureBuilder builder, const std::string& target,
                                              PictureWriter writer, std::string& error);

    bool takesLines() const override { return grids_->takesLines(); }
    bool takesValues() const override { return grids_->takesValues(); }
    PictureBuilder* pictureOnTheWay() override { return &builder_; }
    // As the grids are: each month's cells go to that month's own map, which no other month's
    // writer touches.
    bool writesMonthsApart() const override { return grids_->writesMonthsApart(); }
    // The grids' own when they take values; else NaN, which no temperature is.
    float noDataValue() const override;
    bool WriteLines(std::size_t month, const char* text, std::size_t size) override {
        return grids_->WriteLines(month, text, size);
    }
    bool WriteValues(std::size_t month, float* values, std::size_t count) override {
        return grids_->WriteValues(month, values, count);
    }
    // Completes the grids, then builds the picture and draws its file.
    bool Finish() override;
    // The grids and the picture's file, which Finish() gave to the grids' set.
    bool Commit(std::vector<std::string>& replaced) override { return grids_->Commit(replaced); }
    void Adopt(std::unique_ptr<OutputFile> file) override { grids_->Adopt(std::move(file)); }
    const std::string& error() const override { return error_.empty() ? grids_->error() : error_; }
    std::string MonthError(std::size_t month) const override { return grids_->MonthError(month); }
    std::vector<std::string> Warnings() const override { return grids_->Warnings(); }

    // The picture, once Finish() built it; null before.
    std::shared_ptr<const Picture> picture() const { return picture_; }

  private:
    PictureTee(std::unique_ptr<TemperatureSink> grids, PictureBuilder builder)
        : grids_(std::move(grids)), builder_(std::move(builder)) {}

    std::unique_ptr<TemperatureSink> grids_;
    PictureBuilder builder_;
    PictureWriter writer_;
    // The PNG's temporary file, until Finish() gives it to the grids; null when none is asked.
    std::unique_ptr<OutputFile> file_;
    std::shared_ptr<const Picture> picture_;
    std::string error_;
};

// One line saying why the picture the request asks for cannot be made, or nothing (also when it
// asks none).
std::string RefusePicture(const PassRequest& request);

// One line saying why the picture's file may not be written where the request puts it: it is a
// file the run reads, or one of `outputs` (the grids and the files beside them); or nothing.
std::string RefusePictureTarget(const PassRequest& request,
                                const std::vector<OutputTarget>& outputs);

// The sink of the grids with the picture the request asks for (a file or only to keep) beside
// it, with `stations` marked (in the grid's coordinate system; none for one station); `grids`
// itself, and `tee` null, when it asks none. A picture only kept is left out for months it
// cannot show. Null with one line in `error` on failure.
std::unique_ptr<TemperatureSink> WithPicture(const PassRequest& request, const GridShape& shape,
                                             std::vector<StationMark> stations,
                                             std::unique_ptr<TemperatureSink> grids,
                                             PictureTee*& tee, std::string& error);

}  // namespace zorvale
