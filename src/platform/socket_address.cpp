/*
 * Turns host text and a port into an IPv4 address, prints one back, and waits on a single
 * descriptor with poll. The TCP and UDP classes resolve their addresses here before they create a
 * socket. Their waits run through WaitDescriptor.
 */
#include "platform/socket_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>

bool ResolveIPv4(const std::string &host, unsigned short port, sockaddr_in &out, int *error)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (host.empty()) {
        if (error)
            *error = EINVAL;
        return false;
    }
    // A dotted address is parsed on the spot; only other text goes on to getaddrinfo, which can
    // block during a name lookup.
    if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *list = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || list == nullptr) {
        // Only EAI_SYSTEM leaves its reason in errno. Other resolver codes are not errno values,
        // so they are reported as EHOSTUNREACH.
        if (error)
            *error = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
        return false;
    }
    out.sin_addr = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

std::string FormatIPv4(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

int WaitDescriptor(int fd, bool readable, bool writable, bool error, int ms)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd p{};
    p.fd = fd;
    p.events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0) | (error ? POLLPRI : 0));
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once: a 100 ms wait interrupted after 60 ms polls again for about 40.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int rc = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // poll also reports POLLERR and POLLHUP unasked, so 1 can mean a failed descriptor.
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}
