#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zorvale {

// Registers GDAL's drivers once and keeps GDAL from printing anything: its messages reach the
// user only as the one-line reasons of GdalMessages, and its warnings as lines the front end
// shows. Before the first raster is opened or created, GDAL's own worker threads (decoding,
// compressing) are started; where the system cannot start them, GDAL works without threads
// for the rest of the process rather than retry for every block.
void StartGdal();

// The program is a guest in another's process (the Python module, in a host that may use GDAL
// itself): from now on StartGdal only registers GDAL's drivers and leaves every setting of GDAL
// (its error handler, its configuration, its threads) to the host. Called before StartGdal.
void BeGdalGuest();

// Whether GDAL may use worker threads of its own: false once they could not be started.
bool GdalThreadsAvailable();

// While it lives, GDAL's messages on this thread are collected here instead of printed, and a
// failure that GDAL reports on one of its own worker threads counts as a failure here too.
// GDAL calls the collector inside its C code, where nothing may throw: messages are kept in
// fixed buffers, and become strings only when asked for, outside GDAL.
class GdalMessages {
  public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    // GDAL's reason for the first failure, on one line; `fallback` when GDAL gave none.
    std::string Reason(const std::string& fallback) const;
    // Whether GDAL reported a failure since the object was made, on this thread or another.
    bool failed() const;
    // The system's error number (errno) when GDAL reported its first failure on this thread: a
    // full disk or a file-size limit shows here as ENOSPC or EFBIG.
    int systemError() const { return systemError_; }
    // Whether the first failure was for want of memory.
    bool outOfMemory() const { return outOfMemory_; }
    // GDAL's last warning, on one line; empty when it gave none. Where a warning means that
    // the user's wish was set aside (a creation option it does not know), it counts as a failure.
    std::string warning() const;
    // Every warning GDAL gave on this thread (up to kKeptWarnings of them), in order, each once.
    std::vector<std::string> warnings() const;

    static constexpr std::size_t kLineLength = 480;
    static constexpr int kKeptWarnings = 8;

  private:
    friend void CollectGdalMessage(GdalMessages&, int level, int number, const char* text,
                                   int error);
    char failure_[kLineLength] = {};
    int systemError_ = 0;
    bool outOfMemory_ = false;
    char warnings_[kKeptWarnings][kLineLength] = {};
    int warningCount_ = 0;
    unsigned long long othersBefore_ = 0;  // failures on GDAL's threads before this object
};

// Appends to `list` each of `more` that it does not hold yet.
void AddWarnings(std::vector<std::string>& list, const std::vector<std::string>& more);

}  // namespace zorvale
