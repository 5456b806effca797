#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <netinet/in.h>
#include <string>

// A TCP client. The socket stays non-blocking for its whole life, so a peer that stops reading
// can never hold the caller; a send that does not take every byte at once counts as failed.
// Every failure returns false and keeps the failing step and errno.
class TTCPClient
{
public:
    enum ErrorStep {
        StepNone = 0,
        StepResolveLocal,
        StepResolveRemote,
        StepSocket,
        StepBind,
        StepConnect,
        StepConnectWait,
        StepLocalName,
        StepNotOpen,
        StepSend,
        StepReceive,
        StepAvailable,
        StepWait,
    };

    TTCPClient() = default;
    ~TTCPClient() { Close(); }
    TTCPClient(const TTCPClient &) = delete;
    TTCPClient &operator=(const TTCPClient &) = delete;

    // Starts a non-blocking connect; true when it is under way or already done.
    bool Connect(const std::string &host, unsigned short port);
    // True once the connect has completed; waits up to ms for it. A refused or failed connect
    // gives false with its error and closes the socket; ETIMEDOUT while still pending.
    bool IsConnected(int ms);
    // Shuts the sending side down and closes; always true.
    bool Close();
    bool IsOpen() const { return fd_.Valid(); }

    // True only when exactly n bytes moved in this call.
    bool Send(const void *buffer, size_t n);
    bool Receive(void *buffer, size_t n);
    // Takes what waits, up to size bytes, without waiting: the count, 0 when the peer closed,
    // -1 when nothing waits (LastError EAGAIN) or on failure.
    long ReceiveSome(void *buffer, size_t size);
    size_t Available();
    bool Wait(bool readable, bool writable, bool error, int ms);
    // Reads and discards whatever waits; returns the bytes dropped.
    size_t Drain();

    int Handle() const { return fd_.Get(); }
    bool Connected() const { return connected_; }
    int ErrorStep() const { return errorStep_; }
    int LastError() const { return lastError_; }
    size_t BytesMoved() const { return moved_; }
    const sockaddr_in &LocalAddress() const { return local_; }
    const sockaddr_in &RemoteAddress() const { return remote_; }

private:
    bool Fail(int step, int error);

    UniqueFd fd_;
    bool connected_ = false;
    int errorStep_ = StepNone;
    size_t moved_ = 0;
    sockaddr_in local_{};
    sockaddr_in remote_{};
    int lastError_ = 0;
};
