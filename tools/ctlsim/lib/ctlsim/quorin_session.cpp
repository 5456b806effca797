/*
 * Checks each datagram by length and zero byte sum, then answers a hello with a fixed-size reply
 * and a data frame with queued output. A new frame is parsed under the lock, its text is delivered
 * with the lock released, and the reply is built, cached and possibly spoiled under the lock
 * again. The cache keeps the reply as it was before spoiling, so a repeat neither delivers its
 * text twice nor takes more from the outbox. DropRequest faults are used up on entry, the other
 * kinds when a reply is about to leave.
 */
#include "ctlsim/quorin_session.h"

#include <algorithm>

namespace ctlsim
{

namespace
{

uint8_t ByteSum(const std::string &s, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count && i < s.size(); ++i)
        sum += static_cast<uint8_t>(s[i]);
    return static_cast<uint8_t>(sum);
}

// Sets the last byte so that the whole string sums to zero.
void Seal(std::string &s)
{
    s.back() = 0;
    // Bytes summing to 0x50 get the check byte 0xB0; a sum of zero gives 0x100, which the cast
    // turns back into 0.
    s.back() = static_cast<char>(static_cast<uint8_t>(0x100 - ByteSum(s, s.size() - 1)));
}

} // namespace

void QuorinSession::Serve(const uint8_t *data, size_t n, const Deliver &deliver, const SendFn &send)
{
    std::string reply;
    std::string text;
    bool served = false;
    uint8_t seq = 0;
    uint16_t rx = 0;
    {
        std::lock_guard lk(mu_);
        if (TakeFault(QuorinFault::Kind::DropRequest)) {
            ++counters_.requestsDropped;
            return;
        }
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += data[i];
        const bool zero = n > 0 && (sum & 0xFF) == 0;
        if (zero && n == HelloSize && data[0] == 'B') {
            ++counters_.hellos;
            // Without this, a first frame that happened to carry the old seq and count would get a
            // reply from before the hello.
            haveCache_ = false;
            outbox_.clear();
            std::string r(HelloReplySize, '\0');
            r[0] = 'B';
            r[1] = static_cast<char>(data[7]);
            // The length counts all but the first three bytes and the check byte: 25 - 4 = 21.
            r[2] = static_cast<char>(HelloReplySize - 4);
            // The rest of a hello reply is not read by the system; the simulator echoes the address.
            for (size_t i = 0; i < 6; ++i)
                r[3 + i] = static_cast<char>(data[1 + i]);
            Seal(r);
            reply = Spoil(r, true);
        } else if (zero && n >= 12 && data[0] == 'P' && size_t(data[10]) + 12 == n) {
            // Twelve bytes surround the text: seq at 7, rxCount low byte first at 8, text length
            // at 10, text from 11, check byte last.
            seq = data[7];
            rx = uint16_t(data[8] | (data[9] << 8));
            if (haveCache_ && seq == cacheSeq_ && rx == cacheRx_) {
                ++counters_.repeats;
                reply = Spoil(cache_, false);
            } else {
                ++counters_.frames;
                if (data[10] == 0)
                    ++counters_.emptyFrames;
                text.assign(reinterpret_cast<const char *>(data + 11), data[10]);
                // Delivery waits until this lock is released: deliver may call Queue, which takes
                // the same non-recursive mutex.
                served = true;
            }
        } else {
            ++counters_.ignored;
            return;
        }
    }
    if (served) {
        // The controllers answer synchronously; their output is queued before the reply is built.
        if (!text.empty())
            deliver(text);
        std::lock_guard lk(mu_);
        cache_ = BuildReply(seq, rx);
        cacheSeq_ = seq;
        cacheRx_ = rx;
        haveCache_ = true;
        reply = Spoil(cache_, false);
    }
    if (!reply.empty()) {
        {
            std::lock_guard lk(mu_);
            ++counters_.repliesSent;
        }
        send(reply);
    }
}

