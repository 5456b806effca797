#pragma once

// Link type 3: the controller text travels inside the Quorin UDP framing. A hello handshake,
// then stop-and-wait data frames: each frame carries a piece of the transmit ring and is answered
// by a reply carrying a piece of the controllers' text. Every datagram sums to zero modulo 256.

#include "control/link_transport.h"
#include "platform/udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

constexpr size_t QuorinMacSize = 6;
constexpr size_t QuorinHelloSize = 18;
constexpr size_t QuorinHelloReplySize = 25;
// Text one data frame carries at most; a longer line cannot travel on this link at all.
constexpr size_t QuorinMaxPayload = 244;
// Bytes of a data frame or reply around its payload: 11 before it, the check byte after it.
constexpr size_t QuorinFrameOverhead = 12;
constexpr size_t QuorinFrameCapacity = 256;

// Every request carries this address.
constexpr const char *QuorinBroadcastMac = "FF-FF-FF-FF-FF-FF";

// Hexadecimal digits of either case accumulate into the current byte, each "-" closes a byte,
// any other character is skipped and the end of the text closes the last byte; at most six
// bytes are filled (the rest of mac is left as it was). Returns the bytes filled.
size_t ParseMac(std::string_view text, uint8_t mac[QuorinMacSize]);

// The check byte that makes the first `count` bytes plus itself sum to zero modulo 256.
uint8_t QuorinCheckByte(const uint8_t *bytes, size_t count);

// Fills the 18 bytes of the hello for seq; returns QuorinHelloSize.
size_t BuildQuorinHello(uint8_t hello[QuorinHelloSize], const uint8_t mac[QuorinMacSize], uint8_t seq);
void SetQuorinHelloChecksum(uint8_t hello[QuorinHelloSize]);
// A hello reply: exactly 25 bytes, "B", the hello's seq, 21 and a zero sum.
bool IsQuorinHelloReply(const uint8_t *data, size_t length, uint8_t seq);

// One data frame as it goes on the wire.
struct QuorinFrame {
    uint8_t bytes[QuorinFrameCapacity] = {};
    size_t size = 0;
};

// Header of a data frame with an empty payload and no check byte yet.
void BuildQuorinFrame(QuorinFrame &frame, const uint8_t mac[QuorinMacSize], uint8_t seq, uint16_t rxCount);
// Copies the payload and sets its length; false (frame unchanged) for more than 244 bytes.
bool SetQuorinPayload(QuorinFrame &frame, const void *payload, size_t n);
void SetQuorinFrameChecksum(QuorinFrame &frame);

// A data reply to the frame of seq and rxCount, whose length fields both agree with the real
// length of the datagram (so a cut or padded datagram never passes) and whose bytes sum to zero.
// On success the payload is at data + 11, payloadLength bytes long.
bool IsQuorinReply(const uint8_t *data, size_t length, uint8_t seq, uint16_t rxCount,
                   size_t *payloadLength = nullptr);

// False, with a note, when a line of `bytes` (its CR included) is too long for link type 3.
// Callers refuse such a line up front instead of letting it time out.
bool QuorinCarries(size_t bytes);

class QuorinTransport : public LinkTransport
{
public:
    static constexpr uint32_t HelloRetryMs = 500;
    static constexpr uint32_t ResendMs = 100;
    static constexpr uint32_t IdleMs = 200;
    // Resends of one frame before it is given up: six sends in all.
    static constexpr int MaxResends = 5;

    using NoteFn = std::function<void(const std::string &)>;

    QuorinTransport();

    // The link's rings, cleared when the handshake completes; note receives what is dropped
    // (default: the Qt warning log).
    void Attach(CIRCULAR_BUFFER_SYNC *rx, CIRCULAR_BUFFER_SYNC *tx);
    void SetNote(NoteFn note);

    LinkState Open(const CONN_SETTINGS &conn, uint32_t now) override;
    LinkState PollConnect(uint32_t now) override;
    LinkState Exchange(CIRCULAR_BUFFER_SYNC &rx, CIRCULAR_BUFFER_SYNC &tx, uint32_t now, int waitMs) override;
    int WaitDescriptors(pollfd *fds, bool opening) const override;
    int NextStepMs(uint32_t now, bool opening) const override;
    void Close() override;

    // A fresh socket to host:port and the hello with seq 0; false when either failed.
    bool OpenQuorin(uint32_t now);
    // Builds the next frame from the ring (null: empty) and sends it.
    bool SendQuorinFrame(CIRCULAR_BUFFER_SYNC *tx, uint32_t now);

    uint8_t Seq() const { return seq_; }
    uint16_t RxCount() const { return rxCount_; }
    int Resends() const { return resends_; }
    uint32_t Stamp() const { return stamp_; }
    const QuorinFrame &LastFrame() const { return frame_; }
    TUDP *Socket() const { return socket_.get(); }
    // Datagrams sent and rejected replies, for tests and the benchmark.
    long FramesSent() const { return framesSent_; }
    long RepliesRejected() const { return rejected_; }
    size_t BytesDropped() const { return dropped_; }

private:
    bool ReceiveQuorinFrame(CIRCULAR_BUFFER_SYNC &rx);
    bool Answered() const;
    void Resend(uint32_t now);
    void Note(const std::string &text);

    std::string host_;
    unsigned short port_ = 0;
    std::unique_ptr<TUDP> socket_;
    uint8_t mac_[QuorinMacSize] = {};
    uint8_t seq_ = 0;
    uint16_t rxCount_ = 0;
    QuorinFrame frame_;
    int resends_ = 0;
    uint32_t stamp_ = 0;
    bool haveFrame_ = false;
    CIRCULAR_BUFFER_SYNC *rx_ = nullptr;
    CIRCULAR_BUFFER_SYNC *tx_ = nullptr;
    NoteFn note_;
    long framesSent_ = 0;
    long rejected_ = 0;
    size_t dropped_ = 0;
    uint8_t scratch_[LinkTransferSize];
};
