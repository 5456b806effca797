/*
 * Moves the link's text between the control thread's rings and up to three UDP sockets. Open fills
 * three slots, which may share a socket; polling, reading and the stop broadcast go through
 * Distinct, so a shared socket is handled once. Exchange waits for input, takes in what has
 * arrived and then sends the lines taken from tx, each routed by its address digit. DropArrived
 * only sets a time mark, which TakeIn applies later, when the datagrams are read.
 */
#include "control/udp_transport.h"

#include "model/setup_params.h"

#include <algorithm>
#include <poll.h>

namespace
{

// Strips spaces only, not tabs. A text of nothing but spaces comes back empty, which Open treats
// as an address left out.
std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

LinkState UdpTransport::Open(const CONN_SETTINGS &conn, uint32_t)
{
    Close();
    const auto port = static_cast<unsigned short>(conn.RemotePort);
    const std::string lift = Trimmed(conn.IpAdrLift);
    const std::string carrier = Trimmed(conn.IpAdrNosit);
    const std::string gripper = Trimmed(conn.IpAdrZahvat);
    // Stays true only if every socket opens and stamps its arrivals, since one mark in dropBefore_
    // serves them all.
    stamped_ = true;
    dropBefore_ = 0;
    auto open = [&](int slot, const std::string &host) {
        owned_[slot] = std::make_unique<TUDP>();
        slots_[slot] = owned_[slot].get();
        const bool opened = owned_[slot]->Open("0.0.0.0", 0, host.empty() ? "localhost" : host, port);
        stamped_ = stamped_ && opened && owned_[slot]->StampArrivals();
        return opened;
    };
    // The lift is opened first because the other slots may borrow its socket. In the later calls
    // open stands before "&& ok", so a socket is still tried after an earlier one failed.
    bool ok = open(SlotLift, lift);
    if (carrier.empty() || carrier == lift)
        slots_[SlotCarrier] = slots_[SlotLift];
    else
        ok = open(SlotCarrier, carrier) && ok;
    // The carrier's slot is already settled here: with lift A and carrier and gripper both B, two
    // sockets are opened and the gripper shares the carrier's.
    if (gripper.empty() || gripper == lift)
        slots_[SlotGripper] = slots_[SlotLift];
    else if (gripper == carrier)
        slots_[SlotGripper] = slots_[SlotCarrier];
    else
        ok = open(SlotGripper, gripper) && ok;
    // On failure the sockets that did open stay open until Close or the next Open, which begins
    // with Close.
    return ok ? LinkConnected : LinkFailed;
}

// Fills out in slot order, so the lift's socket comes first when it is open. Slots that are null
// or not open are skipped, and the result may be 0.
int UdpTransport::Distinct(TUDP *out[3]) const
{
    int n = 0;
    for (TUDP *s : slots_) {
        if (s == nullptr || !s->IsOpen())
            continue;
        bool seen = false;
        for (int i = 0; i < n; ++i)
            seen = seen || out[i] == s;
        if (!seen)
            out[n++] = s;
    }
    return n;
}

int UdpTransport::SocketCount() const
{
    TUDP *sockets[3];
    return Distinct(sockets);
}

void UdpTransport::TakeIn(TUDP &socket, CIRCULAR_BUFFER_SYNC &rx)
{
    // What waits comes in batches, one call each; a batch not filled means nothing more
    // waited, so no further call is made to learn it.
    for (int k = 0; k < MaxDatagramsPerStep;) {
        long lengths[BatchDatagrams];
        int64_t arrivals[BatchDatagrams];
        const long got = socket.ReceiveDatagrams(batch_, LinkTransferSize, std::min(BatchDatagrams, MaxDatagramsPerStep - k),
                                                 lengths, stamped_ ? arrivals : nullptr);
        if (got == 0)
            break;
        // A refused peer's error is read off here; an oversized datagram is dropped whole.
        if (got == TUDP::ErrorTaken) {
            // An error counts towards the limit as well, so a run of refused sends cannot keep the
            // loop going.
            ++k;
            continue;
        }
        for (long d = 0; d < got; ++d) {
            // A datagram without a stamp is taken: it cannot be told from a reply.
            if (stamped_ && arrivals[d] >= 0 && arrivals[d] < dropBefore_)
                continue;
            if (lengths[d] > 0 && static_cast<size_t>(lengths[d]) < LinkTransferSize)
                rx.PutAll(batch_ + static_cast<size_t>(d) * LinkTransferSize, static_cast<size_t>(lengths[d]));
        }
        // Dropped datagrams count too: the limit bounds the work done, not the bytes delivered.
        k += static_cast<int>(got);
        if (got < BatchDatagrams)
            break;
    }
}

// With no open socket this does not wait at all. A timeout or a failed poll still leads to
// sending.
LinkState UdpTransport::Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, int waitMs)
{
    pollfd fds[3];
    const int n = WaitDescriptors(fds, false);
    if (n > 0 && ::poll(fds, static_cast<nfds_t>(n), waitMs) > 0)
        return TakeReady(rx, tx, now, fds, n);
    return SendWaiting(rx, tx, now);
}

