#include "gis/gdal_messages.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace zorvale {

void CollectGdalMessage(GdalMessages& messages, bool failure, const char* text) {
    std::string line = text != nullptr ? text : "";
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    (failure ? messages.failure_ : messages.warning_) = line;
}

namespace {

void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* text) {
    auto* messages = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (messages != nullptr && level >= CE_Warning) {
        CollectGdalMessage(*messages, level >= CE_Failure, text);
    }
}

}  // namespace

void StartGdal() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Messages from GDAL's own threads (compression, decoding) have no collector; they
        // must not reach the terminal either.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // No .aux.xml files beside the grids: everything the temperature grid needs is inside it.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // Blocks are read and written a band of rows at a time, so the cache needs to hold little
        // more than a band of tiles of each grid; a small one keeps memory flat and hands
        // finished tiles to the compressing threads early.
        GDALSetCacheMax64(16 * 1024 * 1024);
        // GeoTIFF tiles are decoded on every core, as they are compressed on every core.
        if (CPLGetConfigOption("GDAL_NUM_THREADS", nullptr) == nullptr) {
            CPLSetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS");
        }
        GDALAllRegister();
    });
}

GdalMessages::GdalMessages() {
    CPLPushErrorHandlerEx(Collect, this);
}

GdalMessages::~GdalMessages() {
    CPLPopErrorHandler();
}

std::string GdalMessages::Reason(const std::string& fallback) const {
    return failure_.empty() ? fallback : failure_;
}

}  // namespace zorvale
