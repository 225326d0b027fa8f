/*
 * Shows a picture of maps in a window, whole or narrowed to one month, and writes it as a PNG
 * file. SetPicture fills whole_ and the month list, cboMonth_Change derives picture_ from whole_,
 * and ShownPicture derives shown_ from picture_ for the current window size. Painting goes from
 * paintEvent through PictureArea to ShownPicture, and the latter two measure the free space with
 * Room. Saving bypasses shown_ and uses picture_, so the file does not depend on the window's
 * size.
 */
#include "map_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "calc/model/month_names.h"
#include "calc/picture/picture_builder.h"
#include "icons.h"
#include "notice.h"
#include "picture_painter.h"

namespace zorvale {
namespace {

// The share of the screen the window may take when it opens.
constexpr double kScreenShare = 0.8;
constexpr int kSmallestPictureArea = 160;

}  // namespace

MapWindow::MapWindow(Picture picture, QWidget* parent)
    : QWidget(parent, Qt::Window), whole_(std::move(picture)), picture_(whole_) {
    setObjectName(QStringLiteral("MapWindow"));
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Temperature Map"));
    setWindowIcon(ProgramIcon());

    cmdSave = new QPushButton(QStringLiteral("Save as PNG..."), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    connect(cmdSave, &QPushButton::clicked, this, &MapWindow::cmdSave_Click);

    cboMonth = new QComboBox(this);
    cboMonth->setObjectName(QStringLiteral("cboMonth"));
    lblMonth = new QLabel(QStringLiteral("M&onth:"), this);
    lblMonth->setBuddy(cboMonth);
    connect(cboMonth, &QComboBox::currentIndexChanged, this, &MapWindow::cboMonth_Change);

    // The picture takes whatever room the row of the button leaves.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblMonth);
    buttons->addWidget(cboMonth);
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    auto* layout = new QVBoxLayout(this);
    // No widget fills this stretch: it pushes the row to the bottom, and Room derives the
    // picture's space from where the button ends up.
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumSize(kSmallestPictureArea, kSmallestPictureArea);
    // Esc closes it, as it does a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    SetPicture(whole_);

    // The picture at its own size, or smaller where the screen is.
    QSize size(picture_.width, picture_.height + cmdSave->sizeHint().height() * 2);
    if (const QScreen* shown = screen()) {
        // Each side is limited by itself: with 1920 x 1040 available, a size of 2000 x 600 becomes
        // 1536 x 600, and PictureArea keeps the proportions inside it.
        size = size.boundedTo(shown->availableGeometry().size() * kScreenShare);
    }
    resize(size);
}

void MapWindow::SetPicture(Picture picture) {
    whole_ = std::move(picture);
    // Clearing and filling the list would emit currentIndexChanged and run cboMonth_Change on a
    // half-built list. It is called once by hand below instead, which also covers a single month,
    // where the list stays empty.
    const QSignalBlocker quiet(cboMonth);
    cboMonth->clear();
    if (whole_.caption.months.size() > 1) {
        cboMonth->addItem(QStringLiteral("All months"));
        for (const int month : whole_.caption.months) {
            const std::string_view name = MonthName(month);
            cboMonth->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
    }
    cboMonth->setVisible(cboMonth->count() > 0);
    lblMonth->setVisible(cboMonth->count() > 0);
    cboMonth_Change(0);
}

void MapWindow::cboMonth_Change(int index) {
    // Entry 0 is all months and -1 an empty list; entry 3 is position 2 in caption.months, not a
    // calendar month.
    picture_ = index <= 0 ? whole_ : MonthOfPicture(whole_, static_cast<std::size_t>(index - 1));
    // ShownPicture compares only the side, so without this the former months would stay on screen
    // at an unchanged window size.
    shown_.reset();
    update();
}

QRect MapWindow::Room() const {
    const QMargins margins = layout()->contentsMargins();
    return QRect(margins.left(), margins.top(), width() - margins.left() - margins.right(),
                 cmdSave->y() - layout()->spacing() - margins.top());
}

QSize MapWindow::AroundPicture() const {
    // Form1 asks before the window is shown, when the button may not have its place yet, and Room
    // reads that place.
    layout()->activate();
    return size() - Room().size();
}

const Picture& MapWindow::ShownPicture() const {
    const QRect room = Room();
    if (picture_.maps.empty() || picture_.columns == 0 || room.isEmpty()) return picture_;
    // The long side the picture takes in the room with its own proportions; a room smaller
    // than the smallest picture gets that one, scaled down.
    const QSize fitted =
        QSize(picture_.width, picture_.height).scaled(room.size(), Qt::KeepAspectRatio);
    // An 800 x 600 picture in a room of 400 x 345 fits as 400 x 300, giving side 400. Beyond the
    // largest side the layout stops growing and PictureArea enlarges the result.
    const int side = std::clamp(std::max(fitted.width(), fitted.height()), kSmallestPictureSide,
                                kLargestPictureSide);
    // One paint asks twice, directly and through PictureArea, so the layout is kept until the side
    // or the months change. The reference returned is good only until then.
    if (!shown_ || shownSide_ != side) {
        shown_ = PictureForSide(picture_, side);
        shownSide_ = side;
    }
    return *shown_;
}

QRect MapWindow::PictureArea() const {
    const QRect room = Room();
    const Picture& shown = ShownPicture();
    if (shown.width < 1 || shown.height < 1 || room.isEmpty()) return {};
    const QSize fitted = QSize(shown.width, shown.height).scaled(room.size(), Qt::KeepAspectRatio);
    return QRect(room.x() + (room.width() - fitted.width()) / 2,
                 room.y() + (room.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

bool MapWindow::SaveAs(const QString& path, QString& error) const {
    QSaveFile file(path);
    // Stops at the first step that fails; without a commit, QSaveFile drops what it wrote and
    // leaves a file already at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || !PictureImage(picture_).save(&file, "PNG") ||
        !file.commit()) {
        error = path + QStringLiteral(": cannot write the picture (") + file.errorString() +
                QStringLiteral(")");
        return false;
    }
    return true;
}

void MapWindow::paintEvent(QPaintEvent*) {
    const QRect area = PictureArea();
    // Given an empty size, PictureImage would fall back to the picture's own size.
    if (area.isEmpty()) return;
    QPainter painter(this);
    // Drawn anew at the size shown and in the screen's own pixels, so that its text stays
    // sharp and the maps keep their detail on a screen of twice the pixels.
    painter.drawImage(area.topLeft(),
                      PictureImage(ShownPicture(), area.size(), devicePixelRatioF()));
}

void MapWindow::cmdSave_Click() {
    QFileDialog chooser(this, QStringLiteral("Save Temperature Map"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setNameFilter(QStringLiteral("PNG image (*.png)"));
    chooser.setDefaultSuffix(QStringLiteral("png"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    QString error;
    if (!SaveAs(chooser.selectedFiles().constFirst(), error)) {
        ShowNotice(this, QMessageBox::Warning, error, windowTitle());
    }
}

}  // namespace zorvale
