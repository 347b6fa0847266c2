#pragma once
// While one lives, a write to a connection the peer closed fails with EPIPE instead of ending the
// test binary. The system's httplib is a compiled library that sends without MSG_NOSIGNAL, and the
// stand-ins close a connection they refuse (an upload beyond the body limit) before reading it all.

#include <csignal>

class IgnoreSigpipe {
  public:
    IgnoreSigpipe() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnoreSigpipe() { std::signal(SIGPIPE, previous_); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

  private:
    void (*previous_)(int);
};
