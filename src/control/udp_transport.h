#pragma once

#include "control/link_transport.h"
#include "platform/udp_socket.h"

#include <memory>
#include <string>

// Link type 1: one connected UDP socket per distinct controller address. A request goes to the
// controller its address digit names; the emergency stop "%" goes to every socket, the lift's
// first. What waits on a socket is taken in batches of datagrams, one call each. The kernel
// stamps each datagram's arrival, so what arrived before a DropArrived is dropped as it is taken
// in: a transaction clears late replies without a look of its own, and makes the calls a plain
// client makes (a send, a wait, a read).
class UdpTransport : public LinkTransport
{
public:
    enum Slot { SlotLift = 0, SlotCarrier = 1, SlotGripper = 2 };
    // Datagrams taken from one socket in one step, so a flood cannot hold the control thread.
    static constexpr int MaxDatagramsPerStep = 64;
    // Datagrams taken in one call.
    static constexpr int BatchDatagrams = 8;

    LinkState Open(const CONN_SETTINGS &conn, uint32_t now) override;
    LinkState PollConnect(uint32_t) override { return LinkFailed; }
    LinkState Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, int waitMs) override;
    LinkState SendWaiting(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now) override;
    LinkState TakeReady(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, const pollfd *fds,
                        int n) override;
    bool DropArrived() override;
    int WaitDescriptors(pollfd *fds, bool opening) const override;
    void Close() override;

    // The socket serving a slot (shared slots give the same one), null when closed.
    TUDP *Socket(int slot) const { return slots_[slot]; }
    // Number of distinct sockets.
    int SocketCount() const;

private:
    void Route(const char *line, size_t n);
    int Distinct(TUDP *out[3]) const;
    // Takes what waits on one socket into rx, dropping what arrived before dropBefore_.
    void TakeIn(TUDP &socket, CIRCULAR_BUFFER_SYNC &rx);

    // Every socket stamps arrivals; datagrams that arrived before this (RealTimeNs) are dropped.
    bool stamped_ = false;
    int64_t dropBefore_ = 0;

    std::unique_ptr<TUDP> owned_[3];
    TUDP *slots_[3] = {nullptr, nullptr, nullptr};
    char scratch_[LinkTransferSize];
    char batch_[BatchDatagrams * LinkTransferSize];
};
