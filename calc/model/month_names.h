#pragma once

#include <array>
#include <optional>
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

// The month a field of a station file or a lapse table names: its number 1 to 12 (digits only,
// a leading zero allowed: "7", "07"), its English name or the name's first three letters, in
// any case ("July", "jul", "JUL"). None for anything else.
std::optional<int> MonthFromText(std::string_view text);

}  // namespace zorvale
