#include "form1.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include "frm_about.h"
#include "gis/gdal_library.h"
#include "icons.h"
#include "menu_style.h"
#include "run/run_calculation.h"
#include "system_colours.h"
#include "twips.h"
#include "window_fonts.h"
#include "window_place.h"

namespace zorvale {
namespace {

// The design, in twips.
struct Form1Design {
    int left, top, width, height;  // the client area below the menu bar
    int buttonLeft, buttonTop, buttonWidth, buttonHeight;
    int separatorHeight, separatorInset;  // a menu's separator line and the gap at its ends
};
constexpr Form1Design kDesign{6315, 5355, 4440, 1050, 360, 240, 3735, 615, 135, 30};

constexpr double kFormPointSize = 9.75;
constexpr double kButtonPointSize = 12.0;

}  // namespace

Form1::Form1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zorvale v1.0"));
    setWindowIcon(ProgramIcon());
    setFont(ComicSansFont(kFormPointSize));

    auto* client = new QWidget(this);
    client->setAutoFillBackground(true);
    QPalette background = client->palette();
    background.setColor(QPalette::Window, ColourOf(SystemColour::Desktop));
    client->setPalette(background);
    setCentralWidget(client);

    // Placed by hand and never laid out again: resizing the window moves nothing in it.
    Command1 = new QPushButton(QStringLiteral("Calculate Temperatures"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(TwipsRect(*this, kDesign.buttonLeft, kDesign.buttonTop,
                                    kDesign.buttonWidth, kDesign.buttonHeight));
    Command1->setFont(ComicSansFont(kButtonPointSize));
    Command1->setPalette(QApplication::palette(Command1));
    Command1->setFocusPolicy(Qt::StrongFocus);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);

    BuildMenus();

    // The design places and sizes the client area, which lies below the menu bar.
    const int menuHeight = menuBar()->sizeHint().height();
    const QRect clientArea =
        TwipsRect(*this, kDesign.left, kDesign.top, kDesign.width, kDesign.height);
    const QRect designed(clientArea.left(), clientArea.top() - menuHeight, clientArea.width(),
                         clientArea.height() + menuHeight);
    // On a small screen, or a large scale, the design's place may lie partly off the screen.
    setGeometry(screen() != nullptr ? OnScreen(designed, screen()->availableGeometry()) : designed);
    Command1->setFocus();
}

Form1::~Form1() = default;

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window's frame is known once it is shown: the frame too, title and close box with it,
    // is to lie on the screen.
    if (placedWithFrame_ || screen() == nullptr) return;
    placedWithFrame_ = true;
    const QRect frame = frameGeometry();
    const QRect placed = OnScreen(frame, screen()->availableGeometry());
    if (placed != frame) move(placed.topLeft());
}

void Form1::BuildMenus() {
    // Menus keep the desktop's menu font rather than the window's.
    menuBar()->setFont(QApplication::font(menuBar()));

    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    // Each list opens with a separator line, which Qt would otherwise hide, and which the
    // menus' own style draws where it shows.
    menuStyle_ =
        std::make_unique<MenuSeparatorStyle>(TwipsToPixels(kDesign.separatorHeight, logicalDpiY()),
                                             TwipsToPixels(kDesign.separatorInset, logicalDpiX()));
    mnuFile->setStyle(menuStyle_.get());
    mnuFile->setSeparatorsCollapsible(false);
    mnuSpacer = mnuFile->addSeparator();
    mnuSpacer->setObjectName(QStringLiteral("mnuSpacer"));
    mnuSave = mnuFile->addAction(QStringLiteral("Save"));
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    mnuClose->setObjectName(QStringLiteral("mnuClose"));
    connect(mnuClose, &QAction::triggered, this, &Form1::mnuClose_Click);

    // The menus added to the design's own are reached from the keyboard too: an access key
    // each, a shortcut for each window.
    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuView->setStyle(menuStyle_.get());
    mnuTemperatureMap = mnuView->addAction(QStringLiteral("Temperature &Map..."));
    mnuTemperatureMap->setObjectName(QStringLiteral("mnuTemperatureMap"));
    mnuTemperatureMap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuTemperatureMap->setEnabled(false);
    connect(mnuTemperatureMap, &QAction::triggered, this, &Form1::mnuTemperatureMap_Click);

    mnuCalculation = menuBar()->addMenu(QStringLiteral("&Calculation"));
    mnuCalculation->setObjectName(QStringLiteral("mnuCalculation"));
    mnuCalculation->setStyle(menuStyle_.get());
    mnuCalculationWindow = mnuCalculation->addAction(QStringLiteral("Calculation &Window..."));
    mnuCalculationWindow->setObjectName(QStringLiteral("mnuCalculationWindow"));
    mnuCalculationWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(mnuCalculationWindow, &QAction::triggered, this, &Form1::mnuCalculationWindow_Click);

    mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->setStyle(menuStyle_.get());
    mnuHelp->setSeparatorsCollapsible(false);
    spacer = mnuHelp->addSeparator();
    spacer->setObjectName(QStringLiteral("spacer"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &Form1::mnuAbout_Click);
}

void Form1::Command1_Click() {
    // The run returns once its last notice was dismissed.
    if (const auto picture = RunCalculation(dialogue_, CommonDialog1, CommonDialog3, &Rasters())) {
        ShowableMap(*picture);
    }
}

void Form1::mnuAbout_Click() {
    if (!about_ || about_->isHidden()) about_ = std::make_unique<frmAbout>();
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Form1::ShowableMap(Picture picture) {
    picture_ = std::move(picture);
    mnuTemperatureMap->setEnabled(true);
    if (map_) map_->SetPicture(*picture_);
}

void Form1::mnuTemperatureMap_Click() {
    if (!picture_) return;
    if (!map_ || map_->isHidden()) {
        map_ = std::make_unique<MapWindow>(*picture_);
        PlaceBeside(*map_, map_->AroundPicture());
    }
    map_->show();
    map_->raise();
    map_->activateWindow();
}

void Form1::mnuCalculationWindow_Click() {
    if (!calculation_) {
        calculation_ = std::make_unique<CalculationWindow>();
        connect(calculation_.get(), &CalculationWindow::mapReady, this,
                [this](const Picture& picture) { ShowableMap(picture); });
        PlaceBeside(*calculation_);
    }
    calculation_->show();
    calculation_->raise();
    calculation_->activateWindow();
}

void Form1::PlaceBeside(QWidget& window, QSize around) const {
    if (screen() == nullptr) return;
    // A window not yet shown has no frame: it is taken to get the one this window has.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QRect placed =
        BesideWindow(window.size() + frame, frameGeometry(), screen()->availableGeometry(),
                     window.minimumSize() + frame, around + frame);
    window.resize(placed.size() - frame);
    // A window's place is its frame's.
    window.move(placed.topLeft());
}

void Form1::mnuClose_Click() {
    QApplication::closeAllWindows();
    QApplication::quit();
}

}  // namespace zorvale
