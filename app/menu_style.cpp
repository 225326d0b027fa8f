/*
 * Gives menu separators a height and an etched line of their own, and passes everything else to
 * the base style. Both overrides rely on the same test, so the space reserved for a separator and
 * the line drawn in it always go together.
 */
#include "menu_style.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace zorvale {
namespace {

bool IsSeparator(const QStyleOption* option) {
    // The cast gives null for a null option or one of another type, which then counts as no
    // separator.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    return item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator;
}

}  // namespace

QSize MenuSeparatorStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                           const QSize& size, const QWidget* widget) const {
    if (type == CT_MenuItem && IsSeparator(option)) {
        return {QProxyStyle::sizeFromContents(type, option, size, widget).width(), height_};
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void MenuSeparatorStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
    if (element != CE_MenuItem || !IsSeparator(option)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A dark line over a light one, as menus of the classic desktop draw them.
    const QRect& r = option->rect;
    const int y = r.top() + (r.height() - 2) / 2;
    painter->save();
    painter->setPen(option->palette.color(QPalette::Dark));
    painter->drawLine(r.left() + inset_, y, r.right() - inset_, y);
    painter->setPen(option->palette.color(QPalette::Light));
    painter->drawLine(r.left() + inset_, y + 1, r.right() - inset_, y + 1);
    painter->restore();
}

}  // namespace zorvale
