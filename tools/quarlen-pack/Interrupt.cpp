/*
 * Installs one handler for SIGINT, SIGTERM and, where defined, SIGHUP that only records the signal
 * number. StopIfInterrupted turns that record into an Interrupted exception, and EndBySignal
 * raises the signal again with its default handling.
 */
#include "Interrupt.h"

#include <csignal>
#include <cstdlib>

namespace quarlen::pack {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnSignal(int signal) {
    gSignal = signal;
}

}  // namespace

Interrupted::Interrupted(int signal) : PackError("interrupted"), FSignal(signal) {}

void CatchInterrupts() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#ifdef SIGHUP  // not on Windows
    std::signal(SIGHUP, OnSignal);
#endif
}

void StopIfInterrupted() {
    if (gSignal != 0) throw Interrupted(gSignal);
}

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace quarlen::pack
