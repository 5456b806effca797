#pragma once

// The controllers' end of the framed UDP link (Transport::FramedUdp): answers the hello, takes
// the text of each new data frame for the controllers, answers with a reply echoing the frame's
// seq and rxCount that carries the controllers' waiting output, and resends its cached reply
// when a frame comes again with the same seq and rxCount (its reply was lost). On demand it
// drops datagrams or spoils replies, so the system's checks can be seen to work.
//
// The simulator's own copy of the byte layout: it shares no code with the system's side.
// Thread safety: every call takes the session's own lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace ctlsim
{

struct QuorinFault {
    enum class Kind {
        DropRequest, // the next datagrams from the system are lost on the way
        DropReply,   // the frame is served but its reply is lost on the way back
        BadSeq,      // the reply names the next seq
        BadSum,      // the reply's check byte is off by one
        BadLength,   // the reply's length fields claim three bytes more than it has (sum still zero)
        Padded,      // three zero bytes follow the reply's check byte (sum still zero)
        BadRxCount   // the reply echoes rxCount + 1
    };
    Kind kind = Kind::DropReply;
    int count = 1; // datagrams it hits; -1 until cleared
};

struct QuorinCounters {
    int hellos = 0;          // valid hellos answered (or dropped by a fault)
    int frames = 0;          // new data frames served
    int repeats = 0;         // frames seen again, answered from the cache
    int repliesSent = 0;     // datagrams sent
    int requestsDropped = 0; // datagrams lost by DropRequest
    int ignored = 0;         // datagrams that are neither a valid hello nor a valid data frame
    int emptyFrames = 0;     // new data frames without payload (idle polls)
};

class QuorinSession
{
public:
    static constexpr size_t MaxPayload = 244;
    static constexpr size_t HelloSize = 18;
    static constexpr size_t HelloReplySize = 25;

    using Deliver = std::function<void(const std::string &text)>;
    using SendFn = std::function<void(const std::string &datagram)>;

    // One datagram from the system: `deliver` gets the text of a new frame (it may call Queue
    // for the answers), `send` the datagram to answer with.
    void Serve(const uint8_t *data, size_t n, const Deliver &deliver, const SendFn &send);
    // Controller output for the next replies.
    void Queue(const std::string &bytes);
    // Forgets the handshake, the cache and the waiting output (the link was reopened).
    void Reset();

    void AddFault(QuorinFault fault);
    void ClearFaults();
    QuorinCounters Counters() const;
    size_t Waiting() const; // bytes of output not yet carried

private:
    bool TakeFault(QuorinFault::Kind kind);
    std::string Spoil(std::string datagram, bool hello);
    std::string BuildReply(uint8_t seq, uint16_t rxCount);

    mutable std::mutex mu_;
    std::deque<QuorinFault> faults_;
    QuorinCounters counters_;
    std::string outbox_;
    bool haveCache_ = false;
    uint8_t cacheSeq_ = 0;
    uint16_t cacheRx_ = 0;
    std::string cache_;
};

} // namespace ctlsim
