#pragma once

#include "control/link_transport.h"
#include "platform/tcp_client.h"

#include <memory>
#include <string>

// Link type 2: one TCP connection to the lift's address. The connect never blocks; a refused
// or failed connect is tried again every 500 ms while the link is opening.
class TcpTransport : public LinkTransport
{
public:
    static constexpr uint32_t RetryMs = 500;

    LinkState Open(const CONN_SETTINGS &conn, uint32_t now) override;
    LinkState PollConnect(uint32_t now) override;
    LinkState Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, int waitMs) override;
    LinkState SendWaiting(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now) override;
    LinkState TakeReady(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, const pollfd *fds,
                        int n) override;
    int WaitDescriptors(pollfd *fds, bool opening) const override;
    int NextStepMs(uint32_t now, bool opening) const override;
    void Close() override;

    TTCPClient *Client() { return client_.get(); }

private:
    // Takes in what the connection holds: LinkConnected, or LinkReopen when the peer has gone.
    LinkState TakeIn(CIRCULAR_BUFFER_SYNC &rx);

    std::unique_ptr<TTCPClient> client_;
    std::string host_;
    unsigned short port_ = 0;
    uint32_t stamp_ = 0;
    char scratch_[LinkTransferSize];
};
