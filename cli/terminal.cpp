/*
 * Looks at standard error, not standard output, so redirecting the output changes neither answer.
 */
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace zorvale::cli {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int StandardErrorColumns() {
    winsize size{};
    // Zero columns counts as no answer, so COLUMNS is tried next.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        int value = 0;
        const char* end = columns + std::strlen(columns);
        const auto parsed = std::from_chars(columns, end, value);
        // The whole text must be a positive number: "80x" is passed over.
        if (parsed.ec == std::errc() && parsed.ptr == end && value > 0) return value;
    }
    return 80;
}

}  // namespace zorvale::cli
