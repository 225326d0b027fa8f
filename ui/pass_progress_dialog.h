#pragma once

#include <QProgressDialog>

class QProgressBar;

namespace zorvale {

// The progress dialog of a grid pass: modal to the whole program while it shows. Its Cancel
// button, Esc and its close box all ask the pass to stop (the canceled signal); the dialog stays
// until the pass has stopped, so that nothing else can be used meanwhile.
class PassProgressDialog final : public QProgressDialog {
    Q_OBJECT

  public:
    static constexpr int kSteps = 1000;

    explicit PassProgressDialog(QWidget* parent);

  public slots:
    // Moves the bar to `step` of kSteps.
    void ShowStep(int step);
    void reject() override;

  private:
    QProgressBar* bar_ = nullptr;
};

}  // namespace zorvale
