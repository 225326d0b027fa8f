#include "qt_dialogue.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "name_filters.h"
#include "pass_progress_dialog.h"

namespace zorvale {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowNotice(QWidget* parent, QMessageBox::Icon icon, std::string_view prompt,
                std::string_view title) {
    QMessageBox box(icon, FromUtf8(title), FromUtf8(prompt), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void QtDialogue::ShowMessage(std::string_view prompt, std::string_view title) {
    ShowNotice(parent_, QMessageBox::NoIcon, prompt, title);
}

void QtDialogue::ShowWarning(std::string_view prompt, std::string_view title) {
    ShowNotice(parent_, QMessageBox::Warning, prompt, title);
}

std::optional<std::string> QtDialogue::AskText(std::string_view prompt, std::string_view title) {
    QInputDialog box(parent_);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(FromUtf8(title));
    box.setLabelText(FromUtf8(prompt));
    box.setTextValue(QString());
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue().toStdString();
}

bool QtDialogue::ChooseOpenFile(FileChooser& chooser) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ShowChooser(dialog, chooser);
}

bool QtDialogue::ChooseSaveFile(FileChooser& chooser) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No default suffix: a name typed without an extension is used as typed. Qt's question
    // before replacing an existing file stays on.
    return ShowChooser(dialog, chooser);
}

bool QtDialogue::ShowChooser(QFileDialog& dialog, FileChooser& chooser) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtNameFilters(chooser.Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!chooser.FileName.empty()) {
        dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(chooser.FileName)));
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    // The core opens files by their bytes in the system's file name encoding.
    chooser.FileName = QFile::encodeName(files.constFirst()).toStdString();
    return true;
}

std::unique_ptr<ProgressView> QtDialogue::ShowProgress() {
    return std::make_unique<PassProgressDialog>(parent_);
}

}  // namespace zorvale
