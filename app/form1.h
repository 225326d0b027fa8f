#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>

#include "calc/picture/picture.h"
#include "calculation_window.h"
#include "frm_about.h"
#include "map_window.h"
#include "qt_dialogue.h"
#include "run/file_chooser.h"

class QAction;
class QStyle;
class QMenu;
class QPushButton;

namespace zorvale {

// The main window "Zorvale v1.0": one button that starts a calculation run, a File menu (Save,
// Close), a View menu (the map of the last grid written) and a Help menu (About). It owns the two
// file choosers, so each keeps the file last chosen from one run to the next for as long as the
// window exists.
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
    QMenu* mnuView = nullptr;
    QAction* mnuTemperatureMap = nullptr;  // enabled once a run gave its picture
    QMenu* mnuCalculation = nullptr;
    QAction* mnuCalculationWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* spacer = nullptr;  // index 0 of its group of one
    QAction* mnuAbout = nullptr;

    // The About window while it is open; empty once it was closed.
    frmAbout* AboutWindow() const { return OpenOrNull(about_); }
    // The map window while it is open; empty once it was closed.
    MapWindow* TemperatureMapWindow() const { return OpenOrNull(map_); }
    // The calculation window once it was opened, open or closed: it keeps its request.
    CalculationWindow* Calculation() const { return calculation_.get(); }

    // Takes the picture of the grid a run has just written: "Temperature Map..." shows it from
    // now on, and a map window already open shows it in place of the one before.
    void ShowableMap(Picture picture);

  protected:
    void showEvent(QShowEvent* event) override;

  private slots:
    void Command1_Click();
    void mnuAbout_Click();
    void mnuTemperatureMap_Click();
    void mnuCalculationWindow_Click();
    void mnuClose_Click();

  private:
    void BuildMenus();
    // Puts a window about to open beside this one on its screen, where it hides none of it and
    // what it holds besides `around` is largest.
    void PlaceBeside(QWidget& window, QSize around = QSize(0, 0)) const;

    template <typename Window>
    static Window* OpenOrNull(const std::unique_ptr<Window>& window) {
        return window && !window->isHidden() ? window.get() : nullptr;
    }

    // The menus' style; a widget does not own its style, and holds it by a guarded pointer.
    std::unique_ptr<QStyle> menuStyle_;
    QtDialogue dialogue_{this};
    // The two windows of their own, each built anew when opened after it was closed.
    std::unique_ptr<frmAbout> about_;
    bool placedWithFrame_ = false;
    std::optional<Picture> picture_;
    std::unique_ptr<MapWindow> map_;
    std::unique_ptr<CalculationWindow> calculation_;
};

}  // namespace zorvale
