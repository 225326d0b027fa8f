#pragma once

#include <QWidget>
#include <array>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zorvale {

// The About window "Information": name and version, what the program computes, its icon and a
// notice of authorship and terms of use. It has no owner, so the main window can stand in front
// of it and it outlives the main window's closing; it deletes itself when closed, and the next
// showing builds it anew.
class frmAbout : public QWidget {
    Q_OBJECT

  public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QPushButton* cmdOK = nullptr;
    QLabel* Label1 = nullptr;
    std::array<QWidget*, 2> Line1{};  // [0] the white line, [1] the grey line above it
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;

  protected:
    // Enter presses OK as the default button and Esc as the cancel button, wherever the focus is.
    void keyPressEvent(QKeyEvent* event) override;

  private slots:
    void cmdOK_Click();
};

}  // namespace zorvale
