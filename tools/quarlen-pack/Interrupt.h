// Ctrl-C, SIGTERM and SIGHUP stop quarlen-pack cleanly: the signal only sets
// a flag, the next progress step throws Interrupted, and the temporary files
// go as the stack unwinds. The program then ends by the same signal, so its
// caller sees why it stopped.
#pragma once

#include "Pack.h"

namespace quarlen::pack {

class Interrupted : public PackError {
  public:
    explicit Interrupted(int signal);
    int Signal() const { return FSignal; }

  private:
    int FSignal;
};

void CatchInterrupts();
// Throws Interrupted once a signal has arrived.
void StopIfInterrupted();
// Ends the program by the signal, with the system's own handling of it.
[[noreturn]] void EndBySignal(int signal);

}  // namespace quarlen::pack
