#pragma once

// A user at the keyboard for Qt's modal dialogs. Each dialog that opens gets the next step of
// the script, run from the dialog's own event loop once it is on screen. A dialog that opens
// when no step is left fails the test and is closed, so a test cannot hang on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <deque>
#include <functional>
#include <string>

namespace zorvale::testing {

class DialogRobot : public QObject {
  public:
    using Step = std::function<void(QDialog*)>;

    DialogRobot() { qApp->installEventFilter(this); }
    ~DialogRobot() override { qApp->removeEventFilter(this); }

    DialogRobot& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    std::size_t stepsLeft() const { return steps_.size(); }
    // Titles of the dialogs in the order they opened.
    const std::vector<QString>& seen() const { return seen_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The progress dialog of a pass is not a question: it needs no answer.
        if (dialog == nullptr || !dialog->isWindow() || qobject_cast<QProgressDialog*>(dialog)) {
            return false;
        }
        QPointer<QDialog> shown(dialog);
        QMetaObject::invokeMethod(
            this, [this, shown] { Answer(shown); }, Qt::QueuedConnection);
        return false;
    }

  private:
    void Answer(const QPointer<QDialog>& dialog) {
        if (!dialog || !dialog->isVisible()) return;
        seen_.push_back(dialog->windowTitle());
        if (steps_.empty()) {
            ADD_FAILURE() << "unexpected dialog '" << dialog->windowTitle().toStdString() << "'";
            dialog->reject();
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(dialog);
        // A step that failed may have left its dialog open; closing it lets the test end.
        if (::testing::Test::HasFatalFailure() && dialog && dialog->isVisible()) dialog->reject();
    }

    std::deque<Step> steps_;
    std::vector<QString> seen_;
};

inline std::string Text(const QString& text) {
    return text.toStdString();
}

// Steps. Each checks the kind of dialog it expects before it acts.

// Checks a message box's title and text, then presses its only button.
inline DialogRobot::Step PressOk(const std::string& title, const std::string& text) {
    return [title, text](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << "expected a message box, got '" << Text(dialog->windowTitle())
                                << "'";
        EXPECT_EQ(Text(box->windowTitle()), title);
        EXPECT_EQ(Text(box->text()), text);
        ASSERT_EQ(box->buttons().size(), 1);
        box->buttons().first()->click();
    };
}

inline QInputDialog* AsTextBox(QDialog* dialog, const std::string& title, const std::string& prompt,
                               const std::string& startText = "") {
    auto* box = qobject_cast<QInputDialog*>(dialog);
    EXPECT_NE(box, nullptr) << "expected a text box, got '" << Text(dialog->windowTitle()) << "'";
    if (box == nullptr) return nullptr;
    EXPECT_EQ(Text(box->windowTitle()), title);
    EXPECT_EQ(Text(box->labelText()), prompt);
    // A box starts empty, or with the answer it refused before, selected to be typed over.
    EXPECT_EQ(Text(box->findChild<QLineEdit*>()->text()), startText);
    EXPECT_EQ(Text(box->findChild<QLineEdit*>()->selectedText()), startText);
    return box;
}

// Checks a text box (that starts with `startText`), types the answer over it and presses OK.
inline DialogRobot::Step Type(const std::string& title, const std::string& prompt,
                              const std::string& answer, const std::string& startText = "") {
    return [=](QDialog* dialog) {
        QInputDialog* box = AsTextBox(dialog, title, prompt, startText);
        if (box == nullptr) return dialog->reject();
        box->findChild<QLineEdit*>()->insert(QString::fromStdString(answer));
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

// Types a file's full path into a chooser and confirms it, as with the Open or Save button.
inline DialogRobot::Step ChooseFile(QFileDialog::AcceptMode mode, const std::string& path) {
    return [=](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr)
            << "expected a file chooser, got '" << Text(dialog->windowTitle()) << "'";
        EXPECT_EQ(chooser->acceptMode(), mode);
        chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(path));
        QPushButton* confirm = chooser->findChild<QDialogButtonBox*>()->button(
            mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(confirm->isEnabled());
        confirm->click();
    };
}

}  // namespace zorvale::testing
