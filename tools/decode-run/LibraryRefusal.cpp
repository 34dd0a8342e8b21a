/*
 * Keeps the first error-level message the platform log reports, leaving out libav's, under a lock
 * so any logging thread may write it and any thread may read it.
 */
#include "LibraryRefusal.h"

#include <mutex>
#include <string_view>

#include "Log.h"

namespace decoderun {
namespace {

std::mutex g_Lock;
std::optional<std::string> g_FirstError;  // guarded by g_Lock

// Runs on whichever library thread logs.
void noteError(plat::LogLevel level, const char* component, const char* text) {
    // A message with no text is ignored; one with no component still counts.
    if (level != plat::LogLevel::Error || !text || (component && std::string_view(component) == "libav"))
        return;
    std::lock_guard lock(g_Lock);
    // Later errors never replace the first.
    if (!g_FirstError) g_FirstError = text;
}

}  // namespace

void watchLibraryErrors() { plat::setLogObserver(noteError); }

std::optional<std::string> firstLibraryError() {
    std::lock_guard lock(g_Lock);
    return g_FirstError;
}

}  // namespace decoderun
