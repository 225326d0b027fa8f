#pragma once

#include <cstdint>
#include <string>

namespace zorvale::cli {

// The text of the progress bar, for a terminal `width` columns wide: the bar, the percentage
// done, the time since the start and, from the first second on, the time still to go at the
// pace so far; narrower than `width` (the last column is left free, where some terminals wrap),
// the bar dropped first, then the text cut:
//   [################........................]  42%  0:07 elapsed, 0:10 left
std::string ProgressLine(double fraction, double elapsedSeconds, int width);

// The same for an input whose size is not known (a pipe): the megabytes read and the time.
//   123 MB read  0:07 elapsed
std::string ProgressBytesLine(std::uint64_t bytes, double elapsedSeconds, int width);

// "0:07", "12:34", "1:02:03": whole seconds, as a clock shows them.
std::string ClockText(double seconds);

}  // namespace zorvale::cli
