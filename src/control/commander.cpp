#include "control/commander.h"

#include "base/codepage.h"
#include "base/serial_log.h"
#include "control/quorin_transport.h"
#include "control/serial_transport.h"
#include "control/tcp_transport.h"
#include "control/udp_transport.h"
#include "platform/ticks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>

std::unique_ptr<LinkTransport> CreateLinkTransport(int type)
{
    switch (type) {
    case CONN_SETTINGS::TypeSerial:
        return std::make_unique<SerialTransport>();
    case CONN_SETTINGS::TypeUdp:
        return std::make_unique<UdpTransport>();
    case CONN_SETTINGS::TypeTcp:
        return std::make_unique<TcpTransport>();
    case CONN_SETTINGS::TypeQuorin:
        return std::make_unique<QuorinTransport>();
    default:
        return nullptr;
    }
}

COMMANDER::COMMANDER(SettingsSource settings, TickClock clock)
    : rx_(std::make_unique<CIRCULAR_BUFFER_SYNC>(true)), tx_(std::make_unique<CIRCULAR_BUFFER_SYNC>(true))
{
    SetSettingsSource(std::move(settings));
    SetClock(std::move(clock));
}

COMMANDER::~COMMANDER()
{
    Close();
}

void COMMANDER::SetSettingsSource(SettingsSource settings)
{
    settings_ = settings ? std::move(settings) : [] { return CONN_SETTINGS{}; };
}

void COMMANDER::SetClock(TickClock clock)
{
    clock_ = clock ? std::move(clock) : TickCountMs;
}

void COMMANDER::Open()
{
    if (state_.load() != LinkClosed)
        Close();
    OpenLink();
}

void COMMANDER::OpenLink()
{
    const CONN_SETTINGS conn = settings_();
    readyCount_ = -1;
    rx_->Clear();
    tx_->Clear();
    state_ = LinkOpening;
    stamp_ = Now();
    linkType_ = conn.Type;
    transport_ = CreateLinkTransport(conn.Type);
    // The framed link clears both rings when its handshake completes.
    if (auto *quorin = dynamic_cast<QuorinTransport *>(transport_.get()))
        quorin->Attach(rx_.get(), tx_.get());
    if (transport_)
        state_ = transport_->Open(conn, stamp_);
}

void COMMANDER::Close()
{
    if (transport_) {
        transport_->Close();
        transport_.reset();
    }
    rx_->Clear();
    tx_->Clear();
    readyCount_ = -1;
    state_ = LinkClosed;
}

void COMMANDER::Poll(int waitMs)
{
    // With a request waiting there is no reply to wait for yet: send at once.
    PollStep(tx_->Count() > 0 ? 0 : waitMs);
}

void COMMANDER::PollStep(int waitMs, bool sendOnly)
{
    switch (state_.load()) {
    case LinkOpening:
        if (transport_)
            state_ = transport_->PollConnect(Now());
        break;
    case LinkConnected: {
        if (!transport_)
            break;
        LinkState after;
        if (sendOnly) {
            after = transport_->SendWaiting(*rx_, *tx_, Now());
        } else if (waitMs == 0 && readyCount_ >= 0) {
            // Right after a wait: what it found is taken in without a second look.
            const int n = readyCount_;
            readyCount_ = -1;
            after = transport_->TakeReady(*rx_, *tx_, Now(), ready_, n);
        } else {
            readyCount_ = -1;
            after = transport_->Exchange(*rx_, *tx_, Now(), waitMs);
        }
        if (after == LinkReopen) {
            transport_->Close();
            state_ = LinkReopen;
            stamp_ = Now();
        }
        break;
    }
    case LinkReopen:
        Open();
        break;
    default:
        break;
    }
}

void COMMANDER::Log(std::string_view prefix, std::string_view text)
{
    logText_.assign(prefix);
    logText_.append(text);
    SERIAL_LOG *log = log_ ? log_ : SerialLog.get();
    if (log)
        log->Write(logText_);
    if (sink_)
        sink_->PostLine(logText_);
}