LinkState UdpTransport::TakeReady(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, const pollfd *fds,
                                  int n)
{
    TUDP *sockets[3];
    const int count = Distinct(sockets);
    for (int i = 0; i < n; ++i) {
        if (fds[i].revents == 0)
            continue;
        // Matched by handle, not by index, because fds may be filled by the caller.
        for (int s = 0; s < count; ++s)
            if (sockets[s]->Handle() == fds[i].fd)
                TakeIn(*sockets[s], rx);
    }
    return SendWaiting(rx, tx, now);
}

bool UdpTransport::DropArrived()
{
    if (!stamped_)
        return false;
    // The mark is compared with the arrival stamps in TakeIn; nothing is read from the sockets
    // here.
    dropBefore_ = TUDP::RealTimeNs();
    return true;
}

LinkState UdpTransport::SendWaiting(CIRCULAR_BUFFER_SYNC &, CIRCULAR_BUFFER_SYNC &tx, uint32_t)
{
    const size_t count = tx.TakeLines(scratch_, LinkTransferSize);
    // Each line is routed by itself; the CRs right after a line travel with it ("%" CR CR).
    size_t start = 0;
    // For example "x1", CR, "%", CR, CR is cut into pieces of three bytes each: the first goes to
    // the carrier, the second to every socket.
    while (start < count) {
        size_t end = start;
        while (end < count && scratch_[end] != '\r')
            ++end;
        while (end < count && scratch_[end] == '\r')
            ++end;
        Route(scratch_ + start, end - start);
        start = end;
    }
    return LinkConnected;
}

void UdpTransport::Route(const char *line, size_t n)
{
    if (n == 0)
        return;
    // Tested before the length check below, since the stop has no address digit and may be a
    // single byte.
    if (line[0] == '%') {
        TUDP *sockets[3];
        const int count = Distinct(sockets);
        for (int i = 0; i < count; ++i)
            sockets[i]->Send(line, n);
        return;
    }
    if (n < 2)
        return;
    TUDP *target = nullptr;
    switch (line[1]) {
    case '1':
        target = slots_[SlotCarrier];
        break;
    case '2':
        target = slots_[SlotGripper];
        break;
    case '3':
        target = slots_[SlotLift];
        break;
    default:
        return; // no controller has this address
    }
    if (target != nullptr && target->IsOpen())
        target->Send(line, n);
}

// fds needs room for three entries.
int UdpTransport::WaitDescriptors(pollfd *fds, bool) const
{
    TUDP *sockets[3];
    const int n = Distinct(sockets);
    for (int i = 0; i < n; ++i)
        fds[i] = pollfd{sockets[i]->Handle(), POLLIN, 0};
    return n;
}

void UdpTransport::Close()
{
    // The slots are plain pointers into owned_, so they are cleared along with the sockets they
    // point to.
    for (int i = 0; i < 3; ++i) {
        slots_[i] = nullptr;
        owned_[i].reset();
    }
}
