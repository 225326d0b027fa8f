#pragma once

#include <functional>

namespace zorvale::fault_hooks {

// The places where a pass meets the system's limits: a thread that will not start, memory that
// runs out while a block is read, swept or written. Tests set `hook` to throw there, so that
// each failure can be shown to end the pass cleanly; the program never sets it.
enum class Site { ThreadStart, Reader, Worker, Writer };

inline std::function<void(Site)> hook;

inline void At(Site site) {
    if (hook) hook(site);
}

}  // namespace zorvale::fault_hooks
