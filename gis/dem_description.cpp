/*
 * Gathers what a user is shown of a raster and words it as one line. DescribeDem does all the
 * reading through GDAL and leaves the elevations unset when no range can be computed;
 * DescriptionText works from the filled fields alone.
 */
#include "gis/dem_description.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "gis/gdal_messages.h"

namespace zorvale {
namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same Number, so
// 30.0 becomes "30". It adds no terminating null, hence the string ends at the returned pointer.
template <typename Number>
std::string Shortest(Number value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

}  // namespace

std::optional<DemDescription> DescribeDem(const std::string& path, std::string& error) {
    StartGdal();
    // Must exist before the raster is opened, so that Reason can tell why the opening failed.
    GdalMessages messages;
    const std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset || dataset->GetRasterCount() < 1) {
        error = path + ": " + messages.Reason("not a raster GDAL can read");
        return std::nullopt;
    }
    DemDescription description;
    description.columns = static_cast<std::uint64_t>(dataset->GetRasterXSize());
    description.rows = static_cast<std::uint64_t>(dataset->GetRasterYSize());
    description.bands = dataset->GetRasterCount();
    double transform[6] = {0, 1, 0, 0, 0, 1};
    if (dataset->GetGeoTransform(transform) == CE_None) {
        // The row step is negative in a north-up raster: -30 is a cell height of 30.
        description.cellWidth = std::fabs(transform[1]);
        description.cellHeight = std::fabs(transform[5]);
    }
    if (const OGRSpatialReference* system = dataset->GetSpatialRef()) {
        if (const char* name = system->GetName()) description.system = name;
    }
    // The exact range: the elevations are read once, as the run would.
    double range[2] = {0, 0};
    GDALRasterBand* band = dataset->GetRasterBand(1);
    if (band->ComputeRasterMinMax(FALSE, range) == CE_None) {
        description.lowest = range[0];
        description.highest = range[1];
        // Cells held in single precision are shown as the grid writes them (5193.1, not
        // 5193.10009765625).
        description.single = band->GetRasterDataType() == GDT_Float32;
    }
    return description;
}

std::string DescriptionText(const DemDescription& d) {
    std::string text = std::to_string(d.columns) + " x " + std::to_string(d.rows) + " cells of " +
                       Shortest(d.cellWidth);
    // Square cells show one number, "cells of 30"; cells of 30 by 25 show "cells of 30 x 25".
    if (d.cellHeight != d.cellWidth) text += " x " + Shortest(d.cellHeight);
    text += ", " + (d.system.empty() ? std::string("no coordinate system") : d.system);
    if (d.lowest && d.highest) {
        // The range of a Float32 band consists of float values widened to double, so the cast back
        // loses nothing and lets Shortest choose the digits of a float.
        const auto shown = [&d](double value) {
            return d.single ? Shortest(static_cast<float>(value)) : Shortest(value);
        };
        text += ", elevations " + shown(*d.lowest) + " to " + shown(*d.highest);
    } else {
        text += ", no elevations (every cell no data)";
    }
    if (d.bands > 1) text += "; band 1 of " + std::to_string(d.bands) + " is read";
    return text;
}

}  // namespace zorvale