namespace
{

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

bool COMMANDER::Send(std::string_view text, bool lineEnd)
{
    Log("\nCMD>", text);
    // The wire carries code page 1251; frames are ASCII, so the conversion is rarely needed.
    std::string converted;
    if (!IsAscii(text)) {
        converted = Utf8ToCp1251(text);
        text = converted;
    }
    // A line the framed link can never carry is refused now, not after the caller's time-outs.
    if (linkType_ == CONN_SETTINGS::TypeQuorin && !QuorinCarries(text.size() + (lineEnd ? 1 : 0)))
        return false;
    bool ok = tx_->PutBlock(text.data(), text.size());
    if (ok && lineEnd)
        ok = tx_->Put('\r');
    if (!ok)
        tx_->DropUnfinished();
    // Only out: what arrives is taken in by the wait for the reply.
    PollStep(0, true);
    return ok;
}

bool COMMANDER::HasAnswer()
{
    if (rx_->Lines() > 0)
        return true;
    readyCount_ = -1; // a look of its own
    PollStep(0);
    return rx_->Lines() > 0;
}

size_t COMMANDER::ReadAnswer(char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0 || rx_->Lines() == 0)
        return 0;
    std::memset(buffer, 0, size);
    const size_t length = rx_->GetLine(buffer, size);
    if (length > 0) {
        const std::string_view line(buffer, length);
        // The log and the window take UTF-8; the caller gets the bytes as they came.
        Log("\nANS>", IsAscii(line) ? std::string(line) : Cp1251ToUtf8(line));
    }
    return length;
}

void COMMANDER::ClearAnswers()
{
    // A late reply may still wait in the transport: it is dropped too, or it would answer the
    // next request. A transport that knows arrivals drops it when it takes it in; any other
    // takes in what waits now (one datagram per poll) and it is dropped here.
    rx_->Clear();
    if (state_.load() == LinkConnected && transport_ && transport_->DropArrived())
        return;
    readyCount_ = -1; // a look of its own, not what a wait found earlier
    for (int i = 0; i < 64; ++i) {
        PollStep(0);
        if (rx_->Count() == 0)
            break;
        rx_->Clear();
    }
}

bool COMMANDER::WaitForAnswer(int ms, const std::atomic<bool> *stop, int wakeFd)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (bool last = false;;) {
        if (rx_->Lines() > 0)
            return true;
        if (last || (stop && stop->load()))
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // One look at what has come meanwhile.
            PollStep(0);
            last = true;
            continue;
        }
        // Rounded up, so the wait never ends before its deadline. A stop flag that nothing
        // wakes is looked at in short slices.
        int slice = static_cast<int>((left + 999) / 1000);
        if (stop && wakeFd < 0)
            slice = std::min(slice, StopLookMs);
        if (Wait(slice, wakeFd) == WaitEnd::Woken)
            return false;
        PollStep(0);
    }
}

COMMANDER::WaitEnd COMMANDER::Wait(int ms, int wakeFd)
{
    pollfd fds[LinkTransport::MaxWaitDescriptors + 1];
    int n = 0;
    int wait = std::max(ms, 0);
    const int state = state_.load();
    if (state == LinkReopen) {
        wait = 0; // the next poll opens again
    } else if (transport_ && (state == LinkConnected || state == LinkOpening)) {
        const bool opening = state == LinkOpening;
        n = transport_->WaitDescriptors(fds, opening);
        const int due = transport_->NextStepMs(Now(), opening);
        if (due >= 0 && due < wait)
            wait = due;
    }
    const int linkFds = n;
    if (wakeFd >= 0)
        fds[n++] = pollfd{wakeFd, POLLIN, 0};
    const int rc = ::poll(n > 0 ? fds : nullptr, static_cast<nfds_t>(n), wait);
    // Connected, the step after this wait takes in what it found (nothing when it ran out).
    readyCount_ = -1;
    if (rc >= 0 && state == LinkConnected && transport_) {
        std::copy(fds, fds + linkFds, ready_);
        readyCount_ = linkFds;
    }
    if (rc > 0 && wakeFd >= 0 && fds[linkFds].revents != 0)
        return WaitEnd::Woken;
    // A signal that cut the sleep short counts as work: the caller looks and waits again.
    return rc != 0 || wait < ms ? WaitEnd::Link : WaitEnd::Time;
}
