#pragma once

#include <cpl_port.h>

#include <atomic>

namespace zorvale {

// A GDAL progress function that stops GDAL's work (a read, a write, a copy) as soon as the
// flag it is given as its data becomes true; no flag, no stop.
inline int CPL_STDCALL StopWhenCancelled(double, const char*, void* flag) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel == nullptr || !cancel->load() ? TRUE : FALSE;
}

}  // namespace zorvale
