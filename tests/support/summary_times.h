#pragma once

// How long a run took is in zorvale-cli's summary lines ("wrote t.asc in 0.45 s: ..."); tests
// of what the lines say put "T" in its place.

#include <cctype>
#include <string>
#include <string_view>

namespace zorvale::test_support {

namespace summary_times {

// The length of a run of digits at the start of `text`.
inline std::size_t Digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    return n;
}

// The length of a time at the start of `text` followed by ':' ("0.45 s", "2 min 05 s",
// "1 h 02 min"), or 0 when none starts there.
inline std::size_t TimeLength(std::string_view text) {
    const std::size_t whole = Digits(text);
    if (whole == 0) return 0;
    std::string_view rest = text.substr(whole);
    const auto unitThen = [&](std::string_view unit) {
        return rest.substr(0, unit.size()) == unit;
    };
    if (!rest.empty() && rest[0] == '.') {
        const std::size_t fraction = Digits(rest.substr(1));
        if (fraction == 0) return 0;
        rest = rest.substr(1 + fraction);
        return unitThen(" s:") ? whole + 1 + fraction + 2 : 0;
    }
    for (const auto& [first, second] :
         {std::pair<std::string_view, std::string_view>{" min ", " s:"}, {" h ", " min:"}}) {
        if (!unitThen(first)) continue;
        const std::string_view after = rest.substr(first.size());
        const std::size_t next = Digits(after);
        if (next == 0 || after.substr(next, second.size()) != second) return 0;
        return whole + first.size() + next + second.size() - 1;
    }
    return 0;
}

}  // namespace summary_times

inline std::string WithTimesAsT(const std::string& text) {
    std::string result;
    std::size_t at = 0;
    while (true) {
        const std::size_t in = text.find(" in ", at);
        if (in == std::string::npos) break;
        const std::size_t length = summary_times::TimeLength(std::string_view(text).substr(in + 4));
        if (length == 0) {
            result.append(text, at, in + 4 - at);
            at = in + 4;
            continue;
        }
        result.append(text, at, in - at);
        result += " in T";
        at = in + 4 + length;
    }
    result.append(text, at, std::string::npos);
    return result;
}

// The line after the summaries of a one-station run on the seven-cell example grid (900, 1200,
// 1500, 1501, 4600, -9999, 1000), whose first cell comes before its first band cell and so
// takes the station's temperature unchanged; `months` is "July and January: " in a run of
// several months, said once for them all. A grid of several copies of it has one such cell of
// `dataCells`. A lone station cannot fit its rates, and is not offered --fit-lapse-rates.
inline std::string UnratedLine(const std::string& months = "", const char* dataCells = "6") {
    return "zorvale-cli: " + months + "1 of " + dataCells +
           " cells come before the first cell in a band of the lapse table, in reading "
           "order, and take the station's temperature unchanged; a lapse table with a band for "
           "them (--lapse-table) or --model layered avoids it\n";
}

}  // namespace zorvale::test_support
