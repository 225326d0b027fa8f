#include "pass_progress_dialog.h"

#include <QProgressBar>

#include "dialog_sizes.h"

namespace zorvale {

PassProgressDialog::PassProgressDialog(QWidget* parent)
    : QProgressDialog(QStringLiteral("Writing the temperature grid..."), QStringLiteral("Cancel"),
                      0, kSteps, parent) {
    setWindowTitle(QStringLiteral("Calculating Temperatures"));
    setWindowModality(Qt::ApplicationModal);
    setAutoReset(false);
    setAutoClose(false);
    // Cancelling asks the pass to stop; the dialog does not hide itself before the pass ends.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    // Shown by whoever runs the pass, not by a timer of its own.
    reset();
    // Its own bar, moved directly: QProgressDialog::setValue would handle pending events
    // from inside the slot that moves it.
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kSteps);
    bar_->setValue(0);
    setBar(bar_);
    FitCaption(*this);
}

void PassProgressDialog::ShowStep(int step) {
    bar_->setValue(step);
}

void PassProgressDialog::reject() {
    emit canceled();
}

}  // namespace zorvale
