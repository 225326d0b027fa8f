#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "calc/picture/cell_reduction.h"
#include "calc/picture/picture.h"
#include "calc/picture/picture_layout.h"

namespace zorvale {

// The picture of a run, made while its temperatures stream past: one map for one month, a page
// of small maps for several, all on one scale. It keeps a sum and a count per pixel of the maps,
// never the grid. Feed each month's cells in reading order, in runs of any length and with the
// months in any interleaving, from one thread; then Finish.
class PictureBuilder {
  public:
    // Throws std::invalid_argument for an empty grid, no month, a month not 1 to 12, not one
    // station temperature per month (of one station), or a long side out of kSmallestPictureSide to
    // kLargestPictureSide. `noData` is the value of a cell without a temperature (may be NaN).
    PictureBuilder(std::uint64_t columns, std::uint64_t rows, int longSide, PictureCaption caption,
                   float noData);

    // The next `count` cells of the month at `month` (an index into caption.months; another
    // throws std::out_of_range), as the pass gives them to its sinks, before any sink changes
    // them. Each month's cells touch that month's map only: the months may be added from
    // threads side by side, one thread a month.
    void Add(std::size_t month, const float* cells, std::size_t count);

    // The same cells reduced in parts on the threads that make them (see CellReduction::Begin),
    // each part taken by the month's map in reading order.
    void Begin(std::size_t month, MapPart& part, std::uint64_t firstCell,
               std::uint64_t cells) const {
        months_.at(month).Begin(part, firstCell, cells);
    }
    void AddTo(std::size_t month, MapPart& part, const float* cells, std::size_t count) const {
        months_.at(month).AddTo(part, cells, count);
    }
    void AddLinesTo(std::size_t month, MapPart& part, const char* text, std::size_t size,
                    std::string_view noDataLine) const {
        months_.at(month).AddLinesTo(part, text, size, noDataLine);
    }
    void AddHundredthsTo(std::size_t month, MapPart& part, const std::int16_t* hundredths,
                         std::size_t count, std::int16_t noDataCell, std::int16_t otherCell,
                         const float*& others) const {
        months_.at(month).AddHundredthsTo(part, hundredths, count, noDataCell, otherCell, others);
    }
    void Take(std::size_t month, const MapPart& part) { months_.at(month).Take(part); }

    // The picture, once every cell of every month was added (else std::logic_error).
    Picture Finish() const;

  private:
    std::uint64_t columns_, rows_;
    PictureCaption caption_;
    PictureLayout layout_;
    std::vector<CellReduction> months_;
};

// `picture` laid out anew for a long side of `longSide` pixels (kSmallestPictureSide to
// kLargestPictureSide, else std::invalid_argument), for a screen that shows it at another size
// than its own: the text is as large as a picture of that size has it, where the picture merely
// scaled would shrink its text with the maps. The maps keep their own pixels, each to be drawn
// stretched over its new place, so that a screen of more pixels than the place still gets them.
Picture PictureForSide(const Picture& picture, int longSide);

// The picture of the month at `index` of a picture of several (a page), at the page's long side:
// one map, captioned as a run of that month alone would be, in the colours of the page's scale
// so that the months still compare. std::out_of_range for an index beyond the months.
Picture MonthOfPicture(const Picture& picture, std::size_t index);

}  // namespace zorvale
