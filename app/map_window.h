#pragma once

#include <QWidget>
#include <optional>

#include "calc/picture/picture.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zorvale {

// The window "Temperature Map": the picture of the last grid written, as large as the window
// lets it be with its proportions kept, and a button that saves it as a PNG file. Modeless and
// without an owner, like the About window: the main window can stand in front of it, it keeps
// the program running after the main window closed, and it deletes itself when closed.
class MapWindow : public QWidget {
    Q_OBJECT

  public:
    explicit MapWindow(Picture picture, QWidget* parent = nullptr);

    QPushButton* cmdSave = nullptr;
    // A picture of several months: all of them, or one ("Month:", Alt+O); hidden for one month.
    QComboBox* cboMonth = nullptr;
    QLabel* lblMonth = nullptr;

    // Shows another picture in place of the one shown, all its months.
    void SetPicture(Picture picture);
    // The picture shown, of the months chosen; Save as PNG... writes it.
    const Picture& picture() const { return picture_; }

    // Where the picture is drawn in the window, for its current size.
    QRect PictureArea() const;
    // What the window holds besides the room of its picture: its margins and the button's row.
    QSize AroundPicture() const;
    // The picture as the window shows it: laid out anew for its size, so that the caption and
    // the labels keep the size of a picture that large (see PictureForSide).
    const Picture& ShownPicture() const;

    // Writes the picture at its own size as a PNG file at `path`, replacing a file there only
    // once the new one is whole. False, with `error` saying why, when it cannot.
    bool SaveAs(const QString& path, QString& error) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private slots:
    void cmdSave_Click();
    void cboMonth_Change(int index);

  private:
    // The room the row of the button leaves for the picture.
    QRect Room() const;

    Picture whole_;  // every month
    Picture picture_;
    // The picture laid out for the long side it was last shown at.
    mutable std::optional<Picture> shown_;
    mutable int shownSide_ = 0;
};

}  // namespace zorvale
