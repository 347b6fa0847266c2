#pragma once
// The stand-in programs run until SIGINT or SIGTERM. Made before any server thread starts, it holds
// those signals for wait() alone, and a client gone mid-write is no signal at all.

#include <signal.h>

namespace sim {

class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }
    void wait() const {
        int sig = 0;
        sigwait(&set_, &sig);
    }

  private:
    sigset_t set_;
};

}  // namespace sim
