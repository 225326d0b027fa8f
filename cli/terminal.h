#pragma once

// What zorvale-cli asks of the terminal: the one place with its POSIX calls, beside signals.

namespace zorvale::cli {

// Whether standard error is a terminal, where the progress bar is drawn.
bool StandardErrorIsTerminal();

// The width of the terminal of standard error in columns: as the terminal says, else the
// COLUMNS setting, else 80.
int StandardErrorColumns();

}  // namespace zorvale::cli
