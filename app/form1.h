#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "frm_about.h"
#include "qt_dialogue.h"
#include "run/file_chooser.h"

class QAction;
class QStyle;
class QMenu;
class QPushButton;

namespace zorvale {

// The main window "Zorvale v1.0": one button that starts a calculation run, a File menu (Save,
// Close) and a Help menu (About). It owns the two file choosers, so each keeps the file last
// chosen from one run to the next for as long as the window exists.
class Form1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    QPushButton* Command1 = nullptr;
    FileChooser CommonDialog1;  // open chooser: the elevation grid
    FileChooser CommonDialog3;  // save chooser: the temperature grid

    QMenu* mnuFile = nullptr;
    QAction* mnuSpacer = nullptr;  // index 1 of its group of one
    QAction* mnuSave = nullptr;
    QAction* mnuClose = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* spacer = nullptr;  // index 0 of its group of one
    QAction* mnuAbout = nullptr;

    // The About window while it is open; empty once it was closed.
    frmAbout* AboutWindow() const { return about_; }

  private slots:
    void Command1_Click();
    void mnuAbout_Click();
    void mnuClose_Click();

  private:
    void BuildMenus();

    // The menus' style; a widget does not own its style, and holds it by a guarded pointer.
    std::unique_ptr<QStyle> menuStyle_;
    QtDialogue dialogue_{this};
    QPointer<frmAbout> about_;
};

}  // namespace zorvale
