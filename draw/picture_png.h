#pragma once

#include <string>

#include "calc/picture/picture.h"

namespace zorvale {

// Draws `picture` with cairo into a PNG file of its size at `path`, which it creates or
// replaces (the caller writes to a temporary and renames it). False, with `error` saying why in
// one line naming the file, when the picture cannot be drawn or written.
bool WritePicturePng(const Picture& picture, const std::string& path, std::string& error);

}  // namespace zorvale
