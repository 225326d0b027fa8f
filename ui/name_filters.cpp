#include "name_filters.h"

#include <QRegularExpression>
#include <QString>

namespace zorvale {

QStringList QtNameFilters(std::string_view filter) {
    QStringList entries;
    if (filter.empty()) return entries;
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    // A description left without a pattern offers nothing to filter by and is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // Empty patterns are skipped: "*.a;;*.b" becomes "*.a *.b".
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        if (patterns.isEmpty()) continue;
        const QString shownPatterns = QStringLiteral("(%1)").arg(patterns);
        // "Data|*.a;*.b" lacks the ending and becomes "Data (*.a *.b)"; "Data (*.a)|*.a" stays
        // unchanged.
        if (description.endsWith(shownPatterns)) {
            entries << description;
        } else if (description.isEmpty()) {
            entries << shownPatterns;
        } else {
            entries << description + u' ' + shownPatterns;
        }
    }
    return entries;
}

namespace {

// Qt's own reading of a name filter: the patterns in the last parentheses.
QStringList PatternsOf(const QString& nameFilter) {
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patterns.match(nameFilter);
    if (!match.hasMatch()) return {};
    return match.captured(1).split(u' ', Qt::SkipEmptyParts);
}

}  // namespace

QString ExtensionAddedFor(const QString& nameFilter) {
    const QString first = PatternsOf(nameFilter).value(0);
    if (!first.startsWith(QStringLiteral("*."))) return {};
    const QString extension = first.mid(2);
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?')) return {};
    const QString lower = extension.toLower();
    if (lower == QStringLiteral("asc") || lower == QStringLiteral("txt")) return {};
    return extension;
}

QString NameForEntry(const QString& name, const QString& nameFilter) {
    const QString extension = ExtensionAddedFor(nameFilter);
    if (extension.isEmpty()) return name;
    for (const QString& pattern : PatternsOf(nameFilter)) {
        // "*.tiff" is matched as its ".tiff"; patterns of any other shape add nothing here.
        if (!pattern.startsWith(QStringLiteral("*."))) continue;
        if (name.endsWith(pattern.mid(1), Qt::CaseInsensitive)) return name;
    }
    // The ESRI ASCII grid's own extensions would name a file of another format: replaced.
    QString stem = name;
    for (const QString& grid : {QStringLiteral(".asc"), QStringLiteral(".txt")}) {
        if (stem.size() > grid.size() && stem.endsWith(grid, Qt::CaseInsensitive) &&
            stem.at(stem.size() - grid.size() - 1) != u'/') {
            stem.chop(grid.size());
            return NameForEntry(stem, nameFilter);
        }
    }
    return stem + u'.' + extension;
}

}  // namespace zorvale
