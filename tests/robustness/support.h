#pragma once

// What the robustness tests share besides the common test support: generated grids, and
// zorvale-cli run as a child process as the unprivileged user or with fixed answers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "scratch_folder.h"

namespace zorvale::robustness {

namespace fs = std::filesystem;

// Whether this build runs under a sanitizer that reserves vast address space, so that a memory
// ceiling on a child would stop it for the wrong reason. The CLI is built with the same flags.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kReservesAddressSpace = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kReservesAddressSpace = true;
#else
inline constexpr bool kReservesAddressSpace = false;
#endif
#else
inline constexpr bool kReservesAddressSpace = false;
#endif

using namespace zorvale::test_support;

// Writes a grid of cols x rows cells: a short header with a negative xllcorner and
// NODATA_value -9999, then one row per line, one-decimal elevations from about -50 to 4400
// (both lapse bands and beyond) and a few -9999 cells. The same arguments give the same bytes.
void WriteGeneratedGrid(const fs::path& file, std::uint32_t cols, std::uint32_t rows,
                        std::uint32_t seed);

// Why the permission tests cannot run `program` as an unprivileged user here, or nothing when
// they can (also when the tests do not run as root: then they are unprivileged already).
std::optional<std::string> CannotRunUnprivileged(const std::string& program);

// Makes a path the unprivileged user may enter and write (a no-op when not running as root).
void OpenToUnprivileged(const fs::path& path);

// zorvale-cli's arguments for a run from `dem` to `out` with a fixed anchor station (15 degrees
// at 1200) and month 7, followed by `extra`.
std::vector<std::string> CliArgs(const fs::path& dem, const fs::path& out,
                                 const std::vector<std::string>& extra = {});

}  // namespace zorvale::robustness
