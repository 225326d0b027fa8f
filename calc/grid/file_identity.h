#pragma once

#include <filesystem>
#include <string>

namespace zorvale {

// Whether two paths name the same file, whether it exists yet or not: through links, "." and
// "..", and hard links. "-" (standard input or output) is only ever itself. The one test of
// sameness in the program: an output that is an input, or two outputs that are one file.
bool NameTheSameFile(const std::string& a, const std::string& b);

// What an output's target is before the run writes it.
enum class TargetKind {
    New,          // nothing there yet (a link to nothing is replaced itself)
    RegularFile,  // replaced as a whole once complete
    Stream,       // "-", a FIFO, a terminal, /dev/null: written as it comes, never replaced
    Folder,       // refused
    BlockDevice,  // refused: a disk is never written
    Device,       // refused: a Windows device named like a file (CON, COM1, ...; not NUL)
};
TargetKind KindOfTarget(const std::string& target);

// The refusal of an output that is a Windows device (TargetKind::Device), naming the device.
std::string DeviceRefusal(const std::string& target);

// The file that writing `target` changes: the file a link points to, when it points to one
// (the link is kept), else `target` itself.
std::filesystem::path ResolvedTarget(const std::string& target);

}  // namespace zorvale
