#pragma once

#include <charconv>
#include <string>

namespace zorvale {

// A fitted parameter as a method's summary names it: four significant digits, the shortest
// form (0.04211, 3.5e+04), a period whatever the locale.
inline void AppendSummaryNumber(std::string& text, double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4).ptr;
    text.append(buffer, end);
}

}  // namespace zorvale
