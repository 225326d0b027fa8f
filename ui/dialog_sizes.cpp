#include "dialog_sizes.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>
#include <cmath>

namespace zorvale {

int CaptionWidth(const QWidget& dialog, const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setPointSizeF(std::max(font.pointSizeF(), dialog.font().pointSizeF()));
    font.setBold(true);
    const int frame =
        static_cast<int>(std::lround(kDialogSizes.captionFrame * dialog.logicalDpiX() / 96.0));
    return QFontMetrics(font, &dialog).horizontalAdvance(title) + frame;
}

void FitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    grid->addItem(new QSpacerItem(CaptionWidth(box, box.windowTitle()), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void FitCaption(QDialog& dialog) {
    const int width = CaptionWidth(dialog, dialog.windowTitle());
    // Asked for its size, a dialog that lays itself out late (QInputDialog) builds its layout;
    // a layout that keeps the dialog at its own minimum needs the width as a strut.
    dialog.minimumSizeHint();
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->addStrut(width);
    } else {
        dialog.setMinimumWidth(std::max(dialog.minimumWidth(), width));
    }
}

}  // namespace zorvale
