// The one file of zorvale-cli that calls the system's loader.

#include "raster_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace zorvale::cli {

GridJobFunction LoadRasterJob(std::string& error) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string module = (program.parent_path() / "zorvale-raster.so").string();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load the raster support " + module + ": " +
                (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    // Stays loaded until the program ends.
    using Entry = GridJobFunction (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "zorvale_grid_job"));
    if (entry == nullptr) {
        error = module + ": is not Zorvale's raster support";
        return nullptr;
    }
    return entry();
}

}  // namespace zorvale::cli
