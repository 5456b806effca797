#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Code page 1251 <-> UTF-8, the one conversion at the file and wire boundary.
// Text in memory is UTF-8; the settings file, the state files, the exchange
// log and the terminal lines are code page 1251.
//
// Every one of the 256 bytes survives Cp1251ToUtf8 followed by Utf8ToCp1251
// (the unassigned byte 0x98 travels as U+0098), so a file that is loaded and
// saved keeps bytes the system never looked at.

std::string Cp1251ToUtf8(std::string_view bytes);
// The same into a buffer of the caller's: the size of the UTF-8 form, and the writing of
// it at `out`, which returns the end of what was written.
std::size_t Cp1251ToUtf8Size(std::string_view bytes);
char *Cp1251ToUtf8Into(std::string_view bytes, char *out);

// A character without a code page 1251 form, and every byte of a malformed
// UTF-8 sequence, becomes "?".
std::string Utf8ToCp1251(std::string_view text);

// The code page 1251 byte of one Unicode code point, or -1 when it has none.
int UnicodeToCp1251(char32_t cp);
// The Unicode code point of one code page 1251 byte.
char32_t Cp1251ToUnicode(unsigned char byte);

// Characters of a UTF-8 text (a field "of N characters" counts these, which is
// the byte count of its code page 1251 form).
std::size_t Utf8Length(std::string_view text);
// The first `count` characters of a UTF-8 text, cut at a character boundary.
std::string Utf8Left(std::string_view text, std::size_t count);

// The text with each control byte (below 32, and 127) written as its code, "\x01": a damaged
// value can be named in a message or a log line without breaking it. Other bytes stay, so
// the text may be UTF-8 or code page 1251.
std::string ControlBytesAsCodes(std::string_view text);
