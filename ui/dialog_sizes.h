#pragma once

#include <QString>

class QDialog;
class QMessageBox;
class QWidget;

namespace zorvale {

// Sizes of the run's dialogs, in pixels at 96 dots per inch; other screens scale them by their
// logical dpi.
struct DialogSizes {
    // Beside the caption in a title bar: the window icon, the frame's buttons and the margins.
    int captionFrame;
};
inline constexpr DialogSizes kDialogSizes{120};

// The width a dialog needs for its whole title in the title bar. The window manager draws the
// caption in its own font; the platform's title font, bold and no smaller than the dialog's
// own, stands in for it.
int CaptionWidth(const QWidget& dialog, const QString& title);

// Makes a dialog at least as wide as its title needs. A message box sizes itself from its
// layout each time it is shown, so it gets a strut in its layout; call it last, once the box
// has its text, icon and buttons.
void FitCaption(QMessageBox& box);
void FitCaption(QDialog& dialog);

}  // namespace zorvale
