#pragma once

#include <memory>
#include <optional>

#include "calc/engine/grid_pass.h"
#include "calc/engine/grid_source.h"
#include "calc/engine/sites_sink.h"
#include "calc/sites/sites_file.h"

namespace zorvale {

class RasterLibrary;

// The steps of a run of sites that GridPass takes besides its own.

// Whether the request writes a table of sites rather than grids.
inline bool WritesSites(const PassRequest& request) {
    return !request.sitesFile.empty();
}

// The request's sites, read before the elevation grid; none, with the file's mistake in
// `outcome` (Refused), when the file is wrong.
std::optional<SitesTable> ReadRequestSites(const PassRequest& request, PassOutcome& outcome);

// Places the sites on the grid of `source` and makes the sink of their table, with `source`
// wrapped to note their cells' elevations as it reads them. The sites are in the grid's
// coordinate system unless the request names theirs (sitesCrs), which the raster library then
// converts from; a .prj beside the sites file names theirs too, and sites whose .prj names
// another system than the grid's are refused unless the request names one. Null, with
// `outcome` set, when the sites cannot be placed or the file cannot be made.
std::unique_ptr<SitesSink> MakeSitesSink(const PassRequest& request, const RasterLibrary* rasters,
                                         SitesTable sites, std::unique_ptr<ElevationSource>& source,
                                         PassOutcome& outcome);

// Whether placing the sites needs the raster library: to convert them, or to compare the
// coordinate system of a .prj beside the sites file with the grid's.
bool SitesNeedRasterLibrary(const PassRequest& request);

}  // namespace zorvale
