#pragma once

#include <string>
#include <vector>

namespace zorvale {

// A file a run reads, and what it is, as a refusal names it: "the elevation grid itself".
struct InputFile {
    std::string path;
    std::string what;
};

// What a file a run writes is, for a refusal to name it.
enum class OutputKind { Grid, Picture, CrossValidation };

// A file a run writes and the files it writes beside it (the .prj of an ESRI ASCII grid).
struct OutputTarget {
    std::string path;
    std::vector<std::string> companions;
    OutputKind kind = OutputKind::Grid;
};

// The elevation grid ("-" is standard input, which no output can be) and the .prj beside it,
// as the inputs of a run.
std::vector<InputFile> ElevationInputs(const std::string& elevationPath);

// The grid `path` and, unless it is written as a stream, its .prj.
OutputTarget AsciiOutput(const std::string& path);

// Why the run must not start, in one line, or empty: an output or a file beside one that is a
// file the run reads (links, "." and ".." resolved, hard links found), an output named as its
// own companion ("t.prj"), two outputs that are one file, or an output that is a block device
// or a folder. Checked before anything is read or written. A refusal names what each file is
// (a grid, the file beside one, the picture, the cross-validation table).
std::string RefuseHarmfulOutputs(const std::vector<InputFile>& inputs,
                                 const std::vector<OutputTarget>& outputs);

}  // namespace zorvale
