/*
 * Converts text between code page 1251 and UTF-8 and measures or cuts UTF-8 text. Both directions
 * rest on kHigh: a table built on first use holds the UTF-8 form of each byte for encoding, and a
 * sorted reverse of kHigh serves decoding. Encoding measures first and then writes into a buffer
 * of that size, while decoding validates each sequence before looking up its character.
 */
#include "base/codepage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace
{

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// UTF-8 form of every byte, built once: length in [0], bytes after it.
struct Utf8Forms {
    std::array<std::array<char, 4>, 256> form{};
    // Reverse map of kHigh, sorted by code point.
    std::array<std::pair<char16_t, unsigned char>, 64> reverse{};

    // Cp1251ToUnicode reads kHigh directly and must not call Forms(), whose static object is still
    // being built here.
    Utf8Forms()
    {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = Cp1251ToUnicode(static_cast<unsigned char>(b));
            auto &f = form[b];
            if (cp < 0x80) {
                f = {1, static_cast<char>(cp), 0, 0};
            } else if (cp < 0x800) {
                // Byte 0xC0 is U+0410 and becomes D0 90.
                f = {2, static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
            } else {
                // Byte 0x88 is U+20AC and becomes E2 82 AC.
                f = {3, static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
            }
        }
        for (int i = 0; i < 64; ++i)
            reverse[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
        // kHigh is in byte order, but the binary search in UnicodeToCp1251 needs code point order.
        std::sort(reverse.begin(), reverse.end());
    }
};

const Utf8Forms &Forms()
{
    static const Utf8Forms forms;
    return forms;
}

} // namespace

char32_t Cp1251ToUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHigh[byte - 0x80];
}

int UnicodeToCp1251(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    // Checked before the narrowing to char16_t below, where 0x10402 would wrap to 0x0402 and match
    // a wrong character.
    if (cp > 0xFFFF)
        return -1;
    const auto &rev = Forms().reverse;
    // Paired with byte 0, the key sorts before the entry of the same code point, so lower_bound
    // lands on that entry if there is one.
    auto it = std::lower_bound(rev.begin(), rev.end(), std::pair<char16_t, unsigned char>(cp, 0));
    if (it != rev.end() && it->first == cp)
        return it->second;
    return -1;
}

// Must agree byte for byte with what Cp1251ToUtf8Into writes, because Cp1251ToUtf8 allocates
// exactly this much.
std::size_t Cp1251ToUtf8Size(std::string_view bytes)
{
    const auto &forms = Forms().form;
    std::size_t size = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        size += b < 0x80 ? 1 : static_cast<std::size_t>(forms[b][0]);
    }
    return size;
}

// The buffer must hold at least Cp1251ToUtf8Size(bytes) characters; no closing zero is written.
char *Cp1251ToUtf8Into(std::string_view bytes, char *out)
{
    const auto &forms = Forms().form;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *out++ = c;
            continue;
        }
        // Every byte from 0x80 up maps to U+0080 or above, so its form has at least two bytes and
        // only the third needs a test.
        const auto &f = forms[b];
        *out++ = f[1];
        *out++ = f[2];
        if (f[0] == 3)
            *out++ = f[3];
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view bytes)
{
    // Sized exactly first: most fields are short, and an allocation of the
    // size needed is what keeps loading a large file cheap.
    std::string out(Cp1251ToUtf8Size(bytes), '\0');
    Cp1251ToUtf8Into(bytes, out.data());
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    // Each step writes one byte and consumes at least one, so the input's size is enough; the
    // surplus is cut at the end.
    out.resize(text.size());
    std::size_t o = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out[o++] = static_cast<char>(b);
            ++i;
            continue;
        }
        // Length 0 remains for a stray continuation byte and for 0xF8 to 0xFF, which makes the
        // sequence malformed.
        int len = 0;
        char32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        }
        // The length test comes before the continuation bytes are read, so a sequence cut off by
        // the end of the text is not read past it.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and surrogates are malformed, not characters.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out[o++] = '?';
            ++i;
            continue;
        }
        // A well-formed character without a code page form gives a single "?" for its whole
        // sequence.
        const int c = UnicodeToCp1251(cp);
        out[o++] = c < 0 ? '?' : static_cast<char>(c);
        i += len;
    }
    out.resize(o);
    return out;
}

// Counts the bytes that are not continuation bytes, without validating the sequences.
std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string Utf8Left(std::string_view text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut waits for the start of the next character, so the last one kept retains all
            // its continuation bytes.
            if (chars == count)
                return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

std::string ControlBytesAsCodes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass
        // for control codes.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(digits[u >> 4]);
            out.push_back(digits[u & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}
