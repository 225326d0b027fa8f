#include "pass_progress_dialog.h"

#include <QCoreApplication>
#include <algorithm>

namespace zorvale {
namespace {

constexpr int kShowAfterMilliseconds = 500;
constexpr int kSteps = 1000;
// Often enough for the window to repaint and the Cancel button to answer, seldom enough that
// the pass does not spend its time in the event loop.
constexpr int kEventsEveryMilliseconds = 30;

}  // namespace

PassProgressDialog::PassProgressDialog(QWidget* parent)
    : dialog_(QStringLiteral("Writing the temperature grid..."), QStringLiteral("Cancel"), 0,
              kSteps, parent) {
    dialog_.setWindowTitle(QStringLiteral("Calculating Temperatures"));
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.setMinimumDuration(kShowAfterMilliseconds);
    QObject::connect(&dialog_, &QProgressDialog::canceled, [this] { cancelRequested_ = true; });
    // The first value starts the clock after which the dialog shows itself.
    dialog_.setValue(0);
    sinceEvents_.start();
}

void PassProgressDialog::Update(std::uint64_t done, std::uint64_t total) {
    const int step = total == 0 ? 0 : static_cast<int>(std::min(done, total) * kSteps / total);
    if (step != dialog_.value()) dialog_.setValue(step);
    if (sinceEvents_.elapsed() >= kEventsEveryMilliseconds) {
        // Until the dialog shows, its modality blocks nothing: the user's clicks wait, so that
        // no second run can start inside this one.
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        sinceEvents_.restart();
        // Also a cancel that came by another way than the button (the dialog's cancel slot).
        if (dialog_.wasCanceled()) cancelRequested_ = true;
    }
}

}  // namespace zorvale
