#include "control/serial_transport.h"

#include "model/setup_params.h"
#include "platform/socket_address.h"

#include <poll.h>

LinkState SerialTransport::Open(const CONN_SETTINGS &conn, uint32_t now)
{
    port_ = std::make_unique<COM>();
    port_->PortIndex = conn.ComPort - 1;
    port_->DevicePath = conn.SerialDevicePath();
    stamp_ = now;
    return port_->Open() ? LinkConnected : LinkOpening;
}

LinkState SerialTransport::PollConnect(uint32_t now)
{
    if (!port_)
        return LinkOpening;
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
        if (waitMs > 0)
            WaitDescriptor(port_->Handle(), true, false, false, waitMs);
        const size_t waiting = port_->InQueue();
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

void SerialTransport::WaitReadable(int ms)
{
    if (port_ && port_->IsOpen())
        WaitDescriptor(port_->Handle(), true, false, false, ms);
    else
        ::poll(nullptr, 0, ms);
}

void SerialTransport::Close()
{
    port_.reset();
}
