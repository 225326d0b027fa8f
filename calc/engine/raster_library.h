#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/engine/raster_cells.h"

namespace zorvale {

// A name and its value, as a raster format's metadata holds them.
using MetadataItem = std::pair<std::string, std::string>;

// What a raster written by a run says about itself, for a format that holds metadata (the
// GeoTIFF): items of the whole file, and each band's own.
struct RasterDescription {
    std::vector<MetadataItem> items;
    std::vector<std::vector<MetadataItem>> bandItems;  // band 1 first; may be fewer than bands
    std::string unitType;  // every band's unit ("C"), where the format holds one; empty: none
    // For a format with a time axis (NetCDF): each band's month, 1 to 12, and the years the
    // normals average when known.
    std::vector<int> months;
    std::optional<std::array<int, 2>> normalYears;
};

// What the program reads and writes beyond the ESRI ASCII grid, offered by a front end that is
// linked with a raster library: a source of elevations and a sink of temperatures, behind the
// same interfaces as the ESRI ASCII grid's own.
class RasterLibrary {
  public:
    virtual ~RasterLibrary() = default;

    // One line saying why `target` cannot be written in `format`, or nothing; asked before
    // anything is read.
    virtual std::string RefuseFormat(const std::string& target,
                                     const OutputFormat& format) const = 0;
    // Opens the raster at `path`; null with one line in `error` on failure. Reading stops
    // soon once `cancel` (when set) becomes true.
    virtual std::unique_ptr<ElevationSource> OpenElevations(const std::string& path,
                                                            const std::atomic<bool>* cancel,
                                                            std::string& error) const = 0;
    // Makes the raster `target` in `format`, shaped and placed as `shape`: one band, or one
    // band per name in `bandNames`, each described by it, and carrying `description` where the
    // format holds metadata. Nothing replaces the target before the sink's Commit(). `formatName`
    // gets the format's long name; lines the user should see go to `warnings`. Writing stops soon
    // once `cancel` (when set) becomes true. Null with one line in `error` on failure.
    virtual std::unique_ptr<MonthsCellSink> CreateRaster(
        const std::string& target, const OutputFormat& format, const GridShape& shape, float noData,
        const std::vector<std::string>& bandNames, const RasterDescription& description,
        const std::atomic<bool>* cancel, std::string& formatName,
        std::vector<std::string>& warnings, std::string& error) const = 0;

    // Converts every point (x, y) from the coordinate system `from` (as a user names one:
    // "EPSG:4326", WKT, a PROJ string) into that of the .prj text `to`, x and y in the order of
    // GIS programs (east, then north: longitude before latitude). `converted[i]` says whether
    // point i could be. One line when either system is unknown, else nothing.
    virtual std::string TransformPoints(const std::string& from, const std::string& to,
                                        std::vector<std::array<double, 2>>& points,
                                        std::vector<bool>& converted) const {
        (void)from, (void)to, (void)points, (void)converted;
        return "this program cannot convert between coordinate systems";
    }
    // Whether the texts of two .prj files describe one coordinate system.
    virtual bool SameCoordinateSystem(const std::string& a, const std::string& b) const {
        return a == b;
    }
};

}  // namespace zorvale
