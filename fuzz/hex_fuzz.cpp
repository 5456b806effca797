// The hex helpers decode telegrams and setpoint blocks that come back from the
// controllers; no text may crash them or make them write past the byte count given.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/adam_protocol.h"
#include "control/setpoint.h"
#include "control/sew_telegram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();  // terminated at the first NUL or the end

    // A guard byte after n bytes must stay untouched.
    std::uint8_t bytes[64 + 1];
    for (int n : {0, 1, 10, 36, 64}) {
        bytes[n] = 0xA5;
        int got = HexTextToBytes(c, bytes, n);
        if (got < 0 || got > n || bytes[n] != 0xA5)
            __builtin_trap();
        bytes[n] = 0x5A;
        got = HexCharsToBytes(text.data(), text.size(), bytes, n);
        if (got < 0 || got > n || bytes[n] != 0x5A)
            __builtin_trap();
        // Decoded bytes print back as the upper-case form of the same digits.
        if (got > 0) {
            std::string hex = BytesToHex(bytes, static_cast<std::size_t>(got));
            for (std::size_t i = 0; i < hex.size(); ++i)
                if (HexDigitValue(hex[i]) != HexDigitValue(text[i]))
                    __builtin_trap();
        }
    }
    HexToInt(c);

    SEW_PD pd;
    if (pd.FromHex(c) && !pd.IsValid())
        __builtin_trap();
    SEW_PARAM param;
    if (param.FromHex(c) && !param.IsValid())
        __builtin_trap();
    SETPOINT_BLOCK block;
    if (SetpointBlockFromHex(block, c) && SetpointBlockToHex(block).size() != 72)
        __builtin_trap();
    return 0;
}
