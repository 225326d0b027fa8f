#pragma once

// Switches the C locale to one that writes a decimal comma, for the tests that numbers are read
// and written with a period whatever the locale.

#include <clocale>
#include <cstring>

namespace zorvale::test_support {

// The name of the locale now in effect, or nullptr when none with a decimal comma is installed
// (the locale is then "C" again).
inline const char* UseDecimalCommaLocale() {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8",
                                "nl_NL.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"};
    for (const char* name : candidates) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            return name;
        }
    }
    std::setlocale(LC_ALL, "C");
    return nullptr;
}

}  // namespace zorvale::test_support
