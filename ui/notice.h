#pragma once

#include <QMessageBox>
#include <QString>

namespace zorvale {

// A modal notice with one OK button, wide enough for its title.
void ShowNotice(QWidget* parent, QMessageBox::Icon icon, const QString& prompt,
                const QString& title);

}  // namespace zorvale
