#include "frm_about.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "icons.h"
#include "system_colours.h"
#include "twips.h"
#include "window_fonts.h"

namespace zorvale {
namespace {

// The design, in twips.
constexpr QRect kClientArea{2340, 1935, 5790, 3555};
constexpr QRect kPicIcon{240, 240, 540, 540};
constexpr QRect kCmdOK{4485, 2625, 1020, 345};
constexpr QRect kLabel1{1080, 120, 4455, 375};
constexpr QRect kLblDescription{1080, 600, 4485, 1770};
constexpr QRect kLblDisclaimer{135, 2625, 4230, 705};

// Lines run from a start point to an end point and are some pixels wide.
struct LineDesign {
    int x1, y1, x2;
    int pixels;
    QRgb colour;
};
constexpr LineDesign kLine1[2] = {
    {105, 2460, 5654, 2, 0xFFFFFF},  // index 0
    {90, 2445, 5654, 1, 0x808080},   // index 1
};

constexpr double kTimesPointSize = 11.25;
constexpr int kIconPixels = 32;
constexpr int kStandardBorderPixels = 2;

const char* const kTitle = "Zorvale: v.1a";
const char* const kDescription =
    "This program calculates mean monthly air temperature using a digital elevation model,  "
    "monthly lapse rates derived from climate station data, and also requires the elevation and "
    "mean monthly air temperature at an anchor station within the area of interest.";
const char* const kDisclaimer =
    "Author: the Zorvale developers.\n"
    "Free to use, copy and share, as is and without any warranty.";

QRect Place(const QWidget& window, const QRect& twips) {
    return TwipsRect(window, twips.left(), twips.top(), twips.width(), twips.height());
}

void SetBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// A label's text in the colour that goes with its fixed background, whatever the desktop's
// palette: a dark theme's light text would all but vanish on silver.
void SetTextColour(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColourOf(SystemColour::WindowText));
    palette.setColor(QPalette::Text, ColourOf(SystemColour::WindowText));
    label->setPalette(palette);
}

QLabel* MakeLabel(QWidget* window, const char* name, const char* text, const QRect& twips) {
    auto* label = new QLabel(QString::fromUtf8(text), window);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(Place(*window, twips));
    SetTextColour(label);
    return label;
}

QWidget* MakeLine(QWidget* window, int index) {
    const LineDesign& design = kLine1[index];
    const QPoint start = TwipsPoint(*window, design.x1, design.y1);
    // As on the platform the design comes from, a line stops short of its end point.
    const int end = TwipsPoint(*window, design.x2, design.y1).x();
    auto* line = new QWidget(window);
    line->setObjectName(QStringLiteral("Line1"));
    line->setProperty("index", index);
    line->setGeometry(start.x(), start.y(), end - start.x(), design.pixels);
    SetBackground(line, QColor::fromRgb(design.colour));
    return line;
}

}  // namespace

frmAbout::frmAbout(QWidget* parent)
    // A tool window keeps it out of the taskbar; without a parent it has no owner.
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAbout"));
    // Tool windows do not keep a program alive by default; this one does, so that the program
    // ends only when it is closed after the main window.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Information"));
    setWindowIcon(AboutIcon());
    SetBackground(this, ColourOf(SystemColour::Desktop));

    const QRect client = Place(*this, kClientArea);
    setGeometry(client);
    setFixedSize(client.size());

    // Created in the order of the design, which is also the order in which they overlap.
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picIcon->setLineWidth(kStandardBorderPixels);
    picIcon->setAlignment(Qt::AlignCenter);
    picIcon->setPixmap(QPixmap::fromImage(ProgramIconImage(kIconPixels)));
    SetBackground(picIcon, ColourOf(SystemColour::ApplicationWorkspace));
    // The box takes the size of its picture and border.
    const int boxPixels = kIconPixels + 2 * kStandardBorderPixels;
    picIcon->setGeometry(QRect(Place(*this, kPicIcon).topLeft(), QSize(boxPixels, boxPixels)));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(Place(*this, kCmdOK));
    cmdOK->setDefault(true);
    cmdOK->setPalette(QApplication::palette(cmdOK));
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    Label1 = MakeLabel(this, "Label1", kTitle, kLabel1);
    Label1->setFont(TimesNewRomanBoldFont(kTimesPointSize));
    SetBackground(Label1, ColourOf(SystemColour::Desktop));

    Line1[1] = MakeLine(this, 1);

    lblDescription = MakeLabel(this, "lblDescription", kDescription, kLblDescription);
    lblDescription->setFont(TimesNewRomanBoldFont(kTimesPointSize));
    lblDescription->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblDescription->setLineWidth(1);
    SetBackground(lblDescription, ColourOf(SystemColour::ActiveBorder));

    Line1[0] = MakeLine(this, 0);

    lblDisclaimer = MakeLabel(this, "lblDisclaimer", kDisclaimer, kLblDisclaimer);
    SetBackground(lblDisclaimer, ColourOf(SystemColour::Desktop));

    cmdOK->setFocus();
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            cmdOK->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void frmAbout::cmdOK_Click() {
    close();
}

}  // namespace zorvale
