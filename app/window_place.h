#pragma once

#include <QRect>
#include <QSize>

namespace zorvale {

// Where a window of `window`'s place and size stands wholly on a screen whose free area is
// `screen`: its own place where that fits, else moved (not resized) the least that brings it in;
// a window larger than the screen puts its top left corner, with the title and the close box,
// at the screen's.
QRect OnScreen(const QRect& window, const QRect& screen);

// Where a window of `size` (with its frame) stands on `screen` beside the window whose frame is
// `other`, touching it and covering none of it: right of it, else left, else below, else above,
// the first side with room for the whole size, level with `other`'s top (or left) edge as far
// as the screen lets it. Where no side has room, the side where the window's content is
// largest: the content is what `size` holds besides `around` (a map, say, besides its frame
// and buttons), shrunk to the room with its proportions kept, and the window to it, never below
// `smallest`; only where not even `smallest` fits anywhere does it cover `other`, then standing
// on the screen as OnScreen puts it.
QRect BesideWindow(QSize size, const QRect& other, const QRect& screen, QSize smallest,
                   QSize around = QSize(0, 0));

}  // namespace zorvale
