/*
 * Finds a connection's socket by going through the process's own file descriptors and comparing
 * both ends of each with the wanted ports and address. The first match is shut down but not
 * closed: the descriptor still belongs to the code that opened it, which sees the connection end
 * and closes it as usual. On Windows there is no search and the answer is false.
 */
#include "sim/connection_drop.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <system_error>
#include <vector>
#endif

namespace tarvo::sim {

#ifdef _WIN32

bool shutdownConnection(int, const std::string&, int) { return false; }

#else

namespace {

// Turns an IPv4 or IPv6 address into text and a port in host byte order. Other families, such as
// Unix sockets, give false.
bool addressOf(const sockaddr_storage& addr, std::string& text, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) return false;
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf)) return false;
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    text = buf;
    return true;
}

// Files, pipes and closed descriptors fail at getsockname, listening sockets at getpeername. The
// address is compared as text, so remoteAddr must be spelled as inet_ntop writes it. A client
// socket in the same process has the two ports the other way round and normally does not match.
bool matches(int fd, int localPort, const std::string& remoteAddr, int remotePort) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    std::string text;
    int port = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    if (!addressOf(local, text, port) || port != localPort) return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    return addressOf(peer, text, port) && port == remotePort && text == remoteAddr;
}

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable /proc from throwing; the loop just
    // ends.
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) fds.push_back(std::stoi(name));
    }
    // Without a /proc listing, the first 4096 numbers are tried; unused ones simply fail in
    // matches.
    if (fds.empty())
        for (int fd = 0; fd < 4096; ++fd) fds.push_back(fd);
    return fds;
}

}  // namespace

bool shutdownConnection(int localPort, const std::string& remoteAddr, int remotePort) {
    for (int fd : openDescriptors()) {
        if (matches(fd, localPort, remoteAddr, remotePort)) {
            ::shutdown(fd, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

#endif

}  // namespace tarvo::sim
