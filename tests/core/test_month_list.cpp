// The months of --month, and each month's output path from --out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/request/month_list.h"

namespace zorvale {
namespace {

// One row of the table below. Accepted rows give only the text and the months, while refused rows
// give an empty list and the full message.
struct ListCase {
    const char* text;
    std::vector<int> months;  // empty: refused with `error`
    // The default lets accepted rows leave the message out; the loop compares it only when
    // `months` is empty.
    const char* error = "";
};

// The expected message depends on the form of the text. A lone item such as '13' or '-7' gets the
// "must be" wording, while an item in a list or range is quoted by itself, followed by the whole
// text: '6-13' blames '13' and adds "(in '6-13')". Duplicates are found after ranges and names are
// resolved, so '1-5,4' repeats month 4 and 'jul,7' repeats month 7.
TEST(MonthList, ListsRangesAndAllInTheOrderGivenOrOneLineSayingWhichItemIsWrong) {
    const std::vector<ListCase> cases = {
        {"7", {7}},
        {"7.0000001", {7}},  // 7 in single precision, as a single month always was
        {" 12 ", {12}},
        {"1,4,7", {1, 4, 7}},
        {"7,4,1", {7, 4, 1}},
        {"6-8", {6, 7, 8}},
        {"5-5", {5}},
        {"1-3,12", {1, 2, 3, 12}},
        {"12, 1 - 2", {12, 1, 2}},
        {"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"ALL", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Names, whole or of three letters, in any case, alone, in lists and in ranges.
        {"jul", {7}},
        {"July", {7}},
        {"JULY", {7}},
        {" sEp ", {9}},
        {"september", {9}},
        {"May", {5}},
        {"jun-aug", {6, 7, 8}},
        {"June-August", {6, 7, 8}},
        {"dec,jan,feb", {12, 1, 2}},
        {"jan-mar,Dec", {1, 2, 3, 12}},
        {"3-may", {3, 4, 5}},
        {"13", {}, "--month must be a whole number from 1 to 12, found '13'"},
        {"-7", {}, "--month must be a whole number from 1 to 12, found '-7'"},
        {"", {}, "--month must be a whole number from 1 to 12, found ''"},
        {"1,13", {}, "--month: '13' is not a month from 1 to 12 (in '1,13')"},
        {"0,1", {}, "--month: '0' is not a month from 1 to 12 (in '0,1')"},
        {"1,Jully",
         {},
         "--month: 'Jully' is not a month from 1 to 12 or a month's name (in '1,Jully')"},
        {"jun-ja", {}, "--month: 'ja' is not a month from 1 to 12 or a month's name (in 'jun-ja')"},
        {"Jully",
         {},
         "--month must be a month from 1 to 12 or its English name (July or jul), found 'Jully'"},
        {"aug-jun", {}, "--month: the range 'aug-jun' runs backwards (in 'aug-jun')"},
        {"jul,7", {}, "--month: month 7 is given twice (in 'jul,7')"},
        {"1,2.5", {}, "--month: '2.5' is not a month from 1 to 12 (in '1,2.5')"},
        {"6-13", {}, "--month: '13' is not a month from 1 to 12 (in '6-13')"},
        {"-3,4", {}, "--month: '-3' is not a month from 1 to 12 (in '-3,4')"},
        {"6-", {}, "--month: '' is not a month from 1 to 12 (in '6-')"},
        {"8-6", {}, "--month: the range '8-6' runs backwards (in '8-6')"},
        {"1,4,1", {}, "--month: month 1 is given twice (in '1,4,1')"},
        {"1-5,4", {}, "--month: month 4 is given twice (in '1-5,4')"},
        {"all,3", {}, "--month: month 3 is given twice (in 'all,3')"},
        {"1,,4", {}, "--month: an item of the list is empty (in '1,,4')"},
        {"1,4,", {}, "--month: an item of the list is empty (in '1,4,')"},
        {",1", {}, "--month: an item of the list is empty (in ',1')"},
        {"1, ,4", {}, "--month: an item of the list is empty (in '1, ,4')"},
    };
    for (const ListCase& c : cases) {
        // The quotes keep blanks and the empty text visible in a failure report.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // Declared inside the loop so that no message from an earlier row can satisfy a later one.
        std::string error;
        const auto months = ParseMonthList(c.text, error);
        if (c.months.empty()) {
            EXPECT_FALSE(months.has_value());
            EXPECT_EQ(error, c.error);
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the optional. A
            // failure here leaves the test, so the remaining rows are not run.
            ASSERT_TRUE(months.has_value()) << error;
            // Vector equality also checks the order: '7,4,1' must give 7, 4, 1 and not a sorted
            // list.
            EXPECT_EQ(*months, c.months);
        }
    }
}

TEST(MonthList, EveryPlaceholderBecomesTheMonthsTwoDigits) {
    EXPECT_EQ(OutputForMonth("t_{month}.asc", 1), "t_01.asc");
    EXPECT_EQ(OutputForMonth("t_{month}.asc", 12), "t_12.asc");
    // Both the directory and the file name are filled in, so replacement does not stop at the
    // first match.
    EXPECT_EQ(OutputForMonth("{month}/t_{month}.asc", 7), "07/t_07.asc");
    EXPECT_EQ(OutputForMonth("t.asc", 7), "t.asc");
    // The placeholder is matched exactly: a capital M or a missing closing brace leaves the text
    // as it stands.
    EXPECT_EQ(OutputForMonth("t_{Month}{month.asc", 7), "t_{Month}{month.asc");
}

}  // namespace
}  // namespace zorvale
