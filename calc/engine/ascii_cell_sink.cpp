/*
 * Writes temperatures as text lines into an output file that already holds the header. Create
 * opens the file and writes the header, Write formats each batch in a reused buffer and sends it
 * in one piece, and Commit completes the file. On failure, the file's error text is passed on to
 * the caller.
 */
#include "calc/engine/ascii_cell_sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/model/lapse_model.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/temperature_writer.h"

namespace zorvale {

std::unique_ptr<AsciiCellSink> AsciiCellSink::Create(const std::string& target,
                                                     const std::string& headerLines, float noData,
                                                     const std::string& noDataText,
                                                     std::string& error) {
    std::unique_ptr<AsciiCellSink> sink(new AsciiCellSink);
    sink->output_ = OutputFile::Create(target, error);
    if (!sink->output_) return nullptr;
    if (!sink->output_->Write(headerLines.data(), headerLines.size())) {
        error = sink->output_->error();
        return nullptr;
    }
    sink->noData_ = noData;
    sink->noDataText_ = noDataText;
    return sink;
}

bool AsciiCellSink::Write(float* temperatures, std::size_t count) {
    // Room for the longest cell line: the temperature writers' 32 characters, or the no-data
    // text, and CR LF.
    const std::size_t longest = std::max<std::size_t>(32, noDataText_.size()) + 2;
    // Sized for the worst case so that the loop can write through a bare pointer: 1000 cells with
    // a short no-data text take 34000 characters, of which only the part filled is sent.
    lines_.resize(count * longest);
    char* p = lines_.data();
    // NaN equals nothing, itself included, so a NaN no-data value needs its own test.
    const bool noDataIsNaN = std::isnan(noData_);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = temperatures[i];
        if (t == noData_ || (noDataIsNaN && std::isnan(t))) {
            p = std::copy(noDataText_.begin(), noDataText_.end(), p);
        } else {
            // Model temperatures are floats nearest to a whole number of hundredths; anything
            // else takes the general route.
            const double hundredths = Hundredths(t);
            // The round trip decides: 12.34F gives 1234 hundredths and comes back as the same
            // float, while 12.345F does not and would lose digits in the short form.
            p = ToSingle(hundredths / 100.0) == t ? WriteHundredths(p, hundredths)
                                                  : WriteGeneralTemperature(p, t);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    if (!output_->Write(lines_.data(), static_cast<std::size_t>(p - lines_.data()))) {
        error_ = output_->error();
        return false;
    }
    return true;
}

bool AsciiCellSink::Commit() {
    if (!output_->Commit()) {
        error_ = output_->error();
        return false;
    }
    return true;
}

}  // namespace zorvale
