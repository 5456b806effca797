/*
 * Runs a TCP connection without blocking on the socket. Connect resolves both ends, starts the
 * handshake and keeps the socket; IsConnected must then be asked until it reports the outcome.
 * Each Send or Receive makes a single system call and leaves its byte count in moved_. Failures
 * pass through Fail, which stores the step and the errno for the caller.
 */
#include "platform/tcp_client.h"

#include "platform/socket_address.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

// Returns false so that a caller can record the error and leave in one statement.
bool TTCPClient::Fail(int step, int error)
{
    errorStep_ = step;
    lastError_ = error;
    return false;
}

bool TTCPClient::Connect(const std::string &host, unsigned short port)
{
    errorStep_ = StepNone;
    lastError_ = 0;
    int error = 0;
    sockaddr_in local{};
    if (!ResolveIPv4("0.0.0.0", 0, local, &error))
        return Fail(StepResolveLocal, error);
    sockaddr_in remote{};
    if (!ResolveIPv4(host, port, remote, &error))
        return Fail(StepResolveRemote, error);
    // The former connection is closed only after both names resolve, so a failed lookup leaves it
    // open.
    Close();
    // Until the end the new socket belongs to this local, which closes it on an early return.
    // errno is read for Fail before that close can change it.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail(StepSocket, errno);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return Fail(StepBind, errno);
    // Controller frames are small and answered at once: do not hold them back.
    int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // EINPROGRESS is the usual answer of a non-blocking connect: the handshake goes on, and
    // IsConnected learns how it ended.
    if (::connect(fd.Get(), reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0 &&
        errno != EINPROGRESS)
        return Fail(StepConnect, errno);
    remote_ = remote;
    fd_ = std::move(fd);
    return true;
}

bool TTCPClient::IsConnected(int ms)
{
    // Success is remembered until Close. A peer lost later shows up in Send or Receive, not here.
    if (connected_)
        return true;
    if (!fd_.Valid())
        return Fail(StepNotOpen, ENOTCONN);
    int rc = WaitDescriptor(fd_.Get(), false, true, false, ms);
    if (rc < 0)
        return Fail(StepWait, errno);
    if (rc == 0)
        return Fail(StepConnectWait, ETIMEDOUT);
    // A refused connect turns writable as well; only the socket's error tells them apart.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
        return Fail(StepConnectWait, errno);
    if (soError != 0) {
        // The error is reported once: a socket kept open would look connected at the next ask.
        fd_.Reset();
        return Fail(StepConnectWait, soError);
    }
    // The socket was bound to the wildcard address, so the actual local address is known only
    // after the connect.
    len = sizeof local_;
    if (::getsockname(fd_.Get(), reinterpret_cast<sockaddr *>(&local_), &len) != 0)
        return Fail(StepLocalName, errno);
    connected_ = true;
    errorStep_ = StepNone;
    lastError_ = 0;
    return true;
}

bool TTCPClient::Close()
{
    if (fd_.Valid()) {
        ::shutdown(fd_.Get(), SHUT_WR);
        fd_.Reset();
    }
    connected_ = false;
    return true;
}

bool TTCPClient::Send(const void *buffer, size_t n)
{
    moved_ = 0;
    if (!fd_.Valid())
        return Fail(StepNotOpen, ENOTCONN);
    ssize_t rc = ::send(fd_.Get(), buffer, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (rc < 0)
        return Fail(StepSend, errno);
    moved_ = static_cast<size_t>(rc);
    // The bytes counted in moved_ are already queued. With 4 of 10 accepted, sending the whole
    // buffer again would repeat those 4.
    if (moved_ != n)
        return Fail(StepSend, EAGAIN);
    errorStep_ = StepNone;
    return true;
}

bool TTCPClient::Receive(void *buffer, size_t n)
{
    moved_ = 0;
    if (!fd_.Valid())
        return Fail(StepNotOpen, ENOTCONN);
    ssize_t rc = ::recv(fd_.Get(), buffer, n, MSG_DONTWAIT);
    if (rc < 0)
        return Fail(StepReceive, errno);
    moved_ = static_cast<size_t>(rc);
    // A short read has still taken its bytes: with 4 of 10 waiting, they are in the buffer, moved_
    // is 4 and the error is EAGAIN. Zero bytes mean the peer closed, reported as ECONNRESET.
    if (moved_ != n)
        return Fail(StepReceive, rc == 0 ? ECONNRESET : EAGAIN);
    errorStep_ = StepNone;
    return true;
}

long TTCPClient::ReceiveSome(void *buffer, size_t size)
{
    moved_ = 0;
    if (!fd_.Valid()) {
        Fail(StepNotOpen, ENOTCONN);
        return -1;
    }
    ssize_t rc = ::recv(fd_.Get(), buffer, size, MSG_DONTWAIT);
    if (rc < 0) {
        Fail(StepReceive, errno);
        return -1;
    }
    moved_ = static_cast<size_t>(rc);
    return rc;
}

size_t TTCPClient::Available()
{
    if (!fd_.Valid())
        return 0;
    int n = 0;
    if (::ioctl(fd_.Get(), FIONREAD, &n) != 0 || n < 0) {
        Fail(StepAvailable, errno);
        return 0;
    }
    return static_cast<size_t>(n);
}

bool TTCPClient::Wait(bool readable, bool writable, bool error, int ms)
{
    if (!fd_.Valid())
        return Fail(StepNotOpen, ENOTCONN);
    int rc = WaitDescriptor(fd_.Get(), readable, writable, error, ms);
    if (rc < 0)
        return Fail(StepWait, errno);
    // A timeout gives false without touching the stored error; only a failed wait goes through
    // Fail.
    return rc > 0;
}

size_t TTCPClient::Drain()
{
    size_t dropped = 0;
    if (!fd_.Valid())
        return 0;
    char sink[2048];
    // Bounded, so a peer that never stops sending cannot hold the caller here.
    for (int i = 0; i < 64; ++i) {
        // At most 64 reads of 2048 bytes, 131072 bytes in all, are dropped per call.
        ssize_t rc = ::recv(fd_.Get(), sink, sizeof sink, MSG_DONTWAIT);
        if (rc <= 0)
            break;
        dropped += static_cast<size_t>(rc);
    }
    return dropped;
}
