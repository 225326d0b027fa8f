#pragma once

// What `zorvale-cli --progress=lines` says on standard error, taken apart.

#include <string>
#include <vector>

namespace zorvale::test_support {

// The "NN%" lines at the start of `err`, as numbers; every line after them goes to `rest`.
std::vector<int> PercentLines(const std::string& err, std::string& rest);

// Whether `percents` climb, each above the one before, to 100.
bool ClimbToAHundred(const std::vector<int>& percents);

}  // namespace zorvale::test_support
