#pragma once

#include <QStringList>
#include <string_view>

namespace zorvale {

// Turns a chooser filter of "description|pattern" pairs ("Ascii Files (*.asc)|*.asc|...") into
// Qt's name filters, one entry per pair, each "description (patterns)". A description that
// already ends with its patterns in parentheses is kept as it is, so the user sees exactly the
// description given. Patterns separated by ';' become Qt's blank-separated list.
QStringList QtNameFilters(std::string_view filter);

// The extension a save chooser adds to a name typed without one while `nameFilter` (one of Qt's
// name filters) is chosen: its first pattern's, as "tif" for "GeoTIFF (*.tif *.tiff)". Empty
// for the ESRI ASCII grid's entries (*.asc, *.txt), as a name without an extension is written
// as that grid anyway and has always been used as typed, and for a pattern of any name.
QString ExtensionAddedFor(const QString& nameFilter);

// The file a save chooser gives for `name` while `nameFilter` is chosen: `name` with the entry's
// extension added (ExtensionAddedFor) unless it already ends in one of the entry's patterns, in
// any case. A dot elsewhere in the name ("july_26.5C") is no extension of the entry's type, so
// it gets one too; a typed .asc or .txt, the ESRI ASCII grid's, is replaced by it ("july.asc"
// gives "july.tif"); an entry that adds none gives `name` as typed.
QString NameForEntry(const QString& name, const QString& nameFilter);

}  // namespace zorvale
