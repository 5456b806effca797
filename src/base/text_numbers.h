#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Lenient conversions between numbers and texts. None of them fails: a text
// that is not a number gives 0. Every reader is locale-independent.

// The leading integer by the atol rule: blanks skipped, an optional sign, then
// decimal digits up to the first other character; 0 when there are none. A
// number beyond the int range gives INT_MAX or INT_MIN.
int AnsiToInt(std::string_view text);

// The leading real by the strtod rule of the C locale: "." is the only
// decimal separator, so "2,5" gives 2.0; 0 when there is no number.
double CStrToDouble(std::string_view text);

// Takes either separator: the first 127 characters are looked at, and a comma
// that comes before any point counts as the point ("12,5" and "12.5" give
// 12.5, "1.234,5" gives 1.234).
double StrToFloatAnySep(std::string_view text);
double StrToFloatAnySep(const char *text);

// "%d" and "%f" (six decimals after a point), whatever the locale.
std::string IntToText(int value);
std::string FloatToTextC(double value);

namespace text_numbers_detail
{
// The four digits of 0..9999 as text, leading zeros kept, the first digit in the lowest byte.
struct Digits4 {
    uint32_t text[10000];
    constexpr Digits4() : text()
    {
        for (uint32_t i = 0; i < 10000; ++i)
            text[i] = ('0' + i / 1000) | ('0' + i / 100 % 10) << 8 | ('0' + i / 10 % 10) << 16 | ('0' + i % 10) << 24;
    }
};
inline constexpr Digits4 kDigits4{};
} // namespace text_numbers_detail

// "%d" written at `at`, whatever the locale; returns the end of the text. The bytes
// from `at` must have room for IntTextRoom: the digits go out eight at a time and
// the bytes after the text are scratch. Made for long lists of numbers: no branch
// on the number's length, which std::to_chars mispredicts when lengths vary.
constexpr int IntTextRoom = 11; // "-2147483648"
inline char *PutIntText(char *at, int value)
{
    static_assert(std::endian::native == std::endian::little);
    *at = '-';
    at += value < 0;
    const uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (u >= 100000000u) [[unlikely]]
        return std::to_chars(at, at + 10, u).ptr;
    // Eight digits with leading zeros, the first in the lowest byte; the leading zeros
    // are then the low bytes equal to '0' (the last digit always counts), shifted out.
    const uint32_t hi = u / 10000, lo = u - hi * 10000;
    const uint64_t digits = text_numbers_detail::kDigits4.text[hi] |
                            static_cast<uint64_t>(text_numbers_detail::kDigits4.text[lo]) << 32;
    const int zeros = std::countr_zero((digits - 0x3030303030303030ULL) | (1ULL << 56)) & ~7;
    const uint64_t text = digits >> zeros;
    std::memcpy(at, &text, 8);
    return at + 8 - zeros / 8;
}

// For people: two or one decimals after a comma, no digit groups ("1234,50").
std::string FloatToStrHundredths(double value);
std::string FloatToStrTenths(double value);

// Turns the first point of the text into a comma, in place; returns the text.
std::string &DotToComma(std::string &text);

// The element `index` (from 0) of a comma-separated list of integers, by the
// atol rule (an empty element gives 0). False and 0 when the list has fewer
// elements; an empty element after a final comma counts as missing.
bool GetListInt(std::string_view list, int index, int &value);
