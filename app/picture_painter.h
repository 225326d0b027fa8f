#pragma once

#include <QImage>

#include "calc/picture/picture.h"

class QPainter;

namespace zorvale {

// Draws `picture` with `painter` in the picture's own pixels (scale the painter to draw it at
// another size), item by item as the PNG renderer of the command line draws them: the maps
// stretched without smoothing and replacing what is under them, so no data leaves a hole.
void PaintPicture(QPainter& painter, const Picture& picture);

// The picture drawn at `size` (its own size when empty) on a transparent image, in
// `pixelRatio` pixels of the image to one of `size`, as a screen of that device pixel ratio
// shows it at `size` with every pixel of its own.
QImage PictureImage(const Picture& picture, QSize size = {}, double pixelRatio = 1.0);

}  // namespace zorvale
