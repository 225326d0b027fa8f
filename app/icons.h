#pragma once

#include <QIcon>
#include <QImage>

namespace zorvale {

// The program's two icons, drawn here rather than shipped as files: each has a 32 x 32 and a
// 16 x 16 image in the 16 colours of the standard palette, with a transparent background.
// The program icon is a snow-capped mountain beside a thermometer; the About icon is an
// information sign.
QImage ProgramIconImage(int size);
QImage AboutIconImage(int size);

QIcon ProgramIcon();
QIcon AboutIcon();

}  // namespace zorvale
