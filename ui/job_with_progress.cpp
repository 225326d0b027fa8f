#include "job_with_progress.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "pass_progress_dialog.h"

namespace zorvale {
namespace {

constexpr int kShowAfterMilliseconds = 500;

// The job's side of the dialog, called on the worker thread: a step of the bar becomes a
// queued signal, at most one per step.
class JobProgress final : public QObject, public ProgressView {
    Q_OBJECT

  public:
    void Update(std::uint64_t done, std::uint64_t total) override {
        const int step =
            total == 0
                ? 0
                : static_cast<int>(std::min(done, total) * PassProgressDialog::kSteps / total);
        if (lastStep_.exchange(step) != step) emit stepReached(step);
    }
    const std::atomic<bool>& CancelRequested() const override { return cancel_; }
    void RequestCancel() { cancel_ = true; }

  signals:
    void stepReached(int step);

  private:
    std::atomic<int> lastStep_{0};
    std::atomic<bool> cancel_{false};
};

}  // namespace

void RunJobWithProgress(QWidget* parent, const std::function<void(ProgressView&)>& job) {
    PassProgressDialog dialog(parent);
    JobProgress progress;
    QObject::connect(&progress, &JobProgress::stepReached, &dialog, &PassProgressDialog::ShowStep,
                     Qt::QueuedConnection);
    QObject::connect(&dialog, &QProgressDialog::canceled, &progress,
                     [&progress] { progress.RequestCancel(); });

    QEventLoop loop;
    std::atomic<bool> ended{false};
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            job(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        job(progress);  // no thread to be had
        return;
    }
    // Before the dialog shows, the user's input waits: a click on the main window meanwhile
    // must not start a second run inside this one.
    QTimer::singleShot(kShowAfterMilliseconds, &loop, &QEventLoop::quit);
    if (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        dialog.show();
        while (!ended) loop.exec();
    }
    worker->wait();
    dialog.hide();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zorvale

#include "job_with_progress.moc"
