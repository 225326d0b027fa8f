#include "window_place.h"

#include <algorithm>
#include <array>

namespace zorvale {
namespace {

// The part of the screen on one side of `other`, and where a window of `size` stands in it.
struct Side {
    QRect room;
    bool across;  // right or left of `other`, so level with its top; else below or above it
};

QRect PlacedIn(const Side& side, QSize size, const QRect& other) {
    const QRect& room = side.room;
    QRect placed(QPoint(0, 0), size);
    if (side.across) {
        // Beside the edge that touches `other`.
        const int x = room.right() < other.left() ? room.right() + 1 - size.width() : room.left();
        placed.moveTo(x, std::clamp(other.top(), room.top(),
                                    std::max(room.top(), room.bottom() + 1 - size.height())));
    } else {
        const int y = room.bottom() < other.top() ? room.bottom() + 1 - size.height() : room.top();
        placed.moveTo(std::clamp(other.left(), room.left(),
                                 std::max(room.left(), room.right() + 1 - size.width())),
                      y);
    }
    return placed;
}

}  // namespace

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

QRect BesideWindow(QSize size, const QRect& other, const QRect& screen, QSize smallest,
                   QSize around) {
    const QRect fallback = OnScreen(QRect(QPoint(other.right() + 1, other.top()), size), screen);
    if (screen.isEmpty()) return fallback;
    const std::array<Side, 4> sides{{
        {QRect(QPoint(other.right() + 1, screen.top()), screen.bottomRight()), true},
        {QRect(screen.topLeft(), QPoint(other.left() - 1, screen.bottom())), true},
        {QRect(QPoint(screen.left(), other.bottom() + 1), screen.bottomRight()), false},
        {QRect(screen.topLeft(), QPoint(screen.right(), other.top() - 1)), false},
    }};
    for (const Side& side : sides) {
        if (side.room.width() >= size.width() && side.room.height() >= size.height()) {
            return PlacedIn(side, size, other);
        }
    }
    // No side holds the whole window: the one where its content is largest, shrunk to fit.
    const QSize content = (size - around).expandedTo(QSize(1, 1));
    const Side* best = nullptr;
    QSize bestSize;
    qint64 bestArea = -1;
    for (const Side& side : sides) {
        if (side.room.width() < smallest.width() || side.room.height() < smallest.height()) {
            continue;
        }
        const QSize shrunk =
            content.scaled((side.room.size() - around).expandedTo(QSize(1, 1)), Qt::KeepAspectRatio)
                .boundedTo(content);
        const QSize fitted = (shrunk + around).expandedTo(smallest).boundedTo(side.room.size());
        const qint64 area =
            qint64(fitted.width() - around.width()) * (fitted.height() - around.height());
        if (best == nullptr || area > bestArea) {
            best = &side;
            bestSize = fitted;
            bestArea = area;
        }
    }
    return best != nullptr ? PlacedIn(*best, bestSize, other) : fallback;
}

}  // namespace zorvale
