/*
 * Turns the text of --month into month numbers, and a month number into an output path. A text
 * with no comma, no range dash and no "all" is one month with its own messages. Anything else is
 * cut at the commas, and each item adds one month, a range or all twelve through the same
 * duplicate check. The first mistake ends the parse with a message quoting the whole input and no
 * partial list; on success `error` keeps whatever it held.
 */
#include "calc/request/month_list.h"

#include <array>

#include "calc/grid/ascii_case.h"
#include "calc/model/month_names.h"
#include "calc/numbers/answers.h"

namespace zorvale {
namespace {

// The result is a view into `text`, so it is valid only as long as the caller's characters are.
// Blanks alone give an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A month by its number, its English name or the name's first three letters, in any case.
std::optional<int> MonthOf(std::string_view text) {
    if (const auto month = ParseMonth(text)) return static_cast<int>(*month);
    for (int month = 1; month <= 12; ++month) {
        const std::string_view name = MonthName(month);
        // No two of the twelve names share their first three letters, so a short form fits one
        // month at most; "sept" fits neither form.
        if (EqualIgnoringAsciiCase(text, name) || EqualIgnoringAsciiCase(text, name.substr(0, 3))) {
            return month;
        }
    }
    return std::nullopt;
}

// Whether the user meant a name rather than a number: then the message speaks of names.
bool HasLetters(std::string_view text) {
    for (const char c : text) {
        if (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') return true;
    }
    return false;
}

bool IsAll(std::string_view text) {
    return EqualIgnoringAsciiCase(text, "all");
}

// Where a range's dash stands, or npos for a single month. A leading minus is a sign.
std::size_t RangeDash(std::string_view item) {
    // Starting at index 1 leaves "-3" a single item, while "6-8" has its dash at 1.
    return item.empty() ? item.npos : item.find('-', 1);
}

}  // namespace

std::optional<std::vector<int>> ParseMonthList(std::string_view text, std::string& error) {
    const std::string_view whole = Trimmed(text);
    const bool single =
        whole.find(',') == whole.npos && RangeDash(whole) == whole.npos && !IsAll(whole);
    if (single) {
        // One month alone: the message it has always had, unless a name was meant.
        if (const auto month = MonthOf(whole)) return std::vector<int>{*month};
        error = HasLetters(whole) ? "--month must be a month from 1 to 12 or its English name "
                                    "(July or jul), found '"
                                  : "--month must be a whole number from 1 to 12, found '";
        error += std::string(text) + "'";
        return std::nullopt;
    }
    const std::string in = " (in '" + std::string(text) + "')";
    std::vector<int> months;
    // Indexed by the month itself, 1 to 12; slot 0 stays unused.
    std::array<bool, 13> asked{};
    const auto add = [&](int month) {
        if (asked[month]) {
            error = "--month: month " + std::to_string(month) + " is given twice" + in;
            return false;
        }
        asked[month] = true;
        months.push_back(month);
        return true;
    };
    // Returns nullopt so that a caller can set the message and leave in one statement.
    const auto notAMonth = [&](std::string_view item) {
        error = "--month: '" + std::string(item) + "' is not a month from 1 to 12" +
                (HasLetters(item) ? " or a month's name" : "") + in;
        return std::nullopt;
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            Trimmed(text.substr(start, comma == text.npos ? text.npos : comma - start));
        // Catches "1,,3" and also "1,": there `start` equals the text's length, for which substr
        // gives an empty view rather than throwing.
        if (item.empty()) {
            error = "--month: an item of the list is empty" + in;
            return std::nullopt;
        }
        if (IsAll(item)) {
            // Goes through `add` like the rest, so "all,3" is refused because 3 is given twice.
            for (int month = 1; month <= 12; ++month) {
                if (!add(month)) return std::nullopt;
            }
        } else if (const std::size_t dash = RangeDash(item); dash != item.npos) {
            const std::string_view from = Trimmed(item.substr(0, dash));
            const std::string_view to = Trimmed(item.substr(dash + 1));
            const auto first = MonthOf(from);
            if (!first) return notAMonth(from);
            const auto last = MonthOf(to);
            if (!last) return notAMonth(to);
            // Equal ends pass, and "6-6" is June alone. A range does not wrap round the year:
            // "11-2" is refused, "11-12,1-2" is taken.
            if (*last < *first) {
                error = "--month: the range '" + std::string(item) + "' runs backwards" + in;
                return std::nullopt;
            }
            for (int month = *first; month <= *last; ++month) {
                if (!add(month)) return std::nullopt;
            }
        } else if (const auto month = MonthOf(item)) {
            if (!add(*month)) return std::nullopt;
        } else {
            return notAMonth(item);
        }
        if (comma == text.npos) break;
        start = comma + 1;
    }
    return months;
}

std::string OutputForMonth(std::string_view pattern, int month) {
    // Two digits with a leading zero: 7 gives "07", 12 gives "12". The terminating zero lets `+=`
    // take the array as a C string.
    const char digits[] = {static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10),
                           '\0'};
    std::string path;
    std::size_t start = 0;
    // The search goes on behind each placeholder in `pattern`, never in the built path. For month
    // 7, "a{month}/b{month}" becomes "a07/b07"; a pattern without a placeholder comes back
    // unchanged.
    for (std::size_t at; (at = pattern.find(kMonthPlaceholder, start)) != pattern.npos;) {
        path.append(pattern.substr(start, at - start));
        path += digits;
        start = at + kMonthPlaceholder.size();
    }
    path.append(pattern.substr(start));
    return path;
}

}  // namespace zorvale
