#include "program_start.h"

namespace zorvale::cli {

// POSIX streams pass bytes as they are, and arguments come as the bytes the user gave.
void PrepareStandardStreams() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace zorvale::cli
