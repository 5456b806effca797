/*
 * Turns controller text frames into SimRequest values and builds replies and requests as text,
 * with small helpers for the hex and KEY=VALUE content of parameters. Parsing takes one whole
 * frame at a time and reports the first thing wrong with it as a ParseResult. One byte sum serves
 * both directions: ParseRequest compares it with the sum received, and the builders append it. No
 * state is kept between calls.
 */
#include "ctlsim/sim_frame.h"

#include <cstdio>

namespace ctlsim {

namespace {

// Gives -1 for a non-hex character, so each caller can choose: FromHex refuses the text,
// ParseRequest counts the digit as 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned ByteSum(std::string_view text)
{
    unsigned sum = 0;
    for (char c : text) sum += static_cast<unsigned char>(c);
    return sum & 0xFFu;
}

} // namespace

std::string SumHex(std::string_view text)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", ByteSum(text));
    return buf;
}

// On a failure `out` keeps the fields read up to that point, so use it only after Ok.
ParseResult ParseRequest(std::string_view text, SimRequest& out)
{
    out = SimRequest{};
    if (text.empty()) return ParseResult::NotARequest;
    switch (text[0]) {
    case '%': out.kind = SimRequest::Kind::EmergencyStop; return ParseResult::Ok;
    case '#': out.kind = SimRequest::Kind::Plain; break;
    case '&': out.kind = SimRequest::Kind::Summed; break;
    default: return ParseResult::NotARequest;
    }
    const size_t c1 = text.find(':', 1);
    // The colon must stand at index 2 to 4, which allows one to three digits: "001" passes as
    // address 1.
    if (c1 == std::string_view::npos || c1 == 1 || c1 > 4) return ParseResult::BadAddress;
    int addr = 0;
    for (size_t i = 1; i < c1; ++i) {
        if (text[i] < '0' || text[i] > '9') return ParseResult::BadAddress;
        addr = addr * 10 + (text[i] - '0');
    }
    if (addr < 1 || addr > 4) return ParseResult::BadAddress;
    out.address = addr;
    const size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return ParseResult::NoCommand;
    out.command = std::string(text.substr(c1 + 1, c2 - c1 - 1));
    if (out.kind == SimRequest::Kind::Plain) {
        // A plain frame's parameters run to the end and may contain colons; a summed frame's stop
        // at the third colon.
        out.params = std::string(text.substr(c2 + 1));
        return ParseResult::Ok;
    }
    const size_t c3 = text.find(':', c2 + 1);
    if (c3 == std::string_view::npos) return ParseResult::NoParams;
    out.params = std::string(text.substr(c2 + 1, c3 - c2 - 1));
    // The sum is read leniently, like the controllers do: any non-hex character is 0.
    unsigned given = 0;
    const std::string_view sumText = text.substr(c3 + 1);
    if (sumText.empty()) return ParseResult::BadSum;
    for (char c : sumText) {
        const int v = HexValue(c);
        given = given * 16 + static_cast<unsigned>(v < 0 ? 0 : v);
    }
    // The sum covers everything up to and including the third colon. For "&1:A:B:" the bytes add
    // up to 392, which leaves 136, so "88" is expected.
    if ((given & 0xFFu) != ByteSum(text.substr(0, c3 + 1))) return ParseResult::BadSum;
    return ParseResult::Ok;
}

std::string BuildReply(int address, std::string_view device, std::string_view params, bool summed)
{
    std::string s;
    s.reserve(32 + params.size());
    s += summed ? '*' : '$';
    s += std::to_string(address);
    s += ':';
    s += device;
    s += ':';
    s += params;
    if (summed) {
        s += ':';
        // SumHex runs before the append, so the sum covers the closing colon but not itself.
        s += SumHex(s);
    }
    return s;
}

std::string BuildRequest(int address, std::string_view command, std::string_view params)
{
    std::string s = "&" + std::to_string(address) + ":" + std::string(command) + ":" + std::string(params) + ":";
    s += SumHex(s);
    return s;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// After a non-hex character `out` still holds the bytes decoded before it.
bool FromHex(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.size() % 2 != 0) return false;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool SplitKey(std::string_view params, std::string& key, std::string& value)
{
    const size_t eq = params.find('=');
    if (eq == std::string_view::npos) return false;
    key = std::string(params.substr(0, eq));
    value = std::string(params.substr(eq + 1));
    return true;
}

// Digits stop counting once the value reaches 100000000, so at most 999999999 comes out and the
// int cannot overflow.
int LeadingInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000) v = v * 10 + (text[i++] - '0');
    return static_cast<int>(neg ? -v : v);
}

} // namespace ctlsim
