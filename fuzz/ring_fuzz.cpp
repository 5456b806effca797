// Feeds the line ring arbitrary bytes and reads in arbitrary ways, and checks every result
// against a plain model of the ring's rules kept in a string.
//
// Input: byte 0 chooses the rules (bit 0: controller rules); then operations, each one byte
// of code and, for puts, a length byte and that many bytes.

#include "control/circular_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr char CR = '\r';

// The string holds the ring's unread bytes, oldest first. While broken is set, the line at the end
// has overflowed and its further bytes are refused until a CR or a start character settles it.
struct Model {
    std::string s;
    bool rules = true;
    bool broken = false;

    // Complete lines stay: "a\rbc" becomes "a\r", and text without a CR goes entirely.
    void DropUnfinished()
    {
        const size_t last = s.rfind(CR);
        s.erase(last == std::string::npos ? 0 : last + 1);
        broken = false;
    }
    bool Put(uint8_t b)
    {
        // Refused before any state changes, so a stray control byte neither ends a line nor clears
        // broken.
        if (b < 32 && b != CR)
            return false;
        const bool start = rules && (b == '*' || b == '$' || b == '%');
        // The CR that ends an overflowed line is refused as well, since the stored beginning of
        // that line is dropped with it. A start character passes on to the code below, which also
        // clears broken.
        if (broken && !start) {
            if (b == CR)
                DropUnfinished();
            return false;
        }
        if (start) {
            // '%' discards even the complete lines and leaves a finished line of its own, CR
            // included, so the next byte begins a new line.
            if (b == '%') {
                s = "%\r";
                broken = false;
                return true;
            }
            DropUnfinished();
        }
        // At capacity a CR cannot be stored, so the line it would finish is dropped at once;
        // another byte leaves the stored beginning in place and marks it broken.
        if (s.size() >= CIRCULAR_BUFFER_SYNC::Capacity) {
            if (b == CR)
                DropUnfinished();
            else
                broken = true;
            return false;
        }
        s += static_cast<char>(b);
        return true;
    }
    // A line must be shorter than size, which leaves room for the closing zero. Longer ones are
    // consumed and skipped: with size 4, "abcd\rxy\r" gives "xy". Unfinished text stays.
    std::string GetLine(size_t size)
    {
        size_t end;
        while ((end = s.find(CR)) != std::string::npos) {
            std::string line = s.substr(0, end);
            s.erase(0, end + 1);
            if (line.size() < size)
                return line;
        }
        return {};
    }
    std::string TakeLines(size_t max)
    {
        // Without a CR, unfinished text that fits is handed over whole and broken keeps its value,
        // so the rest of an overflowed line is still refused.
        if (s.find(CR) == std::string::npos) {
            if (s.size() > max) {
                s.clear();
                broken = false;
                return {};
            }
            std::string out = s;
            s.clear();
            return out;
        }
        size_t take = 0;
        // The cut falls after the last CR within max bytes: "ab\rcd\r" gives "ab\r" for max 5 and
        // both lines for max 6.
        for (size_t i = 0; i < s.size() && i < max; ++i)
            if (s[i] == CR)
                take = i + 1;
        // The first line alone exceeds max, so it is discarded; the lines after it wait for the
        // next call.
        if (take == 0) {
            s.erase(0, s.find(CR) + 1);
            return {};
        }
        std::string out = s.substr(0, take);
        s.erase(0, take);
        return out;
    }
    int Lines() const
    {
        int n = 0;
        for (char c : s)
            n += c == CR;
        return n;
    }
};

#define Check(ok)                                                                                            \
    do {                                                                                                     \
        if (!(ok)) {                                                                                         \
            std::fprintf(stderr, "check failed at line %d\n", __LINE__);                                     \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool rules = data[0] & 1;
    CIRCULAR_BUFFER_SYNC ring(rules);
    Model model;
    model.rules = rules;
    char buf[CIRCULAR_BUFFER_SYNC::Size + 1];
    size_t i = 1;
    while (i < size) {
        const uint8_t op = data[i++];
        switch (op % 6) {
        case 0:
        case 1: { // put a run of bytes, repeated to reach the ring's limits quickly
            const size_t n = i < size ? data[i++] : 0;
            // The code byte sets both operation and size: 253 % 6 is 1 and 253 >> 3 is 31, so the
            // run is put 249 times.
            const size_t repeat = op % 6 == 1 ? 1 + (op >> 3) * 8 : 1;
            // A length reaching past the input is cut to the bytes that remain.
            const size_t end = i + n <= size ? i + n : size;
            for (size_t r = 0; r < repeat; ++r) {
                for (size_t k = i; k < end; ++k) {
                    const bool got = ring.Put(data[k]);
                    Check(got == model.Put(data[k]));
                }
            }
            i = end;
            break;
        }
        case 2: { // read a line with a buffer of some size
            // Sizes run from 1, which admits only empty lines, to 1241.
            const size_t want = 1 + (op >> 3) * 40;
            const size_t n = ring.GetLine(buf, want);
            const std::string expected = model.GetLine(want);
            // The closing zero is required even when no line was read.
            Check(n == expected.size() && std::string(buf, n) == expected && buf[n] == 0);
            break;
        }
        case 3: { // take whole lines for one transfer
            const size_t max = 1 + (op >> 3) * 128;
            const size_t n = ring.TakeLines(buf, max);
            const std::string expected = model.TakeLines(max);
            Check(n == expected.size() && std::string(buf, n) == expected);
            break;
        }
        case 4:
            ring.DropUnfinished();
            model.DropUnfinished();
            break;
        case 5: { // single bytes
            uint8_t b = 0;
            const bool got = ring.GetByte(b);
            Check(got == !model.s.empty());
            if (got) {
                Check(b == static_cast<uint8_t>(model.s[0]));
                model.s.erase(0, 1);
            }
            break;
        }
        }
        // Compared after each operation, so a difference shows at the step that caused it. Lines
        // are recounted from the model's bytes, which also covers a CR removed by GetByte.
        Check(ring.Count() == model.s.size());
        Check(ring.Count() <= CIRCULAR_BUFFER_SYNC::Capacity);
        Check(ring.Lines() == model.Lines());
    }
    return 0;
}
