#pragma once

#include <QStringList>
#include <string_view>

namespace zorvale {

// Turns a chooser filter of "description|pattern" pairs ("Ascii Files (*.asc)|*.asc|...") into
// Qt's name filters, one entry per pair, each "description (patterns)". A description that
// already ends with its patterns in parentheses is kept as it is, so the user sees exactly the
// description given. Patterns separated by ';' become Qt's blank-separated list.
QStringList QtNameFilters(std::string_view filter);

}  // namespace zorvale
