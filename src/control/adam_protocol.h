#pragma once

// Text frames of the three controllers (see controllers.md for the full contract):
// building requests, taking any frame apart, deciding whether a reply answers a
// request, and the hexadecimal helpers that carry drive telegrams and setpoint
// blocks inside frames. Every input here may come from the wire, so every copy into
// a fixed field is bounded and nothing reads past a terminator or a given length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Indexes of the command word table; a parsed frame stores one in commandIndex.
enum AdamCommand : int {
    ADAM_UNKNOWN = -1,
    ADAM_STATE = 0,
    ADAM_GO = 1,
    ADAM_STOP = 2,
    ADAM_RESET = 3,
    ADAM_RESUME = 4,
    ADAM_MOTORCMD = 5,
    ADAM_MOTORANSWER = 6,
    ADAM_READ = 7,
    ADAM_WRITE = 8,
    ADAM_PACK = 9,
    ADAM_UPDATE = 10,
    ADAM_EMERGENCY = 11,
    ADAM_READFLASH = 12,
    ADAM_CLEARFLASH = 13,
    ADAM_RECFLASH = 14,
    ADAM_BACK = 15,
    ADAM_ACTUATORS = 16,
    ADAM_NOSIT = 17,
    ADAM_ZAHVAT = 18,
    ADAM_LIFT = 19,
};

inline constexpr int AdamCommandCount = 20;

// The command words in table order; AdamCommandWord(i) for i outside 0..19 is "".
const char* AdamCommandWord(int index);

// One frame, request or reply. Fixed buffers so that the frame path never allocates.
struct ADAM_MSG {
    static constexpr std::size_t TextSize = 1024;
    static constexpr std::size_t WordSize = 32;

    char text[TextSize] = {};  // frame without line end
    bool summed = false;       // "&" or "*"
    std::uint8_t address = 0;  // 1..4 after a successful parse
    char command[WordSize] = {};
    int commandIndex = ADAM_UNKNOWN;
    char params[TextSize] = {};
    bool hasKeyValue = false;
    char key[WordSize] = {};
    char value[TextSize] = {};
};

// Writes the request into msg.text and parses it back, so every field is set as for a
// received frame. Returns false (and leaves msg as a failed parse, address 0) when the
// frame would not fit into the 1023 characters of text; nothing is then fit to send.
// Whether a parameter text can go inside a check-summed request: "%" on the wire is the
// emergency stop, "*" and "$" start a reply, ":" ends the parameters, and control characters
// break the line. Such a text is refused before sending, never sent cut or changed.
bool AdamParamsCarried(std::string_view params);

bool AdamBuild(ADAM_MSG& msg, std::uint8_t address, std::string_view command,
               std::string_view params, bool summed = true);

// Parses msg.text into the other fields; false when the text is no valid frame.
bool AdamParse(ADAM_MSG& msg);

// True when the line starts with "*" or "$".
bool AdamIsAnswer(const char* line);

// True when the parsed reply answers the parsed request (device word, key, value form).
bool AdamAnswerMatches(const ADAM_MSG& reply, const ADAM_MSG& request);

// Splits "KEY=VALUE" (blanks before the key and after "=" skipped; the key 1..31
// characters). key must hold 32 characters, value 1024.
bool SplitKeyValue(const char* params, char* key, char* value);

int HexDigitValue(char c);  // 0 for a character that is no hex digit
bool IsHexDigit(char c);
int HexToInt(const char* text);  // every character through HexDigitValue; wraps, never overflows

// Pairs of hex digits into at most n bytes and at most half the text's length.
// 0 when the text has 256 or more characters or at the first character that is no hex
// digit (bytes decoded before it stay written); otherwise the number of bytes decoded.
int HexTextToBytes(const char* text, std::uint8_t* bytes, int n);
// The same on a character buffer of the given length, without the 256 limit.
int HexCharsToBytes(const char* chars, std::size_t length, std::uint8_t* bytes, int n);

// Two upper-case hex digits per byte, no separators.
std::string BytesToHex(const std::uint8_t* bytes, std::size_t count);
// The same into a buffer of at least 2 * count + 1 characters; returns buffer.
char* BytesToHex(const std::uint8_t* bytes, std::size_t count, char* buffer);

// Copies text without leading and trailing blanks and control characters into a
// buffer of 1024 characters (at most 1023 kept); returns buffer.
char* AdamCopyText(char* buffer, const char* text);
