#include "calc/engine/site_elevations.h"

#include <charconv>

#include "calc/grid/field_scan.h"

namespace zorvale {
namespace {

// A raster's value in the fewest digits that read back as it: as the float it is when it is
// one (a Float32 band's 1234.5678, not 1234.5677490234375), else as the double.
std::string ShortestForm(double value) {
    char text[64];
    const auto asFloat = static_cast<float>(value);
    const auto written = static_cast<double>(asFloat) == value
                             ? std::to_chars(text, text + sizeof text, asFloat)
                             : std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

bool SiteElevations::Read(SourceBlock& block) {
    if (!source_->Read(block)) return false;
    if (next_ == cells_.cells().size()) return true;  // every site cell has gone by
    if (source_->givesText()) {
        NoteText(block.text);
    } else {
        NoteValues(block.values);
    }
    return true;
}

void SiteElevations::NoteText(const CellBlock& block) {
    // A block ends between two fields, so counting fields block by block counts the cells.
    const std::vector<std::uint64_t>& wanted = cells_.cells();
    const char* p = block.text.data();
    const char* const end = p + block.text.size();
    while (next_ != wanted.size()) {
        while (p != end && IsSeparator(*p)) ++p;
        if (p == end) return;
        const char* const field = p;
        while (p != end && !IsSeparator(*p)) ++p;
        if (seen_ == wanted[next_]) cells_.elevation(next_++).assign(field, p);
        ++seen_;
    }
}

void SiteElevations::NoteValues(const std::vector<double>& values) {
    const std::vector<std::uint64_t>& wanted = cells_.cells();
    const std::uint64_t end = seen_ + values.size();
    for (; next_ != wanted.size() && wanted[next_] < end; ++next_) {
        cells_.elevation(next_) = ShortestForm(values[wanted[next_] - seen_]);
    }
    seen_ = end;
}

}  // namespace zorvale
