#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

// One UDP socket. Non-blocking; every failure returns false and keeps the failing step and errno.
// Linux queues datagrams one by one: each receive takes exactly one datagram.
class TUDP
{
public:
    enum ErrorStep {
        StepNone = 0,
        StepAlreadyOpen,
        StepResolveLocal,
        StepResolveRemote,
        StepSocket,
        StepBind,
        StepConnect,
        StepLocalName,
        StepNotOpen,
        StepSend,
        StepRecv,
        StepAvailable,
        StepWait,
    };

    TUDP() = default;
    ~TUDP() { Close(); }
    TUDP(const TUDP &) = delete;
    TUDP &operator=(const TUDP &) = delete;

    // Binds to localHost:localPort (port 0: a free port) and, when remotePort is not 0, connects to
    // remoteHost:remotePort so that it sends there and receives only from there.
    bool Open(const std::string &localHost, unsigned short localPort, const std::string &remoteHost,
              unsigned short remotePort);
    void Close();
    bool IsOpen() const { return open_; }

    // True only when all n bytes went out as one datagram.
    bool Send(const void *buffer, size_t n);
    bool SendTo(const void *buffer, size_t n, const sockaddr_in &address);

    // Takes one datagram; true only when it held exactly n bytes. With CheckAvailable set a
    // datagram of another size is left waiting.
    bool Recv(void *buffer, size_t n, bool peek = false);
    bool RecvFrom(void *buffer, size_t n, sockaddr_in &from, bool peek = false);
    // Takes one datagram of up to size bytes without waiting. Returns its full length (larger than
    // size when it was cut), NothingWaiting, or ErrorTaken when a pending error was read off
    // instead (a refused peer), so that it is not reported again.
    static constexpr long NothingWaiting = -1;
    static constexpr long ErrorTaken = -2;
    long ReceiveDatagram(void *buffer, size_t size);
    // Takes up to `count` waiting datagrams in one call without waiting, each into its own
    // slot of `slot` bytes from `buffer`; lengths[i] gets each one's full length (larger than
    // slot when it was cut). Returns how many came (0 when none waited), or ErrorTaken when a
    // pending error was read off instead, as ReceiveDatagram does.
    long ReceiveDatagrams(char *buffer, size_t slot, int count, long *lengths);
    // The same, with each datagram's arrival as the kernel stamped it (ns of the real-time
    // clock, RealTimeNs) in arrivals[i], -1 where no stamp came; see StampArrivals.
    long ReceiveDatagrams(char *buffer, size_t slot, int count, long *lengths, int64_t *arrivals);
    // Asks the kernel to stamp every datagram's arrival from now on; false when it refuses.
    bool StampArrivals();
    // The real-time clock the arrival stamps are read on, in ns.
    static int64_t RealTimeNs();

    // Bytes of the next waiting datagram, 0 when none or on error.
    size_t Available();
    // Discards every waiting datagram; returns the number of reads, FlushedBytes() their bytes.
    int Flush();
    bool Wait(bool readable, bool writable, bool error, int ms);

    int Handle() const { return fd_.Get(); }
    const sockaddr_in &LocalAddress() const { return local_; }
    const sockaddr_in &RemoteAddress() const { return remote_; }
    size_t BytesReceived() const { return received_; }
    size_t BytesSent() const { return sent_; }
    long LastReceiveLength() const { return lastLength_; }
    int ErrorStep() const { return errorStep_; }
    int LastError() const { return lastError_; }
    size_t FlushedBytes() const { return flushed_; }

    bool CheckAvailable = false;

private:
    bool Fail(int step, int error);
    bool Finish(long got, size_t n);

    UniqueFd fd_;
    bool open_ = false;
    sockaddr_in remote_{};
    sockaddr_in local_{};
    size_t received_ = 0;
    size_t sent_ = 0;
    long lastLength_ = 0;
    int errorStep_ = StepNone;
    int lastError_ = 0;
    size_t flushed_ = 0;
};
