#pragma once

// What this build of zorvale-cli leaves out, told before a run starts: build_limits.cpp for the
// full build, build_limits_windows.cpp for the Windows build, which has no GDAL and no cairo.

#include <string>

#include "calc/engine/grid_pass.h"

namespace zorvale::cli {

// The line that refuses `request` as beyond this build, or empty when it can run it.
std::string BeyondThisBuild(const PassRequest& request);

// What the usage adds about this build, after the options; empty for the full build.
const char* BuildNote();

}  // namespace zorvale::cli
