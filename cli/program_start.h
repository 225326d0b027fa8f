#pragma once

// What zorvale-cli takes from the system as it starts: program_start.cpp on POSIX systems,
// program_start_windows.cpp on Windows.

#include <string>
#include <vector>

namespace zorvale::cli {

// Makes standard input, output and error pass bytes as they are (Windows would otherwise turn
// a line end into CR LF and stop reading at a Ctrl-Z), and lets a console show UTF-8 text.
void PrepareStandardStreams();

// The arguments after the program's name, as UTF-8 text: on Windows from the UTF-16 command
// line, so that a path with blanks or letters of any language comes through whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace zorvale::cli
