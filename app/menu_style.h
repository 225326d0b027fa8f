#pragma once

#include <QProxyStyle>

namespace zorvale {

// The application's style for the two menus, with separator lines that show: each a line of its
// own between margins, drawn etched across the middle. The toolkit's styles give a separator
// two pixels at the very top of a menu that opens with one, where the menu's frame covers it.
class MenuSeparatorStyle final : public QProxyStyle {
  public:
    // Sizes in pixels: the separator's height and the gap at either end of its line.
    MenuSeparatorStyle(int height, int inset) : height_(height), inset_(inset) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

  private:
    int height_;
    int inset_;
};

}  // namespace zorvale
