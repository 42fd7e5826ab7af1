#pragma once

namespace orvytest {

// A TCP port on 127.0.0.1 that the kernel just handed out and that nobody holds at the moment.
// Tests pass it to the server under test; nothing binds a fixed port.
int freeTcpPort();

// True when nothing listens on 127.0.0.1:port (used before the end-to-end run takes the product's ports).
bool tcpPortIsFree(int port);

} // namespace orvytest
