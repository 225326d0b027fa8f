#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorvale {

// Why the temperatures cannot be written to `target` through GDAL's driver `driver` (its
// short name, e.g. "PNG"; empty: GTiff) with `creationOptions` ("NAME=VALUE"), as one line
// for the user; none when they can. Asked before anything is read or written, it refuses a
// driver GDAL does not have or that writes no rasters, one whose cells cannot hold Float32
// (PNG, JPEG, GIF would clip the temperatures to bytes), one that writes no file (MEM keeps
// the grid in memory), and a creation option the driver does not take or a value it refuses.
std::optional<std::string> OutputDriverRefusal(const std::string& target, const std::string& driver,
                                               const std::vector<std::string>& creationOptions);

}  // namespace zorvale
