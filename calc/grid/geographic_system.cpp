/*
 * Judges a coordinate system by its leading word, and by the second after Projection, so a
 * projected system that merely nests a GEOGCS inside its definition does not count as geographic.
 */
#include "calc/grid/geographic_system.h"

#include "calc/numbers/csv_rows.h"

namespace zorvale {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first word of `text` from `at`, of letters only.
std::string_view WordAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() &&
           ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z'))) {
        ++end;
    }
    return text.substr(at, end - at);
}

}  // namespace

bool IsGeographicSystem(std::string_view text) {
    std::size_t at = 0;
    // The three bytes of a UTF-8 byte-order mark are skipped singly, like blanks.
    while (at < text.size() &&
           (IsBlank(text[at]) || text[at] == '\xEF' || text[at] == '\xBB' || text[at] == '\xBF')) {
        ++at;
    }
    // The word ends at the first non-letter, so "GEOGCS[" gives GEOGCS.
    const std::string_view first = WordAt(text, at);
    if (SameName(first, "GEOGCS") || SameName(first, "GEOGCRS") ||
        SameName(first, "GEOGRAPHICCRS")) {
        return true;
    }
    if (!SameName(first, "Projection")) return false;
    at += first.size();
    while (at < text.size() && IsBlank(text[at])) ++at;
    return SameName(WordAt(text, at), "GEOGRAPHIC");
}

}  // namespace zorvale
