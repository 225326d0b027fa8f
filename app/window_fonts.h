#pragma once

#include <QFont>

namespace zorvale {

// The two typefaces of the window designs. Where they are not installed, Debian's Comic Neue and
// the metric-compatible Liberation Serif stand in, so text keeps its place in the fixed layouts.
void InstallFontSubstitutes();

QFont ComicSansFont(double pointSize);
QFont TimesNewRomanBoldFont(double pointSize);

}  // namespace zorvale
