#pragma once

// How long a run took is in zorvale-cli's summary lines ("wrote t.asc in 0.45 s: ..."); tests
// of what the lines say put "T" in its place.

#include <regex>
#include <string>

namespace zorvale::test_support {

inline std::string WithTimesAsT(const std::string& text) {
    static const std::regex kTime(
        " in ([0-9]+\\.[0-9]+ s|[0-9]+ min [0-9]+ s|[0-9]+ h [0-9]+ min):");
    return std::regex_replace(text, kTime, " in T:");
}

}  // namespace zorvale::test_support
