/*
 * Sends and receives datagrams on one non-blocking socket. Open builds and binds the socket and
 * connects it when a remote port is given; the other calls need it open. Receives ask for the true
 * datagram length, so a cut datagram can be told from a whole one, while received_ counts only the
 * bytes stored. Most failures are kept by Fail, but an empty queue in ReceiveDatagram and
 * ReceiveDatagrams is an ordinary result and leaves the stored error alone.
 */
#include "platform/udp_socket.h"

#include "platform/socket_address.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <sys/socket.h>

bool TUDP::Fail(int step, int error)
{
    errorStep_ = step;
    lastError_ = error;
    return false;
}

bool TUDP::Open(const std::string &localHost, unsigned short localPort, const std::string &remoteHost,
                unsigned short remotePort)
{
    // An open socket is not replaced: Close must come first.
    if (open_)
        return Fail(StepAlreadyOpen, EISCONN);
    errorStep_ = StepNone;
    lastError_ = 0;
    int error = 0;
    sockaddr_in local{};
    if (!ResolveIPv4(localHost, localPort, local, &error))
        return Fail(StepResolveLocal, error);
    sockaddr_in remote{};
    // With remote port 0 the remote host is not looked up and the socket stays unconnected, so a
    // destination has to be given through SendTo.
    if (remotePort != 0 && !ResolveIPv4(remoteHost, remotePort, remote, &error))
        return Fail(StepResolveRemote, error);

    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail(StepSocket, errno);
    if (::bind(fd.Get(), reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return Fail(StepBind, errno);
    if (remotePort != 0 && ::connect(fd.Get(), reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0)
        return Fail(StepConnect, errno);
    // When local port 0 was asked for, this is where the port the kernel picked becomes known.
    socklen_t len = sizeof local_;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&local_), &len) != 0)
        return Fail(StepLocalName, errno);
    remote_ = remote;
    // The socket is handed over only when every step has passed; on an earlier return the local
    // UniqueFd closes it and open_ stays false.
    fd_ = std::move(fd);
    open_ = true;
    return true;
}

void TUDP::Close()
{
    fd_.Reset();
    open_ = false;
}

// Compares the true datagram length with the wanted one. A mismatch gives false without going
// through Fail; LastReceiveLength then tells the size that came.
bool TUDP::Finish(long got, size_t n)
{
    lastLength_ = got;
    return got >= 0 && static_cast<size_t>(got) == n;
}

