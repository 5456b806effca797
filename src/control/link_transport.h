#pragma once

#include "control/circular_buffer.h"

#include <cstdint>
#include <memory>
#include <poll.h>

struct CONN_SETTINGS;

// States of the device link (COMMANDER::State()).
enum LinkState {
    LinkClosed = 0,
    LinkOpening = 1,
    LinkConnected = 2,
    LinkFailed = 3,
    LinkReopen = 4,
};

// Most bytes one transfer moves in either direction.
constexpr size_t LinkTransferSize = 2048;

// One transport of the device link. COMMANDER owns one at a time and never knows which: it
// hands over the rings and the tick count, and the transport moves bytes. A transport runs in
// the control thread only; it never blocks longer than the wait it is given.
class LinkTransport
{
public:
    virtual ~LinkTransport() = default;

    // Starts the transport: LinkOpening, LinkConnected or LinkFailed.
    virtual LinkState Open(const CONN_SETTINGS &conn, uint32_t now) = 0;
    // One connect step while opening: LinkOpening, LinkConnected or LinkFailed.
    virtual LinkState PollConnect(uint32_t now) = 0;
    // One step while connected: takes what arrived (waiting up to waitMs for it) into rx and sends
    // what tx holds. LinkConnected, or LinkReopen when the peer has gone.
    virtual LinkState Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now,
                               int waitMs) = 0;
    // Sends what tx holds without waiting. The default takes in what arrived as well (a link
    // whose peer must be answered as it sends); a transport that can send alone does only that.
    virtual LinkState SendWaiting(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now)
    {
        return Exchange(rx, tx, now, 0);
    }
    // What a wait for this transport watches: its sockets or port for input and, while a
    // connect is under way, for its end. Fills at most MaxWaitDescriptors; their count.
    static constexpr int MaxWaitDescriptors = 3;
    virtual int WaitDescriptors(pollfd *fds, bool opening) const = 0;
    // One step while connected right after a wait: takes in what the wait found on its
    // descriptors (fds as WaitDescriptors filled them, with the revents the wait gave), without
    // looking at them again, and sends what tx holds. The default takes a whole step.
    virtual LinkState TakeReady(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, const pollfd *fds,
                                int n)
    {
        (void)fds;
        (void)n;
        return Exchange(rx, tx, now, 0);
    }
    // Drops what has arrived and not been taken in yet, without reading it now: the transport
    // knows each input's arrival when it takes it in. False when it cannot tell arrivals; the
    // caller then takes in what waits and drops it.
    virtual bool DropArrived() { return false; }
    // Milliseconds until the transport must take a step of its own accord (a retry, a resend,
    // an idle frame), 0 when at once; -1 when only its descriptors can give it work.
    virtual int NextStepMs(uint32_t now, bool opening) const
    {
        (void)now;
        (void)opening;
        return -1;
    }
    virtual void Close() = 0;
};

// The transport of a link type ([Connection] Type); null for a type without one.
std::unique_ptr<LinkTransport> CreateLinkTransport(int type);
