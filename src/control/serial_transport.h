#pragma once

#include "control/link_transport.h"
#include "platform/serial_port.h"

#include <memory>

// Link type 0: the serial port. A port that does not open is tried again every 500 ms.
class SerialTransport : public LinkTransport
{
public:
    static constexpr uint32_t RetryMs = 500;

    LinkState Open(const CONN_SETTINGS &conn, uint32_t now) override;
    LinkState PollConnect(uint32_t now) override;
    LinkState Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, int waitMs) override;
    int WaitDescriptors(pollfd *fds, bool opening) const override;
    int NextStepMs(uint32_t now, bool opening) const override;
    void Close() override;

    COM *Port() { return port_.get(); }

private:
    std::unique_ptr<COM> port_;
    uint32_t stamp_ = 0;
    bool hungUp_ = false; // the port reports a hang-up and has nothing to read
    char scratch_[LinkTransferSize];
};
