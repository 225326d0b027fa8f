#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/engine/block_sweep.h"
#include "calc/grid/output_file.h"
#include "calc/picture/picture_builder.h"

namespace zorvale {

// Where the temperatures of every month of a run go: each month's cells in reading order,
// block by block, as the lines of an ESRI ASCII grid or as values. Write() is called on one
// thread, in order. Nothing replaces any target before Commit().
class TemperatureSink {
  public:
    virtual ~TemperatureSink() = default;
    // Whether the sink takes the cells' lines (text), their values, or both.
    virtual bool takesLines() const = 0;
    virtual bool takesValues() const { return !takesLines(); }
    // Whether each month's cells may be written by a thread of its own, side by side with the
    // other months' (each month a file of its own).
    virtual bool writesMonthsApart() const { return false; }
    // The no-data value written for a no-data cell by a sink of values.
    virtual float noDataValue() const { return 0.0F; }
    // A picture of the months made from the cells on their way (see PictureTee), or null: the
    // threads that sweep the blocks reduce each block's cells into a part of their own, and the
    // writer of a month hands the picture its parts in reading order, before their cells.
    virtual PictureBuilder* pictureOnTheWay() { return nullptr; }
    virtual bool WriteLines(std::size_t month, const char* text, std::size_t size) = 0;
    // The values may be changed in place, to what the sink stores.
    virtual bool WriteValues(std::size_t month, float* values, std::size_t count) = 0;
    // A sink of values that takes each block where it lies, from the thread that swept it, in
    // any order (the caller's array): WriteValuesAt() in place of WriteValues(), for the block
    // of `count` cells from the cell `firstCell` in reading order.
    virtual bool takesValuesAnywhere() const { return false; }
    virtual bool WriteValuesAt(std::size_t month, std::uint64_t firstCell, float* values,
                               std::size_t count) {
        (void)month, (void)firstCell, (void)values, (void)count;
        return false;
    }
    // Completes every file without replacing any target.
    virtual bool Finish() = 0;
    // Takes one more file of the run, complete, for Commit() to put in place with the sink's
    // own, all of them or none.
    virtual void Adopt(std::unique_ptr<OutputFile> file) = 0;
    // Puts every file in its target's place; `replaced` gets each target that existed before.
    virtual bool Commit(std::vector<std::string>& replaced) = 0;
    virtual const std::string& error() const = 0;
    // Why a write of one month failed. A sink whose months are written apart keeps each
    // month's reason apart, as their writers fail side by side.
    virtual std::string MonthError(std::size_t month) const {
        (void)month;
        return error();
    }
    // What the user should know although writing went on, a line each.
    virtual std::vector<std::string> Warnings() const { return {}; }
};

}  // namespace zorvale
