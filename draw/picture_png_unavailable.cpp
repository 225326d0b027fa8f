// The picture's writer of a build without cairo and libpng (the Windows build), which refuses
// --picture before a run starts; a run that came here all the same fails with this line.

#include "draw/picture_png.h"

namespace zorvale {

bool WritePicturePng(const Picture&, const std::string& path, std::string& error) {
    error = path + ": this build draws no pictures (it is built without cairo and libpng)";
    return false;
}

}  // namespace zorvale
