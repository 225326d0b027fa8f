#pragma once

#include <array>
#include <string_view>

namespace zorvale {

// The months by their English names, 1 (January) to 12 (December).
inline constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

inline std::string_view MonthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view{};
}

}  // namespace zorvale
