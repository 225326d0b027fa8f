// The one file with calls on the memory allocator, in zorvale-cli, zorvale-cli-raster and the
// Python module (whose threads of the pass allocate as the command line's do).

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorvale::cli {
namespace {

// Under a ceiling on the address space (`ulimit -v`), glibc's allocator reserves 64 MB of it
// for every thread that allocates, in an arena of its own: the more room the ceiling leaves,
// the more arenas are made, until a run that passed under a lower ceiling fails under a higher
// one. One arena for every thread makes the room a run needs the same under every ceiling; the
// pass allocates its buffers before its threads start, so they seldom wait for each other.
bool CapArenasUnderACeiling() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
#if defined(__GLIBC__)
    return mallopt(M_ARENA_MAX, 1) == 1;
#else
    return false;
#endif
}

// Before main(), and before the raster library starts threads of its own; in the Python
// module, when it is imported.
[[maybe_unused]] const bool arenasCapped = CapArenasUnderACeiling();

}  // namespace
}  // namespace zorvale::cli
