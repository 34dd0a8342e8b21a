// The link from plat_base to the message ports of plat_window, which depend on plat_base: the
// ports install this hook when the first one is created, so a thread waiting in
// WorkerThread::stop keeps handling messages sent to the ports it owns.
#pragma once

#include <atomic>
#include <cstddef>

#include "PlatformExport.h"

namespace plat::detail {

// Handles the messages sent to the calling thread's ports and returns how many; null until a
// port exists.
PLAT_BASE_API extern std::atomic<size_t (*)()> g_DispatchSent;

}  // namespace plat::detail
