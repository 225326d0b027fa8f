/*
 * Builds one message box and blocks until it is closed.
 */
#include "notice.h"

#include "dialog_sizes.h"

namespace zorvale {

void ShowNotice(QWidget* parent, QMessageBox::Icon icon, const QString& prompt,
                const QString& title) {
    QMessageBox box(icon, title, prompt, QMessageBox::Ok, parent);
    // Markup in the prompt is shown literally.
    box.setTextFormat(Qt::PlainText);
    FitCaption(box);
    box.exec();
}

}  // namespace zorvale
