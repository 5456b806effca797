#pragma once

#include "control/circular_buffer.h"
#include "control/link_transport.h"
#include "model/setup_params.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class SERIAL_LOG;

// Receives every text the link logs ("\nCMD>" and the request, "\nANS>" and the reply) in the
// control thread. The exchange-log window plugs in here; it must only copy and queue the text.
class LinkTrafficSink
{
public:
    virtual ~LinkTrafficSink() = default;
    virtual void PostLine(const std::string &text) = 0;
};

// The device link: carries controller text lines between the control thread and the
// controllers over the transport that [Connection] Type selects. The caller puts request lines
// into the transmit ring (Send) and takes reply lines from the receive ring (ReadAnswer); Poll
// moves bytes and drives connecting and reconnecting. Used by the control thread only.
class COMMANDER
{
public:
    using SettingsSource = std::function<CONN_SETTINGS()>;
    using TickClock = std::function<uint32_t()>;

    // Readiness wait of a plain Poll while nothing is to be sent. The polls inside Send,
    // HasAnswer, ClearAnswers and WaitForAnswer never wait there: WaitForAnswer sleeps in
    // Wait instead.
    static constexpr int ReadyWaitMs = 1;
    // How often WaitForAnswer looks at a stop flag that no descriptor wakes it for.
    static constexpr int StopLookMs = 10;

    // settings: read at each open (default: a default record); clock: tick count in ms.
    explicit COMMANDER(SettingsSource settings = {}, TickClock clock = {});
    ~COMMANDER();
    COMMANDER(const COMMANDER &) = delete;
    COMMANDER &operator=(const COMMANDER &) = delete;

    // Closes the link when it is not closed, then opens it by the settings.
    void Open();
    // Closes and frees the transport, clears both rings; state closed.
    void Close();
    // One step: opening checks the connection, connected moves data (waiting up to waitMs for
    // input while nothing is to be sent), reopen opens again.
    void Poll(int waitMs = ReadyWaitMs);
    // Logs "\nCMD>" and the text (UTF-8), queues it in code page 1251 (and a CR when asked) and
    // polls. False when the ring refused a byte; the unsent request is then dropped, lines
    // queued before it stay.
    bool Send(std::string_view text, bool lineEnd);
    // Polls; true when a complete reply line waits.
    bool HasAnswer();
    // Takes one reply line into buffer (NUL-terminated, the bytes as they came off the wire) and
    // logs "\nANS>" with it; its length, 0 when none waits.
    size_t ReadAnswer(char *buffer, size_t size);
    // Drops every reply that has arrived so far, taken in or still waiting in the transport.
    void ClearAnswers();
    // Polls until a complete reply line waits (true), ms pass, stop is set or wakeFd (>= 0)
    // turns readable (false; the descriptor is left as it is). Sleeps in poll() on the
    // transport, so a reply is taken as soon as it arrives.
    bool WaitForAnswer(int ms, const std::atomic<bool> *stop = nullptr, int wakeFd = -1);

    // What ended a Wait.
    enum class WaitEnd { Time, Link, Woken };
    // Sleeps until the link has work (input to take in, a connect that ended, a timer of its
    // transport that is due: WaitEnd::Link), wakeFd (>= 0) turns readable (Woken), or ms pass
    // (Time). Takes nothing in and leaves wakeFd as it is: a Poll does the link's work, and the
    // first one with no wait after it takes in what this wait found without looking again.
    WaitEnd Wait(int ms, int wakeFd = -1);

    int State() const { return state_.load(); }
    int LinkType() const { return linkType_; }
    uint32_t Stamp() const { return stamp_; }

    void SetSettingsSource(SettingsSource settings);
    void SetClock(TickClock clock);
    // The exchange log written to; null (the default) means the program's SerialLog.
    void SetExchangeLog(SERIAL_LOG *log) { log_ = log; }
    // The window side of the traffic; null for none. Set before the control thread starts.
    void SetTrafficSink(LinkTrafficSink *sink) { sink_ = sink; }

    CIRCULAR_BUFFER_SYNC &Receiver() { return *rx_; }
    CIRCULAR_BUFFER_SYNC &Transmitter() { return *tx_; }
    LinkTransport *Transport() { return transport_.get(); }

private:
    void OpenLink();
    // One step of the link; sendOnly: out only, nothing waited for or taken in (where the
    // transport allows it).
    void PollStep(int waitMs, bool sendOnly = false);
    void Log(std::string_view prefix, std::string_view text);
    uint32_t Now() const { return clock_(); }

    // What the last Wait found on the transport's descriptors, for the step after it; count -1
    // when no wait result is left to serve.
    pollfd ready_[LinkTransport::MaxWaitDescriptors] = {};
    int readyCount_ = -1;

    std::atomic<int> state_{LinkClosed};
    int linkType_ = 0;
    std::unique_ptr<LinkTransport> transport_;
    uint32_t stamp_ = 0;
    std::unique_ptr<CIRCULAR_BUFFER_SYNC> rx_;
    std::unique_ptr<CIRCULAR_BUFFER_SYNC> tx_;
    SettingsSource settings_;
    TickClock clock_;
    SERIAL_LOG *log_ = nullptr;
    LinkTrafficSink *sink_ = nullptr;
    std::string logText_;
};

// The program's link; it reads the settings record SetupParams at each open.
extern COMMANDER Commander;
