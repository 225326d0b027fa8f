#include "window_place.h"

#include <algorithm>

namespace zorvale {

QRect OnScreen(const QRect& window, const QRect& screen) {
    if (screen.isEmpty()) return window;
    // The furthest right and down the window may start and still end on the screen; never left
    // of or above the screen's own corner.
    const int right = std::max(screen.left(), screen.left() + screen.width() - window.width());
    const int bottom = std::max(screen.top(), screen.top() + screen.height() - window.height());
    QRect placed = window;
    placed.moveTo(std::clamp(window.x(), screen.left(), right),
                  std::clamp(window.y(), screen.top(), bottom));
    return placed;
}

}  // namespace zorvale
