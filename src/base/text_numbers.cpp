/*
 * Converts between numbers and texts with the same result whatever locale the program has set.
 * Integers are parsed by hand. Reals are read with strtod_l, and printf-style output switches the
 * calling thread's locale for the length of the call; both use one shared C locale object. Texts
 * for display take another path: the value's shortest decimal digits are rounded as characters and
 * joined with a comma. List access finds the element's start and leaves the rest to the integer
 * reader.
 */
#include "base/text_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace
{

locale_t CLocale()
{
    // Built at the first call and kept for the whole run, since a static local is initialised once
    // even when threads race for it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

bool IsCSpace(char c)
{
    // Compared by hand because std::isspace is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string FormatC(const char *format, double value)
{
    // uselocale is per thread, so the control thread may format at the same time.
    const locale_t previous = uselocale(CLocale());
    char buf[512];
    std::string out;
    const int n = std::snprintf(buf, sizeof buf, format, value);
    if (n < 0) {
        out = "0";
    } else if (static_cast<std::size_t>(n) < sizeof buf) {
        out.assign(buf, static_cast<std::size_t>(n));
    } else {
        // n leaves out the terminator that snprintf also writes, so the string gets one byte more
        // and is then cut back.
        out.assign(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(out.data(), out.size(), format, value);
        out.resize(static_cast<std::size_t>(n));
    }
    // Without this the thread would stay in the C locale after the call.
    uselocale(previous);
    return out;
}

} // namespace

int AnsiToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Accumulation stops once the value is past 2147483648, so a long run of digits cannot
        // overflow long long. That limit itself is still exact, so "-2147483648" reads correctly,
        // while "99999999999" stops at 9999999999 and is clamped below.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double CStrToDouble(std::string_view text)
{
    // strtod needs a terminated string; the copy also stops it at an embedded NUL.
    char small[128];
    std::string big;
    const char *p;
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
        p = small;
    } else {
        big.assign(text);
        p = big.c_str();
    }
    return strtod_l(p, nullptr, CLocale());
}

double StrToFloatAnySep(std::string_view text)
{
    char buf[128];
    // One byte of buf is kept for the terminator.
    const std::size_t n = std::min<std::size_t>(text.size(), 127);
    text.copy(buf, n);
    buf[n] = '\0';
    for (std::size_t i = 0; i < n; ++i) {
        // Only the first separator counts: "1,234.5" becomes "1.234.5", which strtod_l reads as
        // 1.234.
        if (buf[i] == '.')
            break;
        if (buf[i] == ',') {
            buf[i] = '.';
            break;
        }
    }
    return strtod_l(buf, nullptr, CLocale());
}

double StrToFloatAnySep(const char *text)
{
    // A string_view must not be built from a null pointer, so null reads as 0.
    return text ? StrToFloatAnySep(std::string_view(text)) : 0.0;
}

std::string IntToText(int value)
{
    return std::to_string(value);
}

std::string FloatToTextC(double value)
{
    return FormatC("%f", value);
}

// The value with the given number of decimals as a "0.00"-style display pattern shows it:
// rounded half away from zero on the value's shortest decimal form (0.125 gives 0.13,
// 1.005 gives 1.01, though neither is exact in binary), and without a minus sign when
// the shown digits are all zero.
std::string FixedDecimals(double value, int decimals)
{
    // Infinity and NaN have no digits to round, so printf's own words for them are returned.
    if (!std::isfinite(value))
        return FormatC(decimals == 1 ? "%.1f" : "%.2f", value);
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return FormatC(decimals == 1 ? "%.1f" : "%.2f", value);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point)); // integer digits, then the kept decimals
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    for (int i = 0; i < decimals; ++i)
        digits += static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] : '0';
    // The first dropped digit alone decides: 1.005 gives "100" and a 5, so the digits become
    // "101".
    if (fraction.size() > static_cast<size_t>(decimals) && fraction[static_cast<size_t>(decimals)] >= '5') {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        // Every digit was a 9, so the number grows by one: 9.995 goes from "999" to "000" to
        // "1000", shown as "10,00".
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    // Tested after rounding: -0.004 shows "0,00", but -0.005 shows "-0,01".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !zero ? "-" : "";
    out += digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    out += ',';
    out += digits.substr(digits.size() - static_cast<size_t>(decimals));
    return out;
}

std::string FloatToStrHundredths(double value)
{
    return FixedDecimals(value, 2);
}

std::string FloatToStrTenths(double value)
{
    return FixedDecimals(value, 1);
}

std::string &DotToComma(std::string &text)
{
    const auto dot = text.find('.');
    if (dot != std::string::npos)
        text[dot] = ',';
    return text;
}

bool GetListInt(std::string_view list, int index, int &value)
{
    // Set first so that each failing return leaves 0.
    value = 0;
    if (index < 0)
        return false;
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const auto comma = list.find(',', start);
        if (comma == std::string_view::npos)
            return false;
        start = comma + 1;
    }
    if (start >= list.size()) {
        // "5," has no second element; "" has no first one either.
        return false;
    }
    // The rest of the list is passed on, as AnsiToInt stops at the next comma: in "7,,9" index 1
    // reads ",9" and gives 0.
    value = AnsiToInt(list.substr(start));
    return true;
}
