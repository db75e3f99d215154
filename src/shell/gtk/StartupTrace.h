// Start-up timestamps for measuring the player: with QUARLEN_TRACE_STARTUP
// set, each step prints "quarlen-trace <wall clock in microseconds> <step>"
// to standard error, so a script can line the steps up with its own clock.
#pragma once

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace quarlen {

inline bool StartupTraceEnabled() {
    static const bool enabled = std::getenv("QUARLEN_TRACE_STARTUP") != nullptr;
    return enabled;
}

inline void TraceStartup(const char* step) {
    if (!StartupTraceEnabled()) return;
    std::fprintf(stderr, "quarlen-trace %lld %s\n", static_cast<long long>(g_get_real_time()),
                 step);
    std::fflush(stderr);
}

}  // namespace quarlen
