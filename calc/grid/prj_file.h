#pragma once

#include <memory>
#include <optional>
#include <string>

#include "calc/grid/output_file.h"

namespace zorvale {

// The coordinate system file that GIS programs keep beside an ESRI ASCII grid: the grid's name
// with the extension .prj ("dem.asc" -> "dem.prj").
std::string PrjPathFor(const std::string& gridPath);

// The text of the .prj beside an elevation grid (also spelled .PRJ), or none when there is
// none. A .prj that exists but cannot be read is an error, in `error`.
std::optional<std::string> ReadPrjBeside(const std::string& gridPath, std::string& error);

// Writes `text` into a temporary file beside the .prj of `gridPath`; the caller commits it
// once the grid itself is in place. Null with `error` set on failure.
std::unique_ptr<OutputFile> StagePrj(const std::string& gridPath, const std::string& text,
                                     std::string& error);

}  // namespace zorvale
