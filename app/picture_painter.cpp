/*
 * Draws a Picture by visiting its items in list order, so later ones land on top of earlier ones.
 * PictureImage prepares a transparent image and a scaled painter, PaintPicture dispatches the
 * items, and Painter has an overload for each kind, working in the picture's own units.
 */
#include "picture_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace zorvale {
namespace {

QColor ColourOf(const Rgba& c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

QRect RectOf(const PixelRect& p) {
    return QRect(p.x, p.y, p.width, p.height);
}

// Rows must follow each other without padding, four bytes a pixel: a width of 100 means 400 bytes
// a row.
QImage ImageOf(const RgbaImage& image) {
    // A view of the picture's bytes, copied before they can go away.
    return QImage(image.bytes.data(), image.width, image.height, image.width * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

struct Painter {
    QPainter& painter;
    const Picture& picture;

    void operator()(const FillItem& fill) const {
        painter.fillRect(RectOf(fill.place), ColourOf(fill.colour));
    }

    void operator()(const ImageItem& item) const {
        const RgbaImage& map = picture.maps.at(item.map);
        if (map.width < 1 || map.height < 1) return;
        painter.save();
        // Without smoothing, enlarged map pixels keep hard edges and their exact colours.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Map pixels replace what lies beneath, transparent ones included. The save and restore
        // around it keep this mode from later items, whose text has to blend.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(RectOf(item.place), ImageOf(map));
        painter.restore();
    }

    void operator()(const GradientItem& bar) const {
        const PixelRect& p = bar.place;
        // Runs from the bottom up, so the first colour is the lowest; five colours sit at 0, 0.25,
        // 0.5, 0.75 and 1.
        QLinearGradient gradient(QPointF(0, p.y + p.height), QPointF(0, p.y));
        const std::size_t last = bar.colours.size() - 1;
        for (std::size_t i = 0; i <= last; ++i) {
            // With a single colour last is 0, and the division would be 0 / 0.
            gradient.setColorAt(last == 0 ? 0.0 : double(i) / last, ColourOf(bar.colours[i]));
        }
        painter.fillRect(RectOf(p), gradient);
    }

    void operator()(const TextItem& text) const {
        QFont font(QString::fromStdString(picture.fontFamily));
        font.setPixelSize(static_cast<int>(std::lround(text.size)));
        font.setBold(text.bold);
        const QString line = QString::fromStdString(text.text);
        double x = text.x;
        const double advance = QFontMetricsF(font).horizontalAdvance(line);
        if (text.anchor == TextAnchor::Centre) x -= advance / 2.0;
        if (text.anchor == TextAnchor::Right) x -= advance;
        painter.setFont(font);
        painter.setPen(ColourOf(text.colour));
        painter.drawText(QPointF(x, text.baseline), line);
    }
};

}  // namespace

void PaintPicture(QPainter& painter, const Picture& picture) {
    for (const DrawItem& item : picture.items) std::visit(Painter{painter, picture}, item);
}

QImage PictureImage(const Picture& picture, QSize size, double pixelRatio) {
    if (size.isEmpty()) size = QSize(picture.width, picture.height);
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(pixelRatio > 0.0)) pixelRatio = 1.0;
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    // Leaves the image transparent, and keeps the scale below from dividing by zero.
    if (picture.width < 1 || picture.height < 1) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The painter of an image with a pixel ratio draws in `size`'s units already.
    painter.scale(double(size.width()) / picture.width, double(size.height()) / picture.height);
    PaintPicture(painter, picture);
    return image;
}

}  // namespace zorvale
