#pragma once

#include <QPointer>
#include <QWidget>

#include "run/dialogue.h"

class QFileDialog;

namespace zorvale {

// A calculation run's dialogue in Qt's own dialogs, each modal, centred on `parent` and wide
// enough for its title. The file choosers are Qt's widget-based ones on every platform, so that
// they behave the same everywhere: they propose the chooser's last file or open in its InitDir,
// ask before replacing a file and add no extension to a typed name but that of a file type other
// than the ESRI ASCII grid's. The grid pass runs on a
// worker thread behind the progress dialog.
class QtDialogue final : public Dialogue {
  public:
    explicit QtDialogue(QWidget* parent) : parent_(parent) {}

    void ShowMessage(std::string_view prompt, std::string_view title) override;
    void ShowWarning(std::string_view prompt, std::string_view title) override;
    std::optional<std::string> AskText(std::string_view prompt, std::string_view title,
                                       std::string_view refused) override;
    bool ChooseOpenFile(FileChooser& chooser) override;
    bool ChooseSaveFile(FileChooser& chooser, const FileRefusal& refuse) override;
    void RunWithProgress(const std::function<void(ProgressView&)>& job) override;

  private:
    bool ShowChooser(QFileDialog& dialog, FileChooser& chooser);

    QPointer<QWidget> parent_;
};

}  // namespace zorvale
