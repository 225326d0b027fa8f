// What zorvale-cli asks of the console on Windows (see terminal.h).

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "terminal.h"

namespace zorvale::cli {

// A console that takes the escape sequences the progress bar draws with (Windows 10 and later,
// once asked); an older console, a pipe or a file gets no bar.
bool StandardErrorIsTerminal() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return false;
    }
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int StandardErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        int value = 0;
        const char* end = columns + std::strlen(columns);
        const auto parsed = std::from_chars(columns, end, value);
        if (parsed.ec == std::errc() && parsed.ptr == end && value > 0) return value;
    }
    return 80;
}

}  // namespace zorvale::cli
