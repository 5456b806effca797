#pragma once

// The simulator's own reading and writing of controller text frames. It is kept
// apart from the program's protocol code on purpose: a mistake in one of them
// shows up as a failed exchange instead of hiding on both ends of the link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctlsim {

// One request as a controller sees it.
struct SimRequest {
    enum class Kind { Plain, Summed, EmergencyStop };
    Kind kind = Kind::Plain;
    int address = 0;      // 1..4
    std::string command;  // command word as received
    std::string params;   // parameter text
};

enum class ParseResult { Ok, NotARequest, BadAddress, NoCommand, NoParams, BadSum };

// Reads one frame without its carriage return. A reply ("$", "*") is not a
// request and gives NotARequest.
ParseResult ParseRequest(std::string_view text, SimRequest& out);

// Lower-case hexadecimal of the unsigned byte sum of `text`, without leading zeros.
std::string SumHex(std::string_view text);

// "*<addr>:<device>:<params>:<sum>" or "$<addr>:<device>:<params>", no line end.
std::string BuildReply(int address, std::string_view device, std::string_view params, bool summed);

// "&<addr>:<command>:<params>:<sum>", no line end (used by tests and the bench).
std::string BuildRequest(int address, std::string_view command, std::string_view params);

// Upper-case hex of bytes, and the reverse (false on odd length or a non-hex character).
std::string ToHex(const std::vector<uint8_t>& bytes);
bool FromHex(std::string_view text, std::vector<uint8_t>& out);

// Splits "KEY=VALUE" at the first "="; false when there is none.
bool SplitKey(std::string_view params, std::string& key, std::string& value);

// Leading decimal integer of a text (optional sign), 0 when there is none.
int LeadingInt(std::string_view text);

} // namespace ctlsim
