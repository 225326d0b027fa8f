/*
 * Builds the fonts the windows ask for by family name and registers a fallback family for each
 * name. Registration comes before the windows are built, so their fonts resolve with the fallbacks
 * in place.
 */
#include "window_fonts.h"

#include <QStringList>

namespace zorvale {

void InstallFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif")});
}

QFont ComicSansFont(double pointSize) {
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPointSizeF(pointSize);
    return font;
}

QFont TimesNewRomanBoldFont(double pointSize) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

}  // namespace zorvale
