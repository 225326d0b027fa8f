/*
 * Turns coordinate systems into .prj text and back, through GDAL's OGRSpatialReference. A system
 * the user names ends in PrjText like one taken from a raster, so both come out in the same ESRI
 * form.
 */
#include "gis/coordinate_system.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include "gis/gdal_messages.h"

namespace zorvale {

std::string PrjText(const OGRSpatialReference& system) {
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    char* wkt = nullptr;
    std::string text;
    if (system.exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr) text = wkt;
    // GDAL allocated this string, so CPLFree has to release it, whether or not the export
    // succeeded; a failed export gives an empty text.
    CPLFree(wkt);
    return text;
}

std::optional<OGRSpatialReference> FromPrjText(const std::string& text, std::string& error) {
    GdalMessages messages;
    OGRSpatialReference system;
    // Keeps x (easting or longitude) first, whatever axis order the system's authority defines.
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A .prj is one WKT line, or the older form of keyword lines that importFromESRI reads.
    char** lines = CSLTokenizeStringComplex(text.c_str(), "\r\n", FALSE, FALSE);
    const OGRErr result = system.importFromESRI(lines);
    CSLDestroy(lines);
    if (result != OGRERR_NONE) {
        error = messages.Reason("not a coordinate system GDAL knows");
        return std::nullopt;
    }
    return system;
}

std::optional<std::string> PrjTextOfUserSystem(const std::string& text, std::string& error) {
    StartGdal();
    GdalMessages messages;
    OGRSpatialReference system;
    if (system.SetFromUserInput(text.c_str()) != OGRERR_NONE) {
        error = "'" + text +
                "' is not a coordinate system GDAL knows: " + messages.Reason("no reason given");
        return std::nullopt;
    }
    return PrjText(system);
}

}  // namespace zorvale
