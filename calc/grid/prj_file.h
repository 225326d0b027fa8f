#pragma once

#include <memory>
#include <optional>
#include <string>

#include "calc/grid/output_file.h"
#include "calc/grid/output_set.h"

namespace zorvale {

// The coordinate system file that GIS programs keep beside an ESRI ASCII grid: the grid's name
// with the extension .prj ("dem.asc" -> "dem.prj").
std::string PrjPathFor(const std::string& gridPath);

// The text of the .prj beside an elevation grid (also spelled .PRJ), or none when there is
// none. A .prj that exists but cannot be read is an error, in `error`.
std::optional<std::string> ReadPrjBeside(const std::string& gridPath, std::string& error);

// Writes `text` into a temporary file beside the .prj of `gridPath`; the caller commits it
// once the grid itself is in place. Null with `error` set on failure. A grid written as a
// stream (standard output, a FIFO, /dev/null) has no .prj: the file returned then writes
// nowhere.
std::unique_ptr<OutputFile> StagePrj(const std::string& gridPath, const std::string& text,
                                     std::string& error);

// The coordinate system beside an ESRI ASCII temperature grid, the same on every road: the
// grid gets the .prj of the elevation grid, `inputPrj` as ReadPrjBeside gave it, copied as it
// stands (even one GDAL cannot read). When the elevations have none, a .prj at the target
// (left from an earlier grid, whose coordinate system it describes) is removed together with
// the replacement: at Commit(), not before. Nothing for a grid written as a stream. False with
// `error` set when the .prj cannot be staged.
bool StagePrjOfGrid(OutputSet& set, const std::string& gridPath,
                    const std::optional<std::string>& inputPrj, std::string& error);

}  // namespace zorvale
