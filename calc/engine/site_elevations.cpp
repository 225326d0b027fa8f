#include "calc/engine/site_elevations.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calc/grid/field_scan.h"

namespace zorvale {
namespace {

constexpr std::size_t kChunk = 16;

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

// Bit i set: byte i of the `length` (at most kChunk) bytes at p separates cell fields.
std::uint32_t SeparatorMask(const char* p, std::size_t length) {
#if defined(__SSE2__)
    if (length == kChunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const __m128i separator = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is(','), is('\n'))),
            is('\r'));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(separator));
    }
#endif
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < length; ++i) {
        mask |= static_cast<std::uint32_t>(IsSeparator(p[i])) << i;
    }
    return mask;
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
    // A block ends between two fields, so counting fields block by block counts the cells. The
    // fields are counted sixteen bytes at a time, by the mask of the bytes that start one; only
    // a site's own field is looked at byte by byte.
    const std::vector<std::uint64_t>& wanted = cells_.cells();
    const char* const text = block.text.data();
    const std::size_t size = block.text.size();
    bool afterSeparator = true;  // the byte before the block ends a field, or there is none
    for (std::size_t at = 0; at < size && next_ != wanted.size(); at += kChunk) {
        const std::size_t length = std::min(kChunk, size - at);
        const std::uint32_t separators = SeparatorMask(text + at, length);
        const std::uint32_t starts =
            ~separators & ((separators << 1) | (afterSeparator ? 1U : 0U)) & ((1U << length) - 1);
        afterSeparator = ((separators >> (length - 1)) & 1U) != 0;
        const auto count = static_cast<unsigned>(std::popcount(starts));
        for (; next_ != wanted.size() && wanted[next_] < seen_ + count; ++next_) {
            std::uint32_t rest = starts;
            for (std::uint64_t skip = wanted[next_] - seen_; skip != 0; --skip) rest &= rest - 1;
            const char* const field = text + at + static_cast<unsigned>(std::countr_zero(rest));
            const char* end = field;
            while (end != text + size && !IsSeparator(*end)) ++end;
            cells_.elevation(next_).assign(field, end);
        }
        seen_ += count;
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
