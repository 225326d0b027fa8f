#include "gis/gdal_messages.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_multiproc.h>
#include <gdal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "gis/address_space.h"

// GDAL's pool of worker threads, which its GeoTIFF driver decodes and compresses blocks on. It
// is exported by GDAL but declared in a header GDAL does not install.
class CPLWorkerThreadPool;
CPLWorkerThreadPool* GDALGetGlobalThreadPool(int nThreads);

namespace zorvale {
namespace {

// Copies `text` into `line` on one line, cut to fit: no allocation, so that it is safe inside
// GDAL's C frames, even when memory has run out.
void CopyLine(char* line, const char* text) {
    std::size_t i = 0;
    if (text != nullptr) {
        for (; text[i] != '\0' && i + 1 < GdalMessages::kLineLength; ++i) {
            line[i] = (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
        }
    }
    line[i] = '\0';
}

// Failures GDAL reports on its own threads, where no GdalMessages listens: counted, and the
// latest kept, for the GdalMessages of the thread that waits for them.
std::atomic<unsigned long long> othersFailed{0};
std::atomic_flag otherLineBusy;  // clear
char otherLine[GdalMessages::kLineLength] = {};

void CPL_STDCALL CollectFromAnyThread(CPLErr level, CPLErrorNum, const char* text) {
    if (level < CE_Failure) return;
    if (!otherLineBusy.test_and_set(std::memory_order_acquire)) {
        CopyLine(otherLine, text);
        otherLineBusy.clear(std::memory_order_release);
    }
    othersFailed.fetch_add(1);
}

void CPL_STDCALL Collect(CPLErr level, CPLErrorNum number, const char* text) {
    const int error = errno;  // before anything else here can change it
    auto* messages = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (messages != nullptr) CollectGdalMessage(*messages, level, number, text, error);
}

std::atomic<bool> threadsAvailable{true};

// Whether `count` threads can run at once: GDAL's pool starts that many and keeps them, and a
// pool that cannot start them all is tried again for every block, each time printing its
// complaint. Our own threads are tried first, quietly, and then GDAL's pool is made while the
// room they had is still free.
bool StartGdalThreads(int count) {
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    bool started = true;
    try {
        threads.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&release] {
                while (!release.load()) std::this_thread::yield();
            });
        }
    } catch (const std::exception&) {
        started = false;
    }
    release.store(true);
    for (std::thread& thread : threads) thread.join();
    return started && GDALGetGlobalThreadPool(count) != nullptr;
}

}  // namespace

void CollectGdalMessage(GdalMessages& messages, int level, int number, const char* text,
                        int error) {
    if (level < CE_Warning) return;
    if (level >= CE_Failure) {
        // The first failure is the cause; what GDAL says after it is the consequence.
        if (messages.failure_[0] == '\0') {
            CopyLine(messages.failure_, text != nullptr && *text != '\0' ? text : "?");
            messages.systemError_ = error;
            messages.outOfMemory_ = number == CPLE_OutOfMemory || error == ENOMEM;
        }
        return;
    }
    char line[GdalMessages::kLineLength];
    CopyLine(line, text);
    for (int i = 0; i < std::min(messages.warningCount_, GdalMessages::kKeptWarnings); ++i) {
        if (std::strcmp(messages.warnings_[i], line) == 0) return;
    }
    if (messages.warningCount_ < GdalMessages::kKeptWarnings) {
        std::memcpy(messages.warnings_[messages.warningCount_], line, sizeof line);
        ++messages.warningCount_;
    }
}

namespace {
// Set by BeGdalGuest: GDAL's settings are the host's.
std::atomic<bool> guest{false};
}  // namespace

void BeGdalGuest() {
    guest.store(true);
}

void StartGdal() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (guest.load()) {
            if (GDALGetDriverCount() == 0) GDALAllRegister();
            return;
        }
        // Messages from GDAL's own threads (compression, decoding) have no collector of their
        // own; they must not reach the terminal either, and a failure among them fails the
        // read or write that waits for it.
        CPLSetErrorHandler(CollectFromAnyThread);
        // No .aux.xml files beside the grids: everything the temperature grid needs is inside it.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        // GeoTIFF tiles are decoded on every core, as they are compressed on every core, when
        // the threads can be had and an allocation that fails cannot leave them waiting.
        if (CPLGetConfigOption("GDAL_NUM_THREADS", nullptr) == nullptr) {
            CPLSetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS");
        }
        if (AddressSpaceIsLimited() || !StartGdalThreads(std::max(1, CPLGetNumCPUs()))) {
            threadsAvailable.store(false);
            CPLSetConfigOption("GDAL_NUM_THREADS", "1");
        }
        GDALAllRegister();
    });
}

bool GdalThreadsAvailable() {
    return threadsAvailable.load();
}

GdalMessages::GdalMessages() : othersBefore_(othersFailed.load()) {
    CPLPushErrorHandlerEx(Collect, this);
}

GdalMessages::~GdalMessages() {
    CPLPopErrorHandler();
}

bool GdalMessages::failed() const {
    return failure_[0] != '\0' || othersFailed.load() != othersBefore_;
}

std::string GdalMessages::Reason(const std::string& fallback) const {
    if (failure_[0] != '\0') return failure_;
    if (othersFailed.load() != othersBefore_) {
        while (otherLineBusy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
        std::string line = otherLine;
        otherLineBusy.clear(std::memory_order_release);
        if (!line.empty()) return line;
    }
    return fallback;
}

std::string GdalMessages::warning() const {
    return warningCount_ == 0 ? std::string() : std::string(warnings_[warningCount_ - 1]);
}

std::vector<std::string> GdalMessages::warnings() const {
    return std::vector<std::string>(warnings_, warnings_ + warningCount_);
}

void AddWarnings(std::vector<std::string>& list, const std::vector<std::string>& more) {
    for (const std::string& warning : more) {
        if (std::find(list.begin(), list.end(), warning) == list.end()) list.push_back(warning);
    }
}

}  // namespace zorvale
