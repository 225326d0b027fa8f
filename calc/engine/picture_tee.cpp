/*
 * Adds a picture to a pass by wrapping the sink of the temperature grids in a second sink that
 * also owns a PictureBuilder and, when a file is asked for, a temporary picture file. The two
 * Refuse functions return the reason a request can't be met, or an empty string. WithPicture
 * repeats none of their checks for a named picture, so they have to come first. Finish closes the
 * grids, builds the picture, writes it and hands its file to the grids' sink, so that picture and
 * grids appear together.
 */
#include "calc/engine/picture_tee.h"

#include <cmath>
#include <limits>
#include <utility>

#include "calc/grid/file_identity.h"
#include "calc/grid/geographic_system.h"
#include "calc/grid/path_text.h"
#include "calc/picture/picture_layout.h"

namespace zorvale {
namespace {

// The output file's words are about a temperature grid; here they are about the picture.
std::string AboutThePicture(std::string message) {
    static const std::string kGrid = "the temperature grid";
    // Only the first mention is replaced, and a message without the phrase passes through
    // unchanged.
    if (const auto at = message.find(kGrid); at != std::string::npos) {
        message.replace(at, kGrid.size(), "the picture");
    }
    return message;
}

// Whether every month is one a map can be named for, 1 to 12.
bool CalendarMonths(const std::vector<float>& months) {
    for (const float month : months) {
        // The range test is negated so that NaN, which fails both comparisons, is refused too. A
        // month of 2.5 is in range but differs from its floor, 2, and is refused as well.
        if (!(month >= 1.0F && month <= 12.0F) || month != std::floor(month)) return false;
    }
    return true;
}

}  // namespace

std::string RefusePicture(const PassRequest& request) {
    if (request.picture.empty()) return {};
    if (!CalendarMonths(request.months)) {
        return request.picture + ": a picture shows the months 1 to 12 only";
    }
    if (request.pictureSize < static_cast<unsigned>(kSmallestPictureSide) ||
        request.pictureSize > static_cast<unsigned>(kLargestPictureSide)) {
        return request.picture + ": the picture's long side must be " +
               std::to_string(kSmallestPictureSide) + " to " + std::to_string(kLargestPictureSide) +
               " pixels";
    }
    if (!request.writePicture) return request.picture + ": this program cannot draw pictures";
    return {};
}

std::string RefusePictureTarget(const PassRequest& request,
                                const std::vector<OutputTarget>& outputs) {
    const std::string& picture = request.picture;
    if (picture.empty()) return {};
    constexpr const char* kChooseAnother = "; choose another file for the picture";
    std::vector<InputFile> inputs = ElevationInputs(request.elevations);
    inputs.insert(inputs.end(), request.otherInputs.begin(), request.otherInputs.end());
    if (!request.sitesFile.empty()) inputs.push_back({request.sitesFile, "the sites file"});
    for (const InputFile& input : inputs) {
        // A dash conventionally means standard input, so it is not looked up as a file.
        if (input.path != "-" && NameTheSameFile(input.path, picture)) {
            return picture + ": is " + input.what + kChooseAnother;
        }
    }
    for (const OutputTarget& output : outputs) {
        if (NameTheSameFile(output.path, picture)) {
            return picture + ": is the temperature grid " + output.path + kChooseAnother;
        }
        // Files written beside a grid count too, since a picture put in place over one of them
        // would destroy part of the output.
        for (const std::string& companion : output.companions) {
            if (NameTheSameFile(companion, picture)) {
                return picture + ": is " + companion + ", written beside " + output.path +
                       kChooseAnother;
            }
        }
    }
    return {};
}

// Returns the grids' sink itself, with tee null, when no picture is to be made. Otherwise the
// result owns the grids and tee merely points at it, valid as long as the result lives. On failure
// the result and tee are both null, error has the reason, and the grids' sink is gone, since it
// was moved in.
std::unique_ptr<TemperatureSink> WithPicture(const PassRequest& request, const GridShape& shape,
                                             std::vector<StationMark> stations,
                                             std::unique_ptr<TemperatureSink> grids,
                                             PictureTee*& tee, std::string& error) {
    tee = nullptr;
    const bool onlyKept = request.picture.empty();
    // A picture only kept in memory is optional, so odd months drop it without an error, where
    // RefusePicture reports them for a named one.
    if (onlyKept && (!request.keepPicture || !CalendarMonths(request.months))) return grids;
    PictureCaption caption;
    for (const float month : request.months) caption.months.push_back(static_cast<int>(month));
    if (request.stations != nullptr) {
        caption.stationsFile = request.stationsFile;
        caption.stations = std::move(stations);
    } else {
        caption.stationTemperatures = request.anchorTemperatures;
        caption.stationElevation = request.anchorElevation;
    }
    caption.model = ModelKindName(request.model);
    caption.lapseTable = LapseTableName(request);
    caption.unit = TemperatureUnitSymbol(request.temperatureUnit);
    caption.geoTransform = shape.geoTransform;
    caption.geographic = IsGeographicSystem(shape.prjText);
    const int longSide = onlyKept ? kDefaultPictureSide : static_cast<int>(request.pictureSize);
    // Has to be read before grids is moved into Create below. NaN stands in when the grids take no
    // values.
    const float noData =
        grids->takesValues() ? grids->noDataValue() : std::numeric_limits<float>::quiet_NaN();
    PictureBuilder builder(shape.columns, shape.rows, longSide, std::move(caption), noData);
    std::unique_ptr<PictureTee> made = PictureTee::Create(
        std::move(grids), std::move(builder), request.picture, request.writePicture, error);
    tee = made.get();
    return made;
}

std::unique_ptr<PictureTee> PictureTee::Create(std::unique_ptr<TemperatureSink> grids,
                                               PictureBuilder builder, const std::string& target,
                                               PictureWriter writer, std::string& error) {
    std::unique_ptr<PictureTee> tee(new PictureTee(std::move(grids), std::move(builder)));
    // Without a file there is no need for a writer: the picture is still built and kept by Finish.
    if (target.empty()) return tee;
    if (!writer) {
        error = target + ": this program cannot draw pictures";
        return nullptr;
    }
    tee->writer_ = std::move(writer);
    // The writer opens the file by its name.
    tee->file_ = OutputFile::CreateNamed(target, error, "the picture");
    if (!tee->file_) {
        error = AboutThePicture(std::move(error));
        return nullptr;
    }
    return tee;
}

float PictureTee::noDataValue() const {
    return grids_->takesValues() ? grids_->noDataValue() : std::numeric_limits<float>::quiet_NaN();
}

bool PictureTee::Finish() {
    if (!grids_->Finish()) return false;
    // Set before the file is written, so the picture stays in memory even if writing it fails.
    picture_ = std::make_shared<const Picture>(builder_.Finish());
    if (!file_) return true;
    const std::string temporary = TextOf(file_->temporaryPath());
    if (!writer_(*picture_, temporary, error_)) {
        // The writer names the file it was given; the user knows the target.
        if (error_.rfind(temporary, 0) == 0) {
            error_.replace(0, temporary.size(), file_->shownName());
        } else {
            error_ = file_->shownName() + ": cannot write the picture: " + error_;
        }
        return false;
    }
    // Synced, or not, with the grids of the set it joins, as they are: a set of one grid is not,
    // and a sync of the picture alone would wait for the grid's data on some file systems.
    if (!file_->FinishWriting(false)) {
        error_ = AboutThePicture(file_->error());
        return false;
    }
    // Put in place with the grids, all or none.
    grids_->Adopt(std::move(file_));
    return true;
}

}  // namespace zorvale