// Expects mu_ to be held. The payload leaves the outbox here, so afterwards the cached reply is
// its only copy.
std::string QuorinSession::BuildReply(uint8_t seq, uint16_t rxCount)
{
    // Whole lines that fit go first; a line longer than a frame goes in pieces.
    size_t take = 0;
    // With "OK\r" and 300 more bytes without a '\r', the first reply takes 3 bytes, the next 244
    // and the last 56.
    for (size_t i = 0; i < outbox_.size() && i < MaxPayload; ++i)
        if (outbox_[i] == '\r')
            take = i + 1;
    if (take == 0)
        take = std::min(outbox_.size(), MaxPayload);
    const std::string payload = outbox_.substr(0, take);
    outbox_.erase(0, take);
    std::string r(12 + payload.size(), '\0');
    r[0] = 'P';
    r[1] = static_cast<char>(seq);
    r[2] = static_cast<char>(r.size() - 4);
    r[3] = static_cast<char>(rxCount & 0xFF);
    r[4] = static_cast<char>(rxCount >> 8);
    r[10] = static_cast<char>(payload.size());
    r.replace(11, payload.size(), payload);
    Seal(r);
    return r;
}

// Applies at most one fault, the first in the list that concerns replies. Expects mu_ to be held;
// an empty result means nothing is sent.
std::string QuorinSession::Spoil(std::string d, bool hello)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind == QuorinFault::Kind::DropRequest || it->count == 0)
            continue;
        // Copied first, because the erase below invalidates the iterator.
        const QuorinFault::Kind kind = it->kind;
        if (it->count > 0 && --it->count == 0)
            faults_.erase(it);
        switch (kind) {
        case QuorinFault::Kind::DropReply:
            return {};
        case QuorinFault::Kind::BadSeq:
            d[1] = static_cast<char>(uint8_t(d[1]) + 1);
            // Sealed again so that the sum still holds and only the seq is wrong.
            Seal(d);
            break;
        case QuorinFault::Kind::BadSum:
            d.back() = static_cast<char>(uint8_t(d.back()) + 1);
            break;
        case QuorinFault::Kind::BadLength:
            if (hello) {
                d[2] = static_cast<char>(HelloReplySize - 5);
            } else {
                d[2] = static_cast<char>(uint8_t(d[2]) + 3);
                d[10] = static_cast<char>(uint8_t(d[10]) + 3);
            }
            Seal(d);
            break;
        case QuorinFault::Kind::Padded:
            d.append(3, '\0');
            break;
        case QuorinFault::Kind::BadRxCount:
            // In a hello reply byte 3 belongs to the echoed address, so the reply stays as it is,
            // though the fault is used up.
            if (!hello) {
                d[3] = static_cast<char>(uint8_t(d[3]) + 1);
                Seal(d);
            }
            break;
        case QuorinFault::Kind::DropRequest:
            break;
        }
        return d;
    }
    return d;
}

bool QuorinSession::TakeFault(QuorinFault::Kind kind)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind || it->count == 0)
            continue;
        if (it->count > 0 && --it->count == 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

void QuorinSession::Queue(const std::string &bytes)
{
    // A chunk that does not fit is dropped whole: with 65530 bytes waiting, 6 more are taken but 7
    // are not.
    std::lock_guard lk(mu_);
    // A controller that is never polled cannot hoard memory.
    if (outbox_.size() + bytes.size() <= 65536)
        outbox_ += bytes;
}

void QuorinSession::Reset()
{
    // Faults and counters survive a reset.
    std::lock_guard lk(mu_);
    haveCache_ = false;
    outbox_.clear();
}

void QuorinSession::AddFault(QuorinFault fault)
{
    std::lock_guard lk(mu_);
    faults_.push_back(fault);
}

void QuorinSession::ClearFaults()
{
    std::lock_guard lk(mu_);
    faults_.clear();
}

QuorinCounters QuorinSession::Counters() const
{
    std::lock_guard lk(mu_);
    return counters_;
}

size_t QuorinSession::Waiting() const
{
    std::lock_guard lk(mu_);
    return outbox_.size();
}

} // namespace ctlsim
