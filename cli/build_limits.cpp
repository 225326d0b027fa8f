#include "build_limits.h"

namespace zorvale::cli {

// This build reads and writes every raster (through zorvale-cli-raster) and draws pictures.
std::string BeyondThisBuild(const PassRequest&) {
    return {};
}

const char* BuildNote() {
    return "";
}

}  // namespace zorvale::cli
