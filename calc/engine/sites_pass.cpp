#include "calc/engine/sites_pass.h"

#include <array>

#include "calc/engine/raster_library.h"
#include "calc/grid/prj_file.h"

namespace zorvale {
namespace {

// Fails the pass with one line; Refused: the request cannot be carried out as asked.
std::nullptr_t Refuse(PassOutcome& outcome, std::string why,
                      PassStatus status = PassStatus::Refused) {
    outcome.status = status;
    outcome.message = std::move(why);
    return nullptr;
}

// Converts the sites from `from` into the grid's coordinate system; the sites GDAL cannot
// convert get a note instead of a cell. False with `outcome` set when it cannot convert at all.
bool Reproject(const PassRequest& request, const RasterLibrary* rasters, const GridShape& shape,
               SitesTable& sites, std::vector<SitePlace>& places, PassOutcome& outcome) {
    const std::string& from = request.sitesCrs;
    if (shape.prjText.empty()) {
        Refuse(outcome, shape.shownName + ": has no coordinate system to convert the sites of " +
                            request.sitesFile + " into from " + from);
        return false;
    }
    if (rasters == nullptr) {
        Refuse(outcome, "sites in another coordinate system need GDAL to convert them");
        return false;
    }
    std::vector<std::array<double, 2>> points;
    for (const Site& site : sites.sites) points.push_back({site.x, site.y});
    std::vector<bool> moved;
    if (std::string why = rasters->TransformPoints(from, shape.prjText, points, moved);
        !why.empty()) {
        Refuse(outcome, std::move(why));
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        sites.sites[i].x = points[i][0];
        sites.sites[i].y = points[i][1];
        if (!moved[i]) {
            places[i].note = "cannot be converted into the grid's coordinate system";
            places[i].unconverted = true;
        }
    }
    return true;
}

// What a .prj beside the sites file says against the grid's coordinate system: false, with
// `outcome` set, when the sites are in another one.
bool SameSystemAsGrid(const PassRequest& request, const RasterLibrary* rasters,
                      const std::string& sitesPrj, const GridShape& shape, PassOutcome& outcome) {
    const std::string prjPath = PrjPathFor(request.sitesFile);
    if (shape.prjText.empty()) {
        outcome.warnings.push_back(shape.shownName + " has no coordinate system, so the sites of " +
                                   request.sitesFile + " are taken as they stand, not in that of " +
                                   prjPath);
        return true;
    }
    if (sitesPrj == shape.prjText ||
        (rasters != nullptr && rasters->SameCoordinateSystem(sitesPrj, shape.prjText))) {
        return true;
    }
    Refuse(outcome, request.sitesFile + ": the sites are in another coordinate system (" + prjPath +
                        ") than " + shape.shownName +
                        "; name theirs (--points-crs) to have them converted");
    return false;
}

// Sites given in longitude and latitude for a projected grid all miss it, and a table of
// "outside the grid" alone does not say why: where most of them missed it and those look like
// degrees on a grid that is not in them, the run says what to give.
void HintAtDegrees(const PassRequest& request, const GridShape& shape, const SitesTable& sites,
                   const std::vector<std::array<double, 2>>& missed, PassOutcome& outcome) {
    if (shape.prjText.empty() || missed.size() * 2 <= sites.sites.size()) return;
    if (!DegreesOffAGridNotInDegrees(*shape.geoTransform, shape.columns, shape.rows, missed)) {
        return;
    }
    outcome.warnings.push_back(
        request.sitesFile + ": " + std::to_string(missed.size()) + " of " +
        std::to_string(sites.sites.size()) + " sites lie outside " + shape.shownName +
        ", and their coordinates look like longitude and latitude, which the grid's are not; if "
        "they are, name their coordinate system: --points-crs EPSG:4326");
}

}  // namespace

std::optional<SitesTable> ReadRequestSites(const PassRequest& request, PassOutcome& outcome) {
    std::string error;
    auto sites = ReadSitesFile(request.sitesFile, error);
    if (!sites) Refuse(outcome, std::move(error));
    return sites;
}

std::unique_ptr<SitesSink> MakeSitesSink(const PassRequest& request, const RasterLibrary* rasters,
                                         SitesTable sites, std::unique_ptr<ElevationSource>& source,
                                         PassOutcome& outcome) {
    const GridShape& shape = source->shape();
    if (!shape.geoTransform) {
        return Refuse(outcome, shape.shownName + ": has no place on the ground, so no site of " +
                                   request.sitesFile + " can be found on it");
    }
    std::vector<SitePlace> places(sites.sites.size());
    if (!request.sitesCrs.empty()) {
        if (!Reproject(request, rasters, shape, sites, places, outcome)) return nullptr;
    } else {
        std::string error;
        const auto prj = ReadPrjBeside(request.sitesFile, error);
        if (!error.empty()) return Refuse(outcome, std::move(error), PassStatus::InputError);
        if (prj && !SameSystemAsGrid(request, rasters, *prj, shape, outcome)) return nullptr;
    }
    std::vector<std::array<double, 2>> missed;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!places[i].note.empty()) continue;
        places[i].cell = CellOfPoint(*shape.geoTransform, shape.columns, shape.rows,
                                     sites.sites[i].x, sites.sites[i].y);
        if (places[i].cell) continue;
        places[i].note = "outside the grid";
        missed.push_back({sites.sites[i].x, sites.sites[i].y});
    }
    if (request.sitesCrs.empty()) HintAtDegrees(request, shape, sites, missed, outcome);
    std::vector<std::string> monthColumns;
    for (const float month : request.months) monthColumns.push_back(MonthColumn(month));
    std::string error;
    auto sink = SitesSink::Create(request.outputs[0], std::move(sites), places, shape.columns,
                                  std::move(monthColumns), error);
    if (!sink) return Refuse(outcome, std::move(error), PassStatus::OutputError);
    source = sink->Watch(std::move(source));
    return sink;
}

bool SitesNeedRasterLibrary(const PassRequest& request) {
    if (!WritesSites(request)) return false;
    if (!request.sitesCrs.empty()) return true;
    std::string error;
    return ReadPrjBeside(request.sitesFile, error).has_value() || !error.empty();
}

}  // namespace zorvale
