/*
 * Decides, before a run writes anything, whether its outputs would damage a file it reads or one
 * another. Callers describe inputs and outputs as plain structs, and the check flattens each
 * output and its companions into one list, rejecting unsuitable targets on the way. That list is
 * then compared with the inputs, and last with itself. The first problem found ends the check and
 * becomes the message, so the order of the steps decides which one the user sees.
 */
#include "calc/grid/output_collisions.h"

#include <filesystem>
#include <system_error>

#include "calc/grid/file_identity.h"
#include "calc/grid/path_text.h"
#include "calc/grid/platform_files.h"
#include "calc/grid/prj_file.h"

namespace zorvale {
namespace {

constexpr const char* kChooseAnother = "; choose another file for the temperatures";

// "; choose another file for the picture": what a refusal of an output ends with.
std::string ChooseAnother(OutputKind kind) {
    switch (kind) {
        case OutputKind::Picture:
            return "; choose another file for the picture";
        case OutputKind::CrossValidation:
            return "; choose another file for the cross-validation table";
        case OutputKind::Grid:
            break;
    }
    return kChooseAnother;
}

// One file the run would write, and how a message names it.
struct Written {
    std::string path;
    // Equal to path for an output itself and longer for a companion; the choice of punctuation in
    // the input refusal rests on that difference.
    std::string shown;
    // An index into the outputs vector: it keeps an output from being compared with its own
    // companions, and finds the grid a companion belongs to.
    std::size_t output;  // which output it belongs to
    OutputKind kind;
    bool companion;
};

// The file as another kind of output names it: "the temperature grid t.asc".
std::string WithItsKind(const Written& file, const OutputTarget& output) {
    // Tested before the kind, because a companion carries the kind of its output and would
    // otherwise be named as the output itself.
    if (file.companion) return "the file written beside the temperature grid " + output.path;
    switch (file.kind) {
        case OutputKind::Picture:
            return "the picture " + file.path;
        case OutputKind::CrossValidation:
            return "the cross-validation table " + file.path;
        case OutputKind::Grid:
            break;
    }
    return "the temperature grid " + file.path;
}

}  // namespace

std::vector<InputFile> ElevationInputs(const std::string& elevationPath) {
    if (elevationPath == "-" || elevationPath.empty()) return {};
    std::vector<InputFile> inputs{{elevationPath, "the elevation grid itself"}};
    std::error_code ec;
    // Both spellings are tried since a file system may tell them apart: dem.asc gives dem.prj and
    // dem.PRJ. Where it does not, the same file may be listed twice, which changes nothing, as the
    // first match ends the search.
    for (const char* extension : {".prj", ".PRJ"}) {
        const std::string prj = TextOf(PathOf(elevationPath).replace_extension(extension));
        if (std::filesystem::exists(PathOf(prj), ec)) {
            inputs.push_back({prj, "the coordinate system of the elevation grid"});
        }
    }
    return inputs;
}

OutputTarget AsciiOutput(const std::string& path) {
    // The kind is left out of both results, so it keeps its default, Grid.
    if (KindOfTarget(path) == TargetKind::Stream) return {path, {}};
    return {path, {PrjPathFor(path)}};
}

std::string RefuseHarmfulOutputs(const std::vector<InputFile>& inputs,
                                 const std::vector<OutputTarget>& outputs) {
    std::vector<Written> written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputTarget& output = outputs[i];
        switch (KindOfTarget(output.path)) {
            case TargetKind::Folder:
                return output.path + ": is a folder, not a file";
            case TargetKind::BlockDevice:
                return output.path + ": is a block device" + ChooseAnother(output.kind);
            case TargetKind::Device:
                return DeviceRefusal(output.path);
            case TargetKind::RegularFile:
                // On POSIX systems a rename needs no write permission on the file it replaces, so
                // a read-only target has to be caught here.
                if (platform::IsReadOnly(output.path)) {
                    return output.path + ": is read-only" + ChooseAnother(output.kind);
                }
                break;
            default:
                break;
        }
        written.push_back({output.path, output.path, i, output.kind, false});
        for (const std::string& companion : output.companions) {
            // Must be checked here: the pairwise comparison at the end skips entries of the same
            // output.
            if (NameTheSameFile(companion, output.path)) {
                return output.path + ": is the name of the file written beside it (" + companion +
                       ")" + kChooseAnother;
            }
            if (KindOfTarget(companion) == TargetKind::BlockDevice) {
                return companion + ", written beside " + output.path + ", is a block device" +
                       kChooseAnother;
            }
            if (platform::IsReadOnly(companion)) {
                return companion + ", written beside " + output.path + ", is read-only" +
                       ChooseAnother(output.kind);
            }
            written.push_back(
                {companion, companion + ", written beside " + output.path, i, output.kind, true});
        }
    }
    for (const Written& file : written) {
        if (file.path == "-") continue;
        for (const InputFile& input : inputs) {
            if (input.path == "-" || !NameTheSameFile(input.path, file.path)) continue;
            // An output itself: "t.asc: is ..."; a file beside one: "t.prj, written beside ...".
            const bool itself = file.shown == file.path;
            return file.shown + (itself ? ": is " : ", is ") + input.what +
                   ChooseAnother(file.kind);
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // With grid t.asc, its companion t.prj and a picture t.prj, the list holds three
            // entries. The pair of the first two is skipped, both being output 0; then the third
            // matches the second, and the picture is refused as the file written beside the
            // temperature grid t.asc.
            if (written[i].output == written[j].output) continue;
            if (!NameTheSameFile(written[j].path, written[i].path)) continue;
            if (written[i].kind == OutputKind::Grid && written[j].kind == OutputKind::Grid) {
                return written[j].shown + " and " + written[i].shown +
                       " are the same file; each month needs a file of its own";
            }
            // The later is the picture or the cross-validation table: it is refused, naming
            // the output it would overwrite.
            return written[i].shown + ": is " +
                   WithItsKind(written[j], outputs[written[j].output]) +
                   ChooseAnother(written[i].kind);
        }
    }
    return {};
}

}  // namespace zorvale
