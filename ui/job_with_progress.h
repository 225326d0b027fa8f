#pragma once

#include <functional>

#include "run/dialogue.h"

class QWidget;

namespace zorvale {

// Runs `job` on a worker thread and returns when it has ended. The job's progress reaches the
// progress dialog through queued signals and the dialog's Cancel reaches the job as a flag, so
// the job never waits for the user interface and never runs its event loop. The dialog shows
// once the job has run for half a second; until then the user's clicks wait, and afterwards the
// dialog is modal, so no other window answers while the job runs. Where no thread can be
// started, the job runs on the calling thread with no dialog. An exception from the job is
// thrown again here.
void RunJobWithProgress(QWidget* parent, const std::function<void(ProgressView&)>& job);

}  // namespace zorvale
