#include "control/quorin_transport.h"

#include "model/setup_params.h"

#include <QtGlobal>
#include <cstring>
#include <poll.h>

namespace
{

constexpr uint8_t HelloMark = 'B';
constexpr uint8_t DataMark = 'P';
// Bytes after the first four of a hello reply.
constexpr uint8_t HelloReplyRest = 21;
constexpr size_t PayloadOffset = 11;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint8_t Sum(const uint8_t *bytes, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

std::string Trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

size_t ParseMac(std::string_view text, uint8_t mac[QuorinMacSize])
{
    size_t filled = 0;
    unsigned current = 0;
    for (char c : text) {
        if (filled == QuorinMacSize)
            break;
        if (c == '-') {
            mac[filled++] = static_cast<uint8_t>(current);
            current = 0;
            continue;
        }
        const int digit = HexDigit(c);
        if (digit >= 0)
            current = (current << 4) | static_cast<unsigned>(digit);
    }
    if (filled < QuorinMacSize)
        mac[filled++] = static_cast<uint8_t>(current);
    return filled;
}

uint8_t QuorinCheckByte(const uint8_t *bytes, size_t count)
{
    return static_cast<uint8_t>(0x100 - Sum(bytes, count));
}

size_t BuildQuorinHello(uint8_t hello[QuorinHelloSize], const uint8_t mac[QuorinMacSize], uint8_t seq)
{
    std::memset(hello, 0, QuorinHelloSize);
    hello[0] = HelloMark;
    std::memcpy(hello + 1, mac, QuorinMacSize);
    hello[7] = seq;
    hello[10] = 6;
    // 325, little-endian.
    hello[11] = 325 & 0xFF;
    hello[12] = 325 >> 8;
    SetQuorinHelloChecksum(hello);
    return QuorinHelloSize;
}

void SetQuorinHelloChecksum(uint8_t hello[QuorinHelloSize])
{
    hello[QuorinHelloSize - 1] = QuorinCheckByte(hello, QuorinHelloSize - 1);
}

bool IsQuorinHelloReply(const uint8_t *data, size_t length, uint8_t seq)
{
    return data != nullptr && length == QuorinHelloReplySize && data[0] == HelloMark && data[1] == seq &&
           data[2] == HelloReplyRest && Sum(data, length) == 0;
}

void BuildQuorinFrame(QuorinFrame &frame, const uint8_t mac[QuorinMacSize], uint8_t seq, uint16_t rxCount)
{
    frame.bytes[0] = DataMark;
    std::memcpy(frame.bytes + 1, mac, QuorinMacSize);
    frame.bytes[7] = seq;
    frame.bytes[8] = static_cast<uint8_t>(rxCount & 0xFF);
    frame.bytes[9] = static_cast<uint8_t>(rxCount >> 8);
    frame.bytes[10] = 0;
    frame.size = QuorinFrameOverhead;
}

bool SetQuorinPayload(QuorinFrame &frame, const void *payload, size_t n)
{
    if (n > QuorinMaxPayload || (n > 0 && payload == nullptr))
        return false;
    if (n > 0)
        std::memcpy(frame.bytes + PayloadOffset, payload, n);
    frame.bytes[10] = static_cast<uint8_t>(n);
    frame.size = QuorinFrameOverhead + n;
    return true;
}

void SetQuorinFrameChecksum(QuorinFrame &frame)
{
    frame.bytes[frame.size - 1] = QuorinCheckByte(frame.bytes, frame.size - 1);
}

bool IsQuorinReply(const uint8_t *data, size_t length, uint8_t seq, uint16_t rxCount, size_t *payloadLength)
{
    if (data == nullptr || length < QuorinFrameOverhead)
        return false;
    // Both length fields must describe this very datagram: a cut or padded one could otherwise
    // hand bytes of an earlier reply, or the check byte, to the receive ring.
    if (static_cast<size_t>(data[2]) + 4 != length ||
        static_cast<size_t>(data[10]) + QuorinFrameOverhead != length)
        return false;
    if (data[0] != DataMark || data[1] != seq || data[3] != (rxCount & 0xFF) || data[4] != (rxCount >> 8))
        return false;
    if (Sum(data, length) != 0)
        return false;
    if (payloadLength)
        *payloadLength = data[10];
    return true;
}

bool QuorinCarries(size_t bytes)
{
    if (bytes <= QuorinMaxPayload)
        return true;
    qWarning("framed UDP link: a line of %zu bytes is refused, at most %zu travel in one frame", bytes,
             QuorinMaxPayload);
    return false;
}

QuorinTransport::QuorinTransport()
{
    ParseMac(QuorinBroadcastMac, mac_);
}

void QuorinTransport::Attach(CIRCULAR_BUFFER_SYNC *rx, CIRCULAR_BUFFER_SYNC *tx)
{
    rx_ = rx;
    tx_ = tx;
}

void QuorinTransport::SetNote(NoteFn note)
{
    note_ = std::move(note);
}

void QuorinTransport::Note(const std::string &text)
{
    if (note_)
        note_(text);
    else
        qWarning("framed UDP link: %s", text.c_str());
}

LinkState QuorinTransport::Open(const CONN_SETTINGS &conn, uint32_t now)
{
    const std::string lift = Trimmed(conn.IpAdrLift);
    host_ = lift.empty() ? "localhost" : lift;
    port_ = static_cast<unsigned short>(conn.RemotePort);
    stamp_ = now;
    return OpenQuorin(now) ? LinkOpening : LinkFailed;
}

bool QuorinTransport::OpenQuorin(uint32_t now)
{
    // A new socket each time: the controller may have kept state about the old local port.
    socket_ = std::make_unique<TUDP>();
    haveFrame_ = false;
    resends_ = 0;
    if (!socket_->Open("0.0.0.0", 0, host_, port_))
        return false;
    seq_ = 0;
    rxCount_ = 0;
    uint8_t hello[QuorinHelloSize];
    BuildQuorinHello(hello, mac_, seq_);
    stamp_ = now;
    if (!socket_->Send(hello, sizeof hello)) {
        socket_->Close();
        return false;
    }
    ++framesSent_;
    return true;
}

LinkState QuorinTransport::PollConnect(uint32_t now)
{
    if (!socket_)
        return LinkFailed;
    // A reply already waiting is taken at once: the handshake need not last the whole retry time.
    bool valid = false;
    if (socket_->IsOpen()) {
        for (int k = 0; k < 64; ++k) {
            const long length = socket_->ReceiveDatagram(scratch_, sizeof scratch_);
            if (length == TUDP::NothingWaiting)
                break;
            if (length > 0 && IsQuorinHelloReply(scratch_, static_cast<size_t>(length), seq_)) {
                valid = true;
                break;
            }
        }
    }
    if (!valid) {
        if (now - stamp_ >= HelloRetryMs) {
            OpenQuorin(now); // a failure is simply tried again after the next retry time
            stamp_ = now;
        }
        return LinkOpening;
    }
    rxCount_ = 0;
    if (rx_)
        rx_->Clear();
    if (tx_)
        tx_->Clear();
    SendQuorinFrame(tx_, now);
    resends_ = 0;
    return LinkConnected;
}

bool QuorinTransport::SendQuorinFrame(CIRCULAR_BUFFER_SYNC *tx, uint32_t now)
{
    uint8_t payload[QuorinMaxPayload];
    size_t n = 0;
    if (tx) {
        const size_t before = tx->Count();
        // Whole lines that fit go now and the rest waits for the next frames; only a line that
        // can never fit is dropped, and never silently.
        n = tx->TakeLines(payload, sizeof payload);
        const size_t gone = before - tx->Count();
        if (gone > n) {
            dropped_ += gone - n;
            Note("dropped " + std::to_string(gone - n) + " bytes of text longer than " +
                 std::to_string(QuorinMaxPayload) + " bytes, which one frame cannot carry");
        }
    }
    ++seq_;
    BuildQuorinFrame(frame_, mac_, seq_, rxCount_);
    SetQuorinPayload(frame_, payload, n);
    SetQuorinFrameChecksum(frame_);
    haveFrame_ = true;
    stamp_ = now;
    if (!socket_ || !socket_->IsOpen())
        return false;
    ++framesSent_;
    return socket_->Send(frame_.bytes, frame_.size);
}

bool QuorinTransport::Answered() const
{
    // The frame carries the count it was built with; a valid reply has moved the count on since.
    const uint16_t carried = static_cast<uint16_t>(frame_.bytes[8] | (frame_.bytes[9] << 8));
    return carried != rxCount_;
}

void QuorinTransport::Resend(uint32_t now)
{
    stamp_ = now;
    if (socket_ && socket_->IsOpen()) {
        ++framesSent_;
        socket_->Send(frame_.bytes, frame_.size);
    }
}

bool QuorinTransport::ReceiveQuorinFrame(CIRCULAR_BUFFER_SYNC &rx)
{
    const long length = socket_->ReceiveDatagram(scratch_, sizeof scratch_);
    if (length == TUDP::NothingWaiting || length == TUDP::ErrorTaken)
        return false;
    size_t m = 0;
    // A datagram larger than the buffer reports its full length and fails the length check.
    if (length <= 0 || static_cast<size_t>(length) > sizeof scratch_ ||
        !IsQuorinReply(scratch_, static_cast<size_t>(length), seq_, rxCount_, &m)) {
        ++rejected_;
        socket_->Flush();
        return false;
    }
    rx.PutAll(scratch_ + PayloadOffset, m);
    ++rxCount_;
    return true;
}

LinkState QuorinTransport::Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now,
                                    int waitMs)
{
    if (!socket_ || !socket_->IsOpen())
        return LinkReopen;
    pollfd p{socket_->Handle(), POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0)
        ReceiveQuorinFrame(rx);

    if (!haveFrame_) {
        SendQuorinFrame(&tx, now);
        resends_ = 0;
    } else if (!Answered()) {
        if (now - stamp_ >= ResendMs) {
            if (resends_++ < MaxResends) {
                Resend(now);
            } else {
                // Given up: the next frame carries the next count, so a late reply to this one no
                // longer matches.
                ++rxCount_;
                SendQuorinFrame(&tx, now);
                resends_ = 0;
            }
        }
    } else if (tx.Count() > 0 || now - stamp_ >= IdleMs) {
        SendQuorinFrame(&tx, now);
        resends_ = 0;
    }
    return LinkConnected;
}

int QuorinTransport::WaitDescriptors(pollfd *fds, bool) const
{
    if (!socket_ || !socket_->IsOpen())
        return 0;
    fds[0] = pollfd{socket_->Handle(), POLLIN, 0};
    return 1;
}

int QuorinTransport::NextStepMs(uint32_t now, bool opening) const
{
    // The framing's own timers: the hello's retry, the resend of an unanswered frame, the
    // idle frame that asks the controllers for what they have; a waiting text goes at once.
    uint32_t period;
    if (opening)
        period = HelloRetryMs;
    else if (!haveFrame_)
        return 0;
    else if (!Answered())
        period = ResendMs;
    else if (tx_ && tx_->Count() > 0)
        return 0;
    else
        period = IdleMs;
    const uint32_t since = now - stamp_;
    return since >= period ? 0 : static_cast<int>(period - since);
}

void QuorinTransport::Close()
{
    socket_.reset();
    haveFrame_ = false;
}
