// The signals that stop a server: SIGTERM and SIGINT are taken by one thread
// with sigwait, so they are blocked before any other thread starts (every
// thread inherits the mask); a client that hangs up must not kill the process
// with SIGPIPE.
#pragma once

#include <pthread.h>
#include <csignal>

#include <string>

namespace srv {

// Blocks the stop signals on this thread and ignores SIGPIPE; returns the set
// to sigwait on.
inline sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return signals;
}

// The log's words for a stop signal that arrived.
inline std::string StopSignalReceived(int signal) {
    return std::string("received ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
           ", finishing requests in flight";
}

}  // namespace srv
