#pragma once

#include <exception>
#include <new>
#include <string>

#include "calc/engine/grid_pass.h"

namespace zorvale {

// "OUT: WHY; the temperature grid was not written" for a run of one output, and "WHY; no
// temperature grid was written" for a run of several, or of none named.
inline std::string NotWritten(const PassRequest& request, const std::string& why) {
    if (request.outputs.size() == 1 && !request.outputs[0].empty()) {
        return request.outputs[0] + ": " + why + "; the temperature grid was not written";
    }
    return why + "; no temperature grid was written";
}

// Runs a whole pass and turns whatever it throws into an outcome with status OutputError, its
// message made by notWritten(why). The files were closed on the way out, and the temporary
// files removed, by their own destructors.
template <typename Pass, typename NotWrittenWords>
PassOutcome CatchingFailures(Pass pass, NotWrittenWords notWritten) {
    PassOutcome failed;
    failed.status = PassStatus::OutputError;
    try {
        return pass();
    } catch (const std::bad_alloc&) {
        try {
            failed.message = notWritten("not enough memory");
        } catch (const std::bad_alloc&) {
            // Not even room for the words: the status alone tells.
        }
    } catch (const std::exception& e) {
        try {
            failed.message = notWritten(std::string("stopped: ") + e.what());
        } catch (const std::bad_alloc&) {
        }
    }
    return failed;
}

}  // namespace zorvale