bool TUDP::Send(const void *buffer, size_t n)
{
    if (!open_)
        return Fail(StepNotOpen, EBADF);
    ssize_t rc = ::send(fd_.Get(), buffer, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A failed send must not leave the count of the previous one, so a negative result is stored
    // as 0.
    sent_ = rc > 0 ? static_cast<size_t>(rc) : 0;
    if (rc < 0)
        return Fail(StepSend, errno);
    if (static_cast<size_t>(rc) != n)
        return Fail(StepSend, EMSGSIZE);
    return true;
}

bool TUDP::SendTo(const void *buffer, size_t n, const sockaddr_in &address)
{
    if (!open_)
        return Fail(StepNotOpen, EBADF);
    ssize_t rc = ::sendto(fd_.Get(), buffer, n, MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<const sockaddr *>(&address), sizeof address);
    sent_ = rc > 0 ? static_cast<size_t>(rc) : 0;
    if (rc < 0)
        return Fail(StepSend, errno);
    if (static_cast<size_t>(rc) != n)
        return Fail(StepSend, EMSGSIZE);
    return true;
}

bool TUDP::Recv(void *buffer, size_t n, bool peek)
{
    sockaddr_in from{};
    return RecvFrom(buffer, n, from, peek);
}

bool TUDP::RecvFrom(void *buffer, size_t n, sockaddr_in &from, bool peek)
{
    received_ = 0;
    if (!open_)
        return Fail(StepNotOpen, EBADF);
    // FIONREAD gives the size of the next datagram, so a wrong size is refused before anything is
    // read. An empty datagram and an empty queue both show as 0 here.
    if (CheckAvailable && Available() != n)
        return Fail(StepAvailable, EAGAIN);
    socklen_t len = sizeof from;
    // MSG_TRUNC returns the full length even when the buffer is smaller: 100 bytes into a 40-byte
    // buffer give rc 100, received_ 40 and the result false. With MSG_PEEK the datagram stays
    // queued for the next read.
    ssize_t rc = ::recvfrom(fd_.Get(), buffer, n, MSG_DONTWAIT | MSG_TRUNC | (peek ? MSG_PEEK : 0),
                            reinterpret_cast<sockaddr *>(&from), &len);
    if (rc < 0) {
        lastLength_ = -1;
        return Fail(StepRecv, errno);
    }
    received_ = static_cast<size_t>(rc) < n ? static_cast<size_t>(rc) : n;
    return Finish(rc, n);
}

long TUDP::ReceiveDatagram(void *buffer, size_t size)
{
    received_ = 0;
    if (!open_) {
        Fail(StepNotOpen, EBADF);
        return NothingWaiting;
    }
    ssize_t rc = ::recv(fd_.Get(), buffer, size, MSG_DONTWAIT | MSG_TRUNC);
    if (rc < 0) {
        lastLength_ = -1;
        // An interrupted call counts as nothing waiting, so the caller simply asks again later.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return NothingWaiting;
        Fail(StepRecv, errno);
        return ErrorTaken;
    }
    lastLength_ = rc;
    received_ = static_cast<size_t>(rc) < size ? static_cast<size_t>(rc) : size;
    return rc;
}

// The stamps travel as control data, so only the ReceiveDatagrams form with an arrivals array
// hands them out.
bool TUDP::StampArrivals()
{
    const int on = 1;
    return open_ && ::setsockopt(fd_.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

int64_t TUDP::RealTimeNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long TUDP::ReceiveDatagrams(char *buffer, size_t slot, int count, long *lengths)
{
    return ReceiveDatagrams(buffer, slot, count, lengths, nullptr);
}

long TUDP::ReceiveDatagrams(char *buffer, size_t slot, int count, long *lengths, int64_t *arrivals)
{
    received_ = 0;
    if (!open_) {
        Fail(StepNotOpen, EBADF);
        return 0;
    }
    constexpr int MaxBatch = 16;
    // One call takes at most 16 datagrams; a caller asking for 40 has to call again for the rest.
    count = count < MaxBatch ? count : MaxBatch;
    if (count <= 0)
        return 0;
    iovec iov[MaxBatch];
    mmsghdr msgs[MaxBatch] = {};
    // Room for one arrival stamp per datagram.
    alignas(cmsghdr) char control[MaxBatch][CMSG_SPACE(sizeof(timespec))];
    for (int i = 0; i < count; ++i) {
        // Datagram i starts at i * slot, so with slots of 1500 bytes the third begins at 3000. The
        // buffer must hold count * slot bytes and lengths must have count entries.
        iov[i] = iovec{buffer + static_cast<size_t>(i) * slot, slot};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        if (arrivals) {
            msgs[i].msg_hdr.msg_control = control[i];
            msgs[i].msg_hdr.msg_controllen = sizeof control[i];
        }
    }
    // MSG_TRUNC: each length is the datagram's own, as ReceiveDatagram gives it.
    const int got = ::recvmmsg(fd_.Get(), msgs, static_cast<unsigned>(count), MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (got < 0) {
        lastLength_ = -1;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        Fail(StepRecv, errno);
        return ErrorTaken;
    }
    for (int i = 0; i < got; ++i) {
        lengths[i] = static_cast<long>(msgs[i].msg_len);
        // Adds only the bytes that fitted: with slots of 100, datagrams of 80 and 250 bytes make
        // 180, while lengths keeps 80 and 250.
        received_ += msgs[i].msg_len < slot ? msgs[i].msg_len : slot;
        if (!arrivals)
            continue;
        // Preset, so that a datagram without a stamp does not keep an old value from the caller's
        // array.
        arrivals[i] = -1;
        for (cmsghdr *c = CMSG_FIRSTHDR(&msgs[i].msg_hdr); c; c = CMSG_NXTHDR(&msgs[i].msg_hdr, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts{};
                // Copied rather than read in place, because the control data need not be aligned
                // for a timespec.
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                arrivals[i] = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            }
    }
    // After a batch, LastReceiveLength speaks of the last datagram taken.
    lastLength_ = got > 0 ? lengths[got - 1] : 0;
    return got;
}

size_t TUDP::Available()
{
    if (!open_)
        return 0;
    int n = 0;
    if (::ioctl(fd_.Get(), FIONREAD, &n) != 0 || n < 0) {
        Fail(StepAvailable, errno);
        return 0;
    }
    return static_cast<size_t>(n);
}

int TUDP::Flush()
{
    flushed_ = 0;
    int reads = 0;
    if (!open_)
        return 0;
    // One byte is enough: recv discards the rest of each datagram, and MSG_TRUNC still returns its
    // full length for flushed_.
    char sink[1];
    // A flood must not hold the caller: stop after a bounded number of datagrams.
    for (int i = 0; i < 1024; ++i) {
        ssize_t rc = ::recv(fd_.Get(), sink, sizeof sink, MSG_DONTWAIT | MSG_TRUNC);
        if (rc < 0) {
            // Only an empty queue ends the loop early; any other error uses up one of the 1024
            // rounds and reading goes on.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            ++reads; // a pending error (refused peer) is read off too
            continue;
        }
        ++reads;
        flushed_ += static_cast<size_t>(rc);
    }
    return reads;
}

bool TUDP::Wait(bool readable, bool writable, bool error, int ms)
{
    if (!open_)
        return Fail(StepNotOpen, EBADF);
    int rc = WaitDescriptor(fd_.Get(), readable, writable, error, ms);
    if (rc < 0)
        return Fail(StepWait, errno);
    // A timeout is false with the stored error unchanged, unlike a failed wait.
    return rc > 0;
}
