#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <atomic>
#include <cstdint>

#include "run/dialogue.h"

namespace zorvale {

// The modal progress dialog of a grid pass. It appears only when the pass runs longer than half
// a second, keeps every other window of the program blocked, and its Cancel button asks the
// pass to stop. The pass runs on the GUI thread, so Update lets Qt handle the pending events.
class PassProgressDialog final : public ProgressView {
  public:
    explicit PassProgressDialog(QWidget* parent);

    void Update(std::uint64_t done, std::uint64_t total) override;
    const std::atomic<bool>& CancelRequested() const override { return cancelRequested_; }

    QProgressDialog& dialog() { return dialog_; }

  private:
    std::atomic<bool> cancelRequested_{false};
    QProgressDialog dialog_;
    QElapsedTimer sinceEvents_;
};

}  // namespace zorvale
