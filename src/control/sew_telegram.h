#pragma once

// MOVILINK telegrams of the SEW-EURODRIVE inverters. The workstation never talks to an
// inverter itself: telegrams travel as upper-case hex text inside controller frames and
// inside setpoint blocks. Multi-byte fields are big-endian and kept as raw bytes, so
// the bytes are exactly what goes on the wire.

#include <cstdint>
#include <string>

struct SEW_PD {
    static constexpr int Size = 10;
    static constexpr std::uint8_t RequestStart = 0x02;
    static constexpr std::uint8_t ReplyStart = 0x1D;
    static constexpr std::uint16_t ControlEnable = 0x0006;
    static constexpr std::uint16_t ControlStop = 0x0002;

    std::uint8_t bytes[Size] = {};

    // Control word "enabled", speed 0, ramp 0 and a correct check byte.
    explicit SEW_PD(int address = 0) { Init(address); }

    // Start 0x02, address, type 0x05, control word 0x0006; speed and ramp stay; the check
    // byte is brought up to date at once so that the telegram is never seen invalid.
    void Init(int address);
    void Stop(int address, int rampMs);
    void SetAddress(int address);  // 1 and 2 stay, anything else becomes 0
    void SetSpeed(double percent); // -100..100, NaN as -100, 16384 = 100 %, halves to even
    void SetRamp(int ms);          // 100..10000
    void Set(double percent, int rampMs);

    std::uint8_t Address() const { return bytes[1]; }
    std::uint16_t ControlWord() const { return Word(3); }
    std::int16_t SpeedWord() const { return static_cast<std::int16_t>(Word(5)); }
    double SpeedPercent() const;
    std::uint16_t Ramp() const { return Word(7); }
    double ActualSpeed() const;    // reply: signed word at 5 times 0.2
    double ActualCurrent() const;  // reply: signed word at 7 times 0.1

    bool IsValid() const;  // start 0x02 or 0x1D and a correct check byte
    bool IsReply() const;  // start 0x1D and a correct check byte

    std::string ToHex() const;  // 20 upper-case hex characters
    // True only when the text holds exactly 10 bytes that form a valid telegram; the
    // telegram is left unchanged otherwise.
    bool FromHex(const char* text);
    bool Differs(const SEW_PD& other) const;
    static bool Differs(const SEW_PD& a, const SEW_PD& b) { return a.Differs(b); }

    void UpdateCheck();
    std::uint8_t ComputeCheck() const;

private:
    std::uint16_t Word(int at) const
    {
        return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    }
    void SetWord(int at, std::uint16_t w)
    {
        bytes[at] = static_cast<std::uint8_t>(w >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(w & 0xFF);
    }
};

struct SEW_PARAM {
    static constexpr int Size = 12;
    std::uint8_t bytes[Size] = {};

    explicit SEW_PARAM(int address = 0, std::uint8_t management = 0) { Init(address, management); }

    // Start 0x02, type 0x86, the management byte, data 0, the address; the index stays.
    void Init(int address, std::uint8_t management);
    void SetAddress(int address);  // 1 and 2 stay, anything else becomes 0
    // For an address the setter does not allow (the commissioning broadcast 254).
    void SetRawAddress(std::uint8_t address);
    void SetIndex(std::uint32_t index);  // low 24 bits
    void SetData(std::uint32_t data);

    std::uint8_t Address() const { return bytes[1]; }
    std::uint8_t Management() const { return bytes[3]; }
    std::uint32_t Index() const;
    std::uint32_t Data() const;

    bool IsValid() const;
    bool IsReply() const;
    std::string ToHex() const;  // 24 upper-case hex characters
    bool FromHex(const char* text);

    void UpdateCheck();
    std::uint8_t ComputeCheck() const;
};
