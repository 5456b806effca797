#include "control/tcp_transport.h"

#include "model/setup_params.h"

#include <cerrno>
#include <poll.h>

LinkState TcpTransport::Open(const CONN_SETTINGS &conn, uint32_t now)
{
    client_ = std::make_unique<TTCPClient>();
    host_ = conn.IpAdrLift;
    const size_t first = host_.find_first_not_of(' ');
    host_ = first == std::string::npos ? std::string()
                                       : host_.substr(first, host_.find_last_not_of(' ') - first + 1);
    if (host_.empty())
        host_ = "localhost";
    port_ = static_cast<unsigned short>(conn.RemotePort);
    stamp_ = now;
    return client_->Connect(host_, port_) ? LinkOpening : LinkFailed;
}

LinkState TcpTransport::PollConnect(uint32_t now)
{
    if (!client_)
        return LinkFailed;
    if (client_->IsOpen()) {
        if (client_->IsConnected(1))
            return LinkConnected;
        if (client_->LastError() == ETIMEDOUT)
            return LinkOpening; // still under way
        // The socket's error is read once: the refused socket is of no further use.
        client_->Close();
    }
    // Refused or failed: start again after a pause, so a server that comes up later is found.
    if (now - stamp_ >= RetryMs) {
        stamp_ = now;
        if (!client_->Connect(host_, port_))
            client_->Close();
    }
    return LinkOpening;
}

LinkState TcpTransport::TakeIn(CIRCULAR_BUFFER_SYNC &rx)
{
    const long n = client_->ReceiveSome(scratch_, sizeof scratch_);
    if (n == 0)
        return LinkReopen; // the peer closed the connection
    if (n < 0 && client_->LastError() != EAGAIN && client_->LastError() != EINTR)
        return LinkReopen; // reset or another hard error
    if (n == static_cast<long>(sizeof scratch_))
        client_->Drain(); // more than one transfer at once: a flood, dropped
    else if (n > 0)
        rx.PutAll(scratch_, static_cast<size_t>(n));
    return LinkConnected;
}

LinkState TcpTransport::Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t, int waitMs)
{
    if (!client_ || !client_->IsOpen())
        return LinkReopen;
    if (client_->Wait(true, false, false, waitMs) && TakeIn(rx) == LinkReopen)
        return LinkReopen;
    return SendWaiting(rx, tx, 0);
}

LinkState TcpTransport::TakeReady(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t, const pollfd *fds,
                                  int n)
{
    if (!client_ || !client_->IsOpen())
        return LinkReopen;
    // Input, the peer's close and a reset all show in the revents of the wait.
    if (n > 0 && fds[0].fd == client_->Handle() && fds[0].revents != 0 && TakeIn(rx) == LinkReopen)
        return LinkReopen;
    return SendWaiting(rx, tx, 0);
}

LinkState TcpTransport::SendWaiting(CIRCULAR_BUFFER_SYNC &, CIRCULAR_BUFFER_SYNC &tx, uint32_t)
{
    if (!client_ || !client_->IsOpen())
        return LinkReopen;
    const size_t count = tx.TakeLines(scratch_, LinkTransferSize);
    // A partial send counts as failed; the control thread's transaction tries again.
    if (count > 0)
        client_->Send(scratch_, count);
    return LinkConnected;
}

int TcpTransport::WaitDescriptors(pollfd *fds, bool opening) const
{
    if (!client_ || !client_->IsOpen())
        return 0;
    // While the connect is under way its end makes the socket writable; then input matters.
    fds[0] = pollfd{client_->Handle(), static_cast<short>(opening ? POLLOUT : POLLIN), 0};
    return 1;
}

int TcpTransport::NextStepMs(uint32_t now, bool opening) const
{
    // Only a refused connect waits for a timer: the retry.
    if (!opening || (client_ && client_->IsOpen()))
        return -1;
    const uint32_t since = now - stamp_;
    return since >= RetryMs ? 0 : static_cast<int>(RetryMs - since);
}

void TcpTransport::Close()
{
    client_.reset();
}
