#pragma once
// Cuts the TCP connection a request arrived on, so that the client gets no answer at all
// (curl: "Empty reply from server") instead of a truncated one.
#include <string>

namespace tarvo::sim {

// Finds the server-side socket whose local port is localPort and whose peer is
// remoteAddr:remotePort, and shuts it down in both directions. False when it can't be found
// (or on a platform where sockets can't be looked up this way).
bool shutdownConnection(int localPort, const std::string& remoteAddr, int remotePort);

}  // namespace tarvo::sim
