/*
 * Carries the controller text over a serial port without any framing. Open makes the port and
 * PollConnect retries it, timed by the shared stamp_; once connected, Exchange reads what has
 * arrived and then writes whole waiting lines.
 */
#include "control/serial_transport.h"

#include "model/setup_params.h"

#include <algorithm>
#include <poll.h>

LinkState SerialTransport::Open(const CONN_SETTINGS &conn, uint32_t now)
{
    port_ = std::make_unique<COM>();
    hungUp_ = false;
    // Settings count ports from 1, the index from 0: ComPort 1 gives 0.
    port_->PortIndex = conn.ComPort - 1;
    port_->DevicePath = conn.SerialDevicePath();
    stamp_ = now;
    // A failed open is reported as still opening, so PollConnect tries again.
    return port_->Open() ? LinkConnected : LinkOpening;
}

LinkState SerialTransport::PollConnect(uint32_t now)
{
    if (!port_)
        return LinkOpening;
    // Unsigned subtraction stays right when the millisecond counter wraps.
    if (now - stamp_ < RetryMs)
        return LinkOpening;
    if (port_->Open())
        return LinkConnected;
    stamp_ = now;
    return LinkOpening;
}

LinkState SerialTransport::Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t, int waitMs)
{
    if (port_ && port_->IsOpen()) {
        pollfd p{port_->Handle(), POLLIN, 0};
        // A negative wait would make poll block without limit, so it is raised to 0.
        const bool hangup = ::poll(&p, 1, std::max(waitMs, 0)) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
        const size_t waiting = port_->InQueue();
        // A port whose device went away stays ready for ever: waits no longer watch it.
        hungUp_ = hangup && waiting == 0;
        // A backlog larger than one transfer is discarded whole, not read in part.
        if (waiting > LinkTransferSize) {
            port_->Purge();
        } else if (waiting > 0) {
            port_->Read(scratch_, waiting);
            rx.PutAll(scratch_, port_->BytesRead());
        }
    }
    const size_t n = tx.TakeLines(scratch_, LinkTransferSize);
    if (n > 0) {
        if (port_ && port_->IsOpen())
            port_->Write(scratch_, n);
        else
            tx.Clear();
    }
    return LinkConnected;
}

int SerialTransport::WaitDescriptors(pollfd *fds, bool opening) const
{
    if (opening || hungUp_ || !port_ || !port_->IsOpen())
        return 0;
    fds[0] = pollfd{port_->Handle(), POLLIN, 0};
    return 1;
}

int SerialTransport::NextStepMs(uint32_t now, bool opening) const
{
    // A port that did not open is tried again on a timer.
    if (!opening)
        return -1;
    const uint32_t since = now - stamp_;
    return since >= RetryMs ? 0 : static_cast<int>(RetryMs - since);
}

void SerialTransport::Close()
{
    port_.reset();
}
