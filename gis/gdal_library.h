#pragma once

#include "calc/engine/raster_library.h"

namespace zorvale {

// The raster library of the program: every raster GDAL reads as elevations, and temperatures
// written through any GDAL driver that can hold them.
class GdalLibrary : public RasterLibrary {
  public:
    std::string RefuseFormat(const std::string& target, const OutputFormat& format) const override;
    std::unique_ptr<ElevationSource> OpenElevations(const std::string& path,
                                                    const std::atomic<bool>* cancel,
                                                    std::string& error) const override;
    std::unique_ptr<MonthsCellSink> CreateRaster(
        const std::string& target, const OutputFormat& format, const GridShape& shape, float noData,
        const std::vector<std::string>& bandNames, const RasterDescription& description,
        const std::atomic<bool>* cancel, std::string& formatName,
        std::vector<std::string>& warnings, std::string& error) const override;
    std::string TransformPoints(const std::string& from, const std::string& to,
                                std::vector<std::array<double, 2>>& points,
                                std::vector<bool>& converted) const override;
    bool SameCoordinateSystem(const std::string& a, const std::string& b) const override;
};

// The one raster library a front end hands to GridPass.
const RasterLibrary& Rasters();

}  // namespace zorvale
