#pragma once

// Readings from /proc for the comparison: a process's CPU time, its children, and whether a
// loopback port listens.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace peers {

// CPU seconds of the process's live threads so far; -1 when the process is gone. A thread that ends
// between two readings takes its time with it, so measure over windows where the threads stay.
double cpuSeconds(pid_t pid);

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid);

// True when a socket listens on 127.0.0.1:port (read from /proc/net/tcp, so nothing connects to it).
bool listensOnLoopback(std::uint16_t port);

// Ctrl-C or a kill must not leave servers, terminals or the Xvfb behind. Every child of ours leads a
// process group of its own, so stopping each group stops all of it. Call before any thread starts, so
// every thread inherits the blocked signals and only the watcher takes them; `program` names the message.
void stopChildrenOnSignal(const char* program);

} // namespace peers
