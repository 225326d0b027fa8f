/*
 * Splits the filter at each '|' and walks the parts in pairs, building one Qt entry per usable
 * pair.
 */
#include "name_filters.h"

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

}  // namespace zorvale
