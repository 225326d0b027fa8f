#pragma once

#include <QRect>

namespace zorvale {

// Where a window of `window`'s place and size stands wholly on a screen whose free area is
// `screen`: its own place where that fits, else moved (not resized) the least that brings it in;
// a window larger than the screen puts its top left corner, with the title and the close box,
// at the screen's.
QRect OnScreen(const QRect& window, const QRect& screen);

}  // namespace zorvale
