// The one file of zorvale-cli that calls the system's loader.

#include "raster_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace zorvale::cli {

GridJobFunction LoadRasterJob(std::string& error) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // Beside the program in the build folder; in the library folder once installed.
    void* handle = nullptr;
    std::string reason;
    for (const std::filesystem::path& module :
         {folder / "zorvale-raster.so",
          folder / ZORVALE_RASTER_MODULE_FROM_BIN / "zorvale-raster.so"}) {
        if (!std::filesystem::exists(module, ec)) continue;
        handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) break;
        const char* why = dlerror();
        reason = module.string() + ": " + (why != nullptr ? why : "unknown reason");
    }
    if (handle == nullptr) {
        error = "cannot load the raster support (zorvale-raster.so): " +
                (reason.empty() ? std::string("not installed beside ") + folder.string() : reason);
        return nullptr;
    }
    // Stays loaded until the program ends.
    using Entry = GridJobFunction (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "zorvale_grid_job"));
    if (entry == nullptr) {
        error = "zorvale-raster.so is not Zorvale's raster support";
        return nullptr;
    }
    return entry();
}

}  // namespace zorvale::cli
