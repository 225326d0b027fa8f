#include "save_chooser.h"

#include <QFile>

#include "name_filters.h"
#include "notice.h"

namespace zorvale {

SaveChooser::SaveChooser(QWidget* parent, FileRefusal refuse)
    : QFileDialog(parent), refuse_(std::move(refuse)) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
}

void SaveChooser::accept() {
    // The file type chosen for a name typed without an extension; Qt adds it to the name the
    // chooser gives, asks about and refuses.
    setDefaultSuffix(ExtensionAddedFor(selectedNameFilter()));
    const QStringList files = selectedFiles();
    if (refuse_ && !files.isEmpty()) {
        // The run opens files by their bytes in the system's file name encoding.
        const std::optional<std::string> why =
            refuse_(QFile::encodeName(files.constFirst()).toStdString());
        if (why) {
            ShowNotice(this, QMessageBox::Warning, QString::fromStdString(*why), windowTitle());
            return;
        }
    }
    QFileDialog::accept();
}

}  // namespace zorvale
