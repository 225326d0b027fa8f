#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvale {

// The placeholder of --out that becomes each month's two-digit number.
inline constexpr std::string_view kMonthPlaceholder = "{month}";

// The months of --month: one month ("7", "July", "jul"), a list ("1,4,7", "dec,jan,feb"),
// ranges ("6-8", "jun-aug") or "all" (1 to 12), mixed as wished ("1-3,12"), each month once,
// in the order given; names in English, whole or their first three letters, in any case. On a
// mistake returns none and sets `error` to one line saying which item is wrong.
std::optional<std::vector<int>> ParseMonthList(std::string_view text, std::string& error);

// The output path of one month: every {month} in `pattern` replaced by its two digits.
std::string OutputForMonth(std::string_view pattern, int month);

}  // namespace zorvale
