/*
 * Builds, reads and checks two kinds of inverter telegram: a 10-byte one with control word, speed
 * and ramp, and a 12-byte one with an index and data. The setters rewrite their bytes and then the
 * check byte at the end, so it matches after each call. Parsing fills a local telegram and copies
 * it over the object once it has proved valid.
 */
#include "control/sew_telegram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/adam_protocol.h"

namespace {

std::uint8_t DriveAddress(int address) { return address == 1 || address == 2 ? address : 0; }

// The callers leave out the check byte itself. A fresh SEW_PD for address 2 gives 02 ^ 02 ^ 05 ^
// 00 ^ 06 = 03, its zero speed and ramp adding nothing.
std::uint8_t Xor(const std::uint8_t* b, int n)
{
    std::uint8_t x = 0;
    for (int i = 0; i < n; ++i)
        x ^= b[i];
    return x;
}

} // namespace

// ---- SEW_PD ----

std::uint8_t SEW_PD::ComputeCheck() const { return Xor(bytes, Size - 1); }
void SEW_PD::UpdateCheck() { bytes[Size - 1] = ComputeCheck(); }

void SEW_PD::Init(int address)
{
    bytes[0] = RequestStart;
    bytes[1] = DriveAddress(address);
    bytes[2] = 0x05;
    SetWord(3, ControlEnable);
    UpdateCheck();
}

void SEW_PD::Stop(int address, int rampMs)
{
    // Init writes the enable word, which is replaced next. SetWord leaves the check byte alone, so
    // SetRamp must come last to bring it up to date.
    Init(address);
    SetWord(3, ControlStop);
    SetWord(5, 0);
    SetRamp(rampMs);
}

void SEW_PD::SetAddress(int address)
{
    bytes[1] = DriveAddress(address);
    UpdateCheck();
}

void SEW_PD::SetSpeed(double percent)
{
    // NaN is caught first because std::clamp would let it through to lrint, whose result is then
    // unspecified.
    if (std::isnan(percent))
        percent = -100.0;
    percent = std::clamp(percent, -100.0, 100.0);
    // The default rounding mode rounds halves to even, as the drives expect.
    long w = std::lrint(percent * 16384.0 / 100.0);
    // Negative speeds are stored in two's complement: -100 % is -16384, sent as C0 00.
    SetWord(5, static_cast<std::uint16_t>(static_cast<std::int16_t>(w)));
    UpdateCheck();
}

void SEW_PD::SetRamp(int ms)
{
    // Clamped before narrowing: 70000 becomes 10000 rather than wrapping to 4464.
    SetWord(7, static_cast<std::uint16_t>(std::clamp(ms, 100, 10000)));
    UpdateCheck();
}

void SEW_PD::Set(double percent, int rampMs)
{
    SetSpeed(percent);
    SetRamp(rampMs);
}

double SEW_PD::SpeedPercent() const { return SpeedWord() * 100.0 / 16384.0; }
double SEW_PD::ActualSpeed() const { return static_cast<std::int16_t>(Word(5)) * 0.2; }
double SEW_PD::ActualCurrent() const { return static_cast<std::int16_t>(Word(7)) * 0.1; }

bool SEW_PD::IsValid() const
{
    return (bytes[0] == RequestStart || bytes[0] == ReplyStart) && bytes[Size - 1] == ComputeCheck();
}

bool SEW_PD::IsReply() const { return bytes[0] == ReplyStart && bytes[Size - 1] == ComputeCheck(); }

std::string SEW_PD::ToHex() const { return BytesToHex(bytes, Size); }

bool SEW_PD::FromHex(const char* text)
{
    SEW_PD t;
    // One byte more than a telegram, so text that is too long can be told from a full one by its
    // count.
    std::uint8_t buf[Size + 1];
    if (text == nullptr || HexTextToBytes(text, buf, Size + 1) != Size)
        return false;
    std::memcpy(t.bytes, buf, Size);
    if (!t.IsValid())
        return false;
    *this = t;
    return true;
}

bool SEW_PD::Differs(const SEW_PD& other) const
{
    return std::memcmp(bytes, other.bytes, Size) != 0;
}

// ---- SEW_PARAM ----

std::uint8_t SEW_PARAM::ComputeCheck() const { return Xor(bytes, Size - 1); }
void SEW_PARAM::UpdateCheck() { bytes[Size - 1] = ComputeCheck(); }

void SEW_PARAM::Init(int address, std::uint8_t management)
{
    bytes[0] = SEW_PD::RequestStart;
    bytes[1] = DriveAddress(address);
    bytes[2] = 0x86;
    bytes[3] = management;
    // Bytes 4 to 6 are skipped, so calling Init again keeps the index while old data is dropped.
    std::memset(bytes + 7, 0, 4);
    UpdateCheck();
}

void SEW_PARAM::SetAddress(int address)
{
    bytes[1] = DriveAddress(address);
    UpdateCheck();
}

void SEW_PARAM::SetRawAddress(std::uint8_t address)
{
    bytes[1] = address;
    UpdateCheck();
}

void SEW_PARAM::SetIndex(std::uint32_t index)
{
    // The top byte of the argument is lost: 0x01020304 is stored as 02 03 04.
    bytes[4] = static_cast<std::uint8_t>(index >> 16);
    bytes[5] = static_cast<std::uint8_t>(index >> 8);
    bytes[6] = static_cast<std::uint8_t>(index);
    UpdateCheck();
}

void SEW_PARAM::SetData(std::uint32_t data)
{
    bytes[7] = static_cast<std::uint8_t>(data >> 24);
    bytes[8] = static_cast<std::uint8_t>(data >> 16);
    bytes[9] = static_cast<std::uint8_t>(data >> 8);
    bytes[10] = static_cast<std::uint8_t>(data);
    UpdateCheck();
}

std::uint32_t SEW_PARAM::Index() const
{
    return static_cast<std::uint32_t>(bytes[4]) << 16 | static_cast<std::uint32_t>(bytes[5]) << 8 | bytes[6];
}

std::uint32_t SEW_PARAM::Data() const
{
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    return static_cast<std::uint32_t>(bytes[7]) << 24 | static_cast<std::uint32_t>(bytes[8]) << 16 |
           static_cast<std::uint32_t>(bytes[9]) << 8 | bytes[10];
}

bool SEW_PARAM::IsValid() const
{
    return (bytes[0] == SEW_PD::RequestStart || bytes[0] == SEW_PD::ReplyStart) &&
           bytes[Size - 1] == ComputeCheck();
}

bool SEW_PARAM::IsReply() const { return bytes[0] == SEW_PD::ReplyStart && bytes[Size - 1] == ComputeCheck(); }

std::string SEW_PARAM::ToHex() const { return BytesToHex(bytes, Size); }

bool SEW_PARAM::FromHex(const char* text)
{
    SEW_PARAM t;
    std::uint8_t buf[Size + 1];
    if (text == nullptr || HexTextToBytes(text, buf, Size + 1) != Size)
        return false;
    std::memcpy(t.bytes, buf, Size);
    if (!t.IsValid())
        return false;
    *this = t;
    return true;
}
