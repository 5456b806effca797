// Feeds the framed link's reply checks arbitrary datagrams and compares each verdict with a
// plain restatement of the layout; an accepted payload must lie inside the datagram.
//
// Input: byte 0 the seq expected, bytes 1 and 2 the rxCount expected (little-endian), the rest
// the datagram.

#include "control/circular_buffer.h"
#include "control/quorin_transport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

bool ModelReply(const uint8_t *d, size_t n, uint8_t seq, uint16_t rx)
{
    if (n < 12 || d[0] != 'P' || d[1] != seq || d[3] != (rx & 0xFF) || d[4] != (rx >> 8))
        return false;
    if (d[2] + 4u != n || d[10] + 12u != n)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += d[i];
    return sum % 256 == 0;
}

bool ModelHelloReply(const uint8_t *d, size_t n, uint8_t seq)
{
    if (n != 25 || d[0] != 'B' || d[1] != seq || d[2] != 21)
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += d[i];
    return sum % 256 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t seq = data[0];
    const uint16_t rx = static_cast<uint16_t>(data[1] | (data[2] << 8));
    const uint8_t *d = data + 3;
    const size_t n = size - 3;

    size_t m = 9999;
    const bool ok = IsQuorinReply(d, n, seq, rx, &m);
    if (ok != ModelReply(d, n, seq, rx))
        std::abort();
    if (ok) {
        if (m > QuorinMaxPayload + 3 || 11 + m + 1 != n)
            std::abort();
        CIRCULAR_BUFFER_SYNC ring(true);
        ring.PutAll(d + 11, m);
        if (ring.Count() > m)
            std::abort();
    }
    if (IsQuorinHelloReply(d, n, seq) != ModelHelloReply(d, n, seq))
        std::abort();

    uint8_t mac[QuorinMacSize + 2] = {};
    mac[QuorinMacSize] = 0xA5;
    const size_t filled = ParseMac(std::string_view(reinterpret_cast<const char *>(d), n), mac);
    if (filled < 1 || filled > QuorinMacSize || mac[QuorinMacSize] != 0xA5)
        std::abort();
    return 0;
}
