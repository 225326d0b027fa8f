#pragma once

#include <QPaintDevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

namespace zorvale {

// The window designs are measured in twips: 1440 to the inch, so 15 to the pixel on a screen of
// 96 dots per inch. Screens of other densities scale with their logical dpi.
inline int TwipsToPixels(int twips, int dotsPerInch) {
    return static_cast<int>(std::lround(twips * static_cast<double>(dotsPerInch) / 1440.0));
}

inline QPoint TwipsPoint(const QPaintDevice& device, int left, int top) {
    return {TwipsToPixels(left, device.logicalDpiX()), TwipsToPixels(top, device.logicalDpiY())};
}

inline QSize TwipsSize(const QPaintDevice& device, int width, int height) {
    return {TwipsToPixels(width, device.logicalDpiX()),
            TwipsToPixels(height, device.logicalDpiY())};
}

inline QRect TwipsRect(const QPaintDevice& device, int left, int top, int width, int height) {
    return {TwipsPoint(device, left, top), TwipsSize(device, width, height)};
}

}  // namespace zorvale
