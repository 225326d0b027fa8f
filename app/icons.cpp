/*
 * Draws both icons from vector shapes at whatever pixel size is asked for and reduces the result
 * to a 17-entry colour table. An icon request goes through IconOf, which calls the matching image
 * function at two sizes; that hands its drawing routine to DrawIcon, which paints a scaled canvas
 * and converts it pixel by pixel. The image functions use only QImage, so they also work without
 * an application object, while the QIcon functions build pixmaps and need one.
 */
#include "icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QVector>
#include <array>
#include <functional>

namespace zorvale {
namespace {

// The 16 colours of the standard palette, in its order.
constexpr std::array<QRgb, 16> kSixteenColours{
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};
constexpr QRgb kBlack = kSixteenColours[0];
constexpr QRgb kGreen = kSixteenColours[2];
constexpr QRgb kOlive = kSixteenColours[3];
constexpr QRgb kNavy = kSixteenColours[4];
constexpr QRgb kGrey = kSixteenColours[8];
constexpr QRgb kRed = kSixteenColours[9];
constexpr QRgb kWhite = kSixteenColours[15];

// Compares squared RGB distances and ignores alpha, so the caller has to sort out transparent
// pixels first. On a tie the lower index wins. The largest possible distance, 3 * 255 * 255 =
// 195075, lies well below the starting value.
int NearestColour(QRgb pixel) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < static_cast<int>(kSixteenColours.size()); ++i) {
        const int dr = qRed(pixel) - qRed(kSixteenColours[i]);
        const int dg = qGreen(pixel) - qGreen(kSixteenColours[i]);
        const int db = qBlue(pixel) - qBlue(kSixteenColours[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Draws on a 32-unit square scaled to `size`, without antialiasing, then keeps every pixel to
// one of the 16 colours or fully transparent, as an icon of that depth must be.
QImage DrawIcon(int size, const std::function<void(QPainter&)>& draw) {
    QImage canvas(size, size, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is read back.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.scale(size / 32.0, size / 32.0);
        draw(painter);
    }
    // Index 16, one past the colours, is the transparent entry appended to the table below; the
    // two must stay in step.
    constexpr int kTransparent = static_cast<int>(kSixteenColours.size());
    QVector<QRgb> table(kSixteenColours.begin(), kSixteenColours.end());
    table.append(qRgba(0, 0, 0, 0));
    QImage icon(size, size, QImage::Format_Indexed8);
    icon.setColorTable(table);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            icon.setPixel(x, y, qAlpha(pixel) < 128 ? kTransparent : NearestColour(pixel));
        }
    }
    return icon;
}

void Fill(QPainter& painter, QRgb fill, QRgb outline) {
    painter.setBrush(QColor::fromRgb(fill));
    // A pen of width 0 is cosmetic: it stays one pixel wide under the painter's scaling, so
    // outlines survive at size 16, where a unit is half a pixel.
    painter.setPen(QPen(QColor::fromRgb(outline), 0));
}

void DrawMountainAndThermometer(QPainter& painter) {
    Fill(painter, kOlive, kOlive);
    // The outline adds one pixel to width and height: at size 32 this covers columns 0 to 31 and
    // rows 28 to 31, down to the canvas edge.
    painter.drawRect(0, 28, 31, 3);

    Fill(painter, kGreen, kBlack);
    painter.drawPolygon(QPolygon({{0, 28}, {11, 6}, {17, 16}, {20, 12}, {27, 28}}));
    Fill(painter, kWhite, kBlack);
    painter.drawPolygon(QPolygon({{11, 6}, {7, 14}, {10, 12}, {12, 14}, {15, 12}}));

    Fill(painter, kWhite, kBlack);
    painter.drawRect(23, 1, 6, 22);
    Fill(painter, kRed, kRed);
    painter.drawRect(25, 9, 2, 16);
    Fill(painter, kRed, kBlack);
    painter.drawEllipse(QPoint(26, 26), 4, 4);
    Fill(painter, kGrey, kGrey);
    // Four scale marks on the tube's left side, at y = 4, 9, 14 and 19.
    for (int y = 4; y <= 19; y += 5) painter.drawRect(23, y, 1, 0);
}

void DrawInformationSign(QPainter& painter) {
    Fill(painter, kNavy, kBlack);
    painter.drawEllipse(QPoint(16, 16), 14, 14);
    Fill(painter, kWhite, kWhite);
    painter.drawRect(14, 6, 4, 4);
    painter.drawRect(14, 13, 4, 11);
    painter.drawRect(11, 23, 10, 2);
}

QIcon IconOf(QImage (*image)(int)) {
    QIcon icon;
    for (int size : {32, 16}) icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

}  // namespace

QImage ProgramIconImage(int size) {
    return DrawIcon(size, DrawMountainAndThermometer);
}
QImage AboutIconImage(int size) {
    return DrawIcon(size, DrawInformationSign);
}

QIcon ProgramIcon() {
    return IconOf(ProgramIconImage);
}
QIcon AboutIcon() {
    return IconOf(AboutIconImage);
}

}  // namespace zorvale
