// The one file of zorvale-cli that starts another program.

#include "raster_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "signals.h"

namespace zorvale::cli {

void RunRasterProgram(char** argv, std::string& error) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    int reason = ENOENT;
    for (const std::filesystem::path& program :
         {folder / "zorvale-cli-raster",
          folder / ZORVALE_RASTER_PROGRAM_FROM_BIN / "zorvale-cli-raster"}) {
        if (!std::filesystem::exists(program, ec)) continue;
        argv[0] = const_cast<char*>(program.c_str());
        // An interrupt while the companion loads GDAL waits for the companion's handlers.
        HoldInterrupts(true);
        execv(program.c_str(), argv);
        reason = errno;
        HoldInterrupts(false);
    }
    error = std::string(
                "cannot start zorvale-cli-raster, which reads and writes rasters other "
                "than ESRI ASCII grids: ") +
            std::strerror(reason);
}

}  // namespace zorvale::cli
