#pragma once

#include <string>

namespace zorvale {

// Registers GDAL's drivers once and keeps GDAL from printing anything: its messages reach the
// user only as the one-line reasons of GdalMessages.
void StartGdal();

// While it lives, GDAL's messages on this thread are collected here instead of printed.
class GdalMessages {
  public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    // GDAL's reason for the last failure, on one line; `fallback` when GDAL gave none.
    std::string Reason(const std::string& fallback) const;
    // Whether GDAL reported a failure since the object was made or last cleared.
    bool failed() const { return !failure_.empty(); }
    // GDAL's last warning, on one line; empty when it gave none. Where a warning means that
    // the user's wish was set aside (a creation option it does not know), it counts as a failure.
    const std::string& warning() const { return warning_; }

  private:
    friend void CollectGdalMessage(GdalMessages&, bool failure, const char* text);
    std::string failure_;
    std::string warning_;
};

}  // namespace zorvale
