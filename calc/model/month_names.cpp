/*
 * Reads a month field by its first character: a digit sends it to a number parse, anything else to
 * the name table.
 */
#include "calc/model/month_names.h"

#include <charconv>

#include "calc/numbers/csv_rows.h"

namespace zorvale {
std::optional<int> MonthFromText(std::string_view text) {
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        int month = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), month);
        // The whole field must be consumed, so "7.5" or "7 " is refused rather than read as 7.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        if (month < 1 || month > 12) return std::nullopt;
        return month;
    }
    for (int month = 1; month <= 12; ++month) {
        const std::string_view name = kMonthNames[month - 1];
        if (SameName(text, name) || SameName(text, name.substr(0, 3))) return month;
    }
    return std::nullopt;
}

}  // namespace zorvale
