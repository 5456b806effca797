#pragma once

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

// For people: two or one decimals after a comma, no digit groups ("1234,50").
std::string FloatToStrHundredths(double value);
std::string FloatToStrTenths(double value);

// Turns the first point of the text into a comma, in place; returns the text.
std::string &DotToComma(std::string &text);

// The element `index` (from 0) of a comma-separated list of integers, by the
// atol rule (an empty element gives 0). False and 0 when the list has fewer
// elements; an empty element after a final comma counts as missing.
bool GetListInt(std::string_view list, int index, int &value);
