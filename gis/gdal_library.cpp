/*
 * Carries out the program's raster work by handing it to the GDAL sources and sinks.
 * OpenElevations describes a raster as a GridShape, and CreateRaster takes such a shape to place a
 * new one, so the coordinate system travels between them as .prj text. RefuseFormat and
 * CreateRaster put the same question to IsNetCdfOutput, so a target is checked by the rules of the
 * writer that will create it.
 */
#include "gis/gdal_library.h"

#include "calc/engine/values_source.h"
#include "calc/grid/georeference.h"
#include "calc/grid/grid_kind.h"
#include "calc/numbers/number_form.h"
#include "gis/coordinate_system.h"
#include "gis/gdal_messages.h"
#include "gis/netcdf_sink.h"
#include "gis/output_driver.h"
#include "gis/point_transform.h"
#include "gis/raster_sink.h"
#include "gis/raster_source.h"

namespace zorvale {

std::string GdalLibrary::RefuseFormat(const std::string& target, const OutputFormat& format) const {
    StartGdal();
    // A NetCDF file is written through GDAL's multidimensional API, whose options are its own.
    if (IsNetCdfOutput(target, format.driver)) {
        // The driver is checked with no options; the user's options are judged separately below.
        // An empty string means no refusal.
        if (std::string why = OutputDriverRefusal(target, "netCDF", {}).value_or("");
            !why.empty()) {
            return why;
        }
        return NetCdfOptionsRefusal(target, format.creationOptions);
    }
    return OutputDriverRefusal(target, RasterDriverOf(target, format.driver),
                               format.creationOptions)
        .value_or("");
}

namespace {

// A raster's elevations, with what GDAL warned of while they were read.
class RasterElevations : public ValuesSource {
  public:
    // The base is initialized before raster_, so moving `raster` into it there would leave a null
    // pointer to dereference. The base therefore starts with no source, the reference is bound,
    // and only then does Adopt take ownership.
    RasterElevations(std::unique_ptr<RasterCellSource> raster, GridShape shape)
        : ValuesSource(nullptr, std::move(shape)), raster_(*raster) {
        Adopt(std::move(raster));
    }
    // Asked of the raster at each call, not copied at opening, so warnings that come while cells
    // are read are included.
    std::vector<std::string> Warnings() const override { return raster_.warnings(); }

  private:
    const RasterCellSource& raster_;
};

}  // namespace

std::unique_ptr<ElevationSource> GdalLibrary::OpenElevations(const std::string& path,
                                                             const std::atomic<bool>* cancel,
                                                             std::string& error) const {
    StartGdal();
    std::unique_ptr<RasterCellSource> raster = RasterCellSource::Open(path, error, cancel);
    if (!raster) return nullptr;
    GridShape shape;
    shape.columns = raster->columns();
    shape.rows = raster->rows();
    shape.noDataValue = raster->noDataValue();
    // Text holds the elevations' own no-data value whatever it is, as the ESRI ASCII grid does.
    shape.noDataText = NumberDisplayForm(raster->noDataValue());
    shape.format = raster->formatName();
    shape.bandCount = raster->bandCount();
    shape.declaredUnit = RasterUnitType(raster->unitType());
    shape.shownName = path;
    const RasterPlace& place = raster->place();
    shape.geoTransform = place.geoTransform;
    Georeference where;
    // A raster without a geotransform counts as north-up and gets its header from a default
    // Georeference.
    bool northUp = true;
    if (place.geoTransform) {
        const std::array<double, 6>& t = *place.geoTransform;
        // t[5] is the step in y from one row to the next. With t[3] = 10000, 300 rows and t[5] =
        // -30, the south edge is 10000 - 9000 = 1000 and the cell height 30.
        northUp = t[5] <= 0;
        where = {t[0], t[3] + static_cast<double>(shape.rows) * t[5], t[1], -t[5]};
    }
    // An ESRI ASCII grid runs from north to south; a raster that does not cannot become one.
    if (northUp) {
        shape.asciiHeader =
            AsciiHeaderLines(shape.columns, shape.rows, where, raster->noDataValue());
    }
    if (place.system) shape.prjText = PrjText(*place.system);
    // Everything the shape needs from `raster` has to be read before this move.
    return std::make_unique<RasterElevations>(std::move(raster), std::move(shape));
}

std::unique_ptr<MonthsCellSink> GdalLibrary::CreateRaster(
    const std::string& target, const OutputFormat& format, const GridShape& shape, float noData,
    const std::vector<std::string>& bandNames, const RasterDescription& description,
    const std::atomic<bool>* cancel, std::string& formatName, std::vector<std::string>& warnings,
    std::string& error) const {
    StartGdal();
    RasterPlace place;
    place.geoTransform = shape.geoTransform;
    if (!shape.prjText.empty()) {
        std::string why;
        place.system = FromPrjText(shape.prjText, why);
        // An unreadable system does not stop the run: the raster is written without one and the
        // user is warned. The reason goes to `why`, because `error` is kept for failures that
        // leave no sink.
        if (!place.system) {
            warnings.push_back(shape.shownName +
                               ": the coordinate system cannot be read, so the temperature grid "
                               "has none: " +
                               why);
        }
    }
    // Every raster says which program wrote it, whichever front end asked.
    RasterDescription described = description;
    // Added to a copy, after the caller's own items, as `description` is const.
    described.items.emplace_back("ZORVALE_VERSION", ZORVALE_VERSION);
    if (IsNetCdfOutput(target, format.driver)) {
        auto sink = NetCdfCellSink::Create(target, format, shape.columns, shape.rows, place, noData,
                                           described, cancel, error);
        // formatName is set only once a sink exists; after a failed creation it keeps the caller's
        // value and a null sink is returned.
        if (sink) formatName = kNetCdfFormat;
        return sink;
    }
    std::unique_ptr<RasterCellSink> sink =
        RasterCellSink::Create(target, format, shape.columns, shape.rows, place, noData, error,
                               bandNames, cancel, described);
    if (sink) formatName = sink->formatName();
    return sink;
}

std::string GdalLibrary::TransformPoints(const std::string& from, const std::string& to,
                                         std::vector<std::array<double, 2>>& points,
                                         std::vector<bool>& converted) const {
    // The qualifier is needed: a bare TransformPoints would find this method first and call itself
    // without end.
    return zorvale::TransformPoints(from, to, points, converted);
}

bool GdalLibrary::SameCoordinateSystem(const std::string& a, const std::string& b) const {
    return SamePrjSystem(a, b);
}

const RasterLibrary& Rasters() {
    // Built at the first call, which C++ does once even when several threads arrive together;
    // every caller shares this const object.
    static const GdalLibrary library;
    return library;
}

}  // namespace zorvale
