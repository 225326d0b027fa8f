#include "qt_dialogue.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "dialog_sizes.h"
#include "job_with_progress.h"
#include "name_filters.h"
#include "notice.h"
#include "save_chooser.h"

namespace zorvale {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Proposes `path` in the chooser: its folder open and its name in the name's box. A folder that
// is gone (a run that failed for it) leaves the chooser in the nearest folder that is there,
// with the whole path in the box as it was, to be mended.
void ProposeFile(QFileDialog& dialog, const QString& path) {
    const QFileInfo file(path);
    if (file.dir().exists()) {
        dialog.selectFile(path);
        return;
    }
    QString folder = file.absolutePath();
    while (!QDir(folder).exists()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) break;
        folder = up;
    }
    dialog.setDirectory(folder);
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(path);
    }
}

}  // namespace

void QtDialogue::ShowMessage(std::string_view prompt, std::string_view title) {
    ShowNotice(parent_, QMessageBox::NoIcon, FromUtf8(prompt), FromUtf8(title));
}

void QtDialogue::ShowWarning(std::string_view prompt, std::string_view title) {
    ShowNotice(parent_, QMessageBox::Warning, FromUtf8(prompt), FromUtf8(title));
}

std::optional<std::string> QtDialogue::AskText(std::string_view prompt, std::string_view title,
                                               std::string_view refused) {
    QInputDialog box(parent_);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(FromUtf8(title));
    box.setLabelText(FromUtf8(prompt));
    box.setTextValue(FromUtf8(refused));
    FitCaption(box);
    // The refused answer is selected, so that typing replaces it and a key moves into it.
    if (auto* field = box.findChild<QLineEdit*>()) field->selectAll();
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue().toStdString();
}

bool QtDialogue::ChooseOpenFile(FileChooser& chooser) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ShowChooser(dialog, chooser);
}

bool QtDialogue::ChooseSaveFile(FileChooser& chooser, const FileRefusal& refuse) {
    // A name typed without an extension is used as typed while an ESRI ASCII grid's entry is
    // chosen, and gets the chosen type's extension otherwise. Qt's question before replacing an
    // existing file stays on.
    SaveChooser dialog(parent_, refuse);
    return ShowChooser(dialog, chooser);
}

bool QtDialogue::ShowChooser(QFileDialog& dialog, FileChooser& chooser) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtNameFilters(chooser.Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString chosenType = QString::fromStdString(chooser.SelectedFilter);
    if (filters.contains(chosenType)) dialog.selectNameFilter(chosenType);
    if (!chooser.FileName.empty()) {
        ProposeFile(dialog, QFile::decodeName(QByteArray::fromStdString(chooser.FileName)));
    } else if (!chooser.InitDir.empty()) {
        dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(chooser.InitDir)));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    // The core opens files by their bytes in the system's file name encoding.
    chooser.FileName = QFile::encodeName(files.constFirst()).toStdString();
    chooser.SelectedFilter = dialog.selectedNameFilter().toStdString();
    return true;
}

void QtDialogue::RunWithProgress(const std::function<void(ProgressView&)>& job) {
    RunJobWithProgress(parent_, job);
}

}  // namespace zorvale
