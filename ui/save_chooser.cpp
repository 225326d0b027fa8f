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
    // The extension of the file type chosen goes on the name before anything is asked of it,
    // so that the chooser gives, asks about and refuses the file that will be written. Qt's
    // own default suffix would leave a name with a dot in it ("july_26.5C") without one.
    setDefaultSuffix({});
    QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QString named = NameForEntry(files.constFirst(), selectedNameFilter());
        if (named != files.constFirst()) {
            selectFile(named);
            files = selectedFiles();
        }
    }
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
