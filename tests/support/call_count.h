/*
 * Defines functions with the C library's own names, so that the program's calls reach these first.
 * Each one looks up the real function once, adds one to the current thread's count if counting is
 * on, and hands over the arguments and the result unchanged. A CountedCalls object switches
 * counting on for its thread while it lives. The extern "C" functions are not inline, so a second
 * file including them would clash at link time.
 */
#pragma once

// Stand-ins in front of the C library's socket, poll, read, write and ioctl functions (the
// program's own code reaches the system only through them): each counts the calls of the
// thread that asks for it with a CountedCalls and passes every call on. Include this in
// exactly one file of a test or benchmark program.

#include <cstdarg>
#include <dlfcn.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace callcount
{

// Null means that this thread is not counting. Being per thread, it needs no lock, and other
// threads' calls do not enter the count.
inline thread_local long *tally = nullptr;

// The calls of this thread while it lives.
struct CountedCalls {
    long n = 0;
    // tally points into this object, so create and destroy it on the same thread, one at a time: a
    // second one takes the count over, and its end stops counting for both.
    CountedCalls() { tally = &n; }
    ~CountedCalls() { tally = nullptr; }
    // A copy would not be the object tally points to, yet its destructor would still switch
    // counting off.
    CountedCalls(const CountedCalls &) = delete;
    CountedCalls &operator=(const CountedCalls &) = delete;
};

template <typename F> F Next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

inline void Counted()
{
    // Runs before the call is passed on, so failed calls count too, and nothing afterwards can
    // disturb the errno that the real function sets.
    if (tally)
        ++*tally;
}

} // namespace callcount

extern "C" {

int poll(pollfd *fds, nfds_t n, int timeout)
{
    static const auto next = callcount::Next<int (*)(pollfd *, nfds_t, int)>("poll");
    callcount::Counted();
    return next(fds, n, timeout);
}

int ppoll(pollfd *fds, nfds_t n, const timespec *timeout, const sigset_t *mask)
{
    static const auto next = callcount::Next<int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *)>("ppoll");
    callcount::Counted();
    return next(fds, n, timeout, mask);
}

int select(int n, fd_set *r, fd_set *w, fd_set *e, timeval *timeout)
{
    static const auto next = callcount::Next<int (*)(int, fd_set *, fd_set *, fd_set *, timeval *)>("select");
    callcount::Counted();
    // The sets and the timeout go on as the caller's own pointers, so what select writes back into
    // them reaches the caller.
    return next(n, r, w, e, timeout);
}

ssize_t send(int fd, const void *buffer, size_t n, int flags)
{
    static const auto next = callcount::Next<ssize_t (*)(int, const void *, size_t, int)>("send");
    callcount::Counted();
    return next(fd, buffer, n, flags);
}

ssize_t sendto(int fd, const void *buffer, size_t n, int flags, const sockaddr *to, socklen_t length)
{
    static const auto next = callcount::Next<ssize_t (*)(int, const void *, size_t, int, const sockaddr *, socklen_t)>("sendto");
    callcount::Counted();
    return next(fd, buffer, n, flags, to, length);
}

ssize_t sendmsg(int fd, const msghdr *message, int flags)
{
    static const auto next = callcount::Next<ssize_t (*)(int, const msghdr *, int)>("sendmsg");
    callcount::Counted();
    return next(fd, message, flags);
}

int sendmmsg(int fd, mmsghdr *messages, unsigned int n, int flags)
{
    static const auto next = callcount::Next<int (*)(int, mmsghdr *, unsigned int, int)>("sendmmsg");
    callcount::Counted();
    // Counts as one call however many messages it sends; recvmmsg is counted the same way.
    return next(fd, messages, n, flags);
}

ssize_t recv(int fd, void *buffer, size_t n, int flags)
{
    static const auto next = callcount::Next<ssize_t (*)(int, void *, size_t, int)>("recv");
    callcount::Counted();
    return next(fd, buffer, n, flags);
}

ssize_t recvfrom(int fd, void *__restrict buffer, size_t n, int flags, sockaddr *__restrict from,
                 socklen_t *__restrict length)
{
    static const auto next = callcount::Next<ssize_t (*)(int, void *, size_t, int, sockaddr *, socklen_t *)>("recvfrom");
    callcount::Counted();
    return next(fd, buffer, n, flags, from, length);
}

ssize_t recvmsg(int fd, msghdr *message, int flags)
{
    static const auto next = callcount::Next<ssize_t (*)(int, msghdr *, int)>("recvmsg");
    callcount::Counted();
    return next(fd, message, flags);
}

int recvmmsg(int fd, mmsghdr *messages, unsigned int n, int flags, timespec *timeout)
{
    static const auto next = callcount::Next<int (*)(int, mmsghdr *, unsigned int, int, timespec *)>("recvmmsg");
    callcount::Counted();
    return next(fd, messages, n, flags, timeout);
}

// Counts reads on any descriptor, files and pipes as well as sockets; write does likewise.
ssize_t read(int fd, void *buffer, size_t n)
{
    static const auto next = callcount::Next<ssize_t (*)(int, void *, size_t)>("read");
    callcount::Counted();
    return next(fd, buffer, n);
}

ssize_t write(int fd, const void *buffer, size_t n)
{
    static const auto next = callcount::Next<ssize_t (*)(int, const void *, size_t)>("write");
    callcount::Counted();
    return next(fd, buffer, n);
}

// __THROW repeats the exception specification of the system header, which a second declaration has
// to match.
int ioctl(int fd, unsigned long request, ...) __THROW
{
    static const auto next = callcount::Next<int (*)(int, unsigned long, void *)>("ioctl");
    va_list args;
    va_start(args, request);
    // Variable arguments cannot be passed on as they stand, so the one optional argument is
    // fetched as a pointer and given to the real ioctl.
    void *arg = va_arg(args, void *);
    va_end(args);
    callcount::Counted();
    return next(fd, request, arg);
}

} // extern "C"
