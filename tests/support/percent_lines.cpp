/*
 * Splits captured progress output into its leading percentages and the remaining text, and checks
 * that such percentages strictly rise to 100.
 */
#include "percent_lines.h"

#include <algorithm>
#include <sstream>

namespace zorvale::test_support {

std::vector<int> PercentLines(const std::string& err, std::string& rest) {
    std::vector<int> percents;
    std::istringstream lines(err);
    std::string line;
    rest.clear();
    while (std::getline(lines, line)) {
        // Once rest holds anything, even a blank line's newline, later percentages stay in it; one
        // to three digits keep stoi from throwing.
        const bool percent =
            rest.empty() && line.size() >= 2 && line.size() <= 4 && line.back() == '%' &&
            std::all_of(line.begin(), line.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
        if (percent) {
            percents.push_back(std::stoi(line));
        } else {
            rest += line + "\n";
        }
    }
    return percents;
}

bool ClimbToAHundred(const std::vector<int>& percents) {
    // Equal neighbours fail too: 0, 50, 50, 100 is refused.
    return !percents.empty() && percents.back() == 100 &&
           std::adjacent_find(percents.begin(), percents.end(),
                              [](int a, int b) { return a >= b; }) == percents.end();
}

}  // namespace zorvale::test_support
