// SPDX-License-Identifier: MIT
#include "pelpeertext.h"

namespace {

// Rewrites text from outside so that control and reordering characters show as escapes. shown()
// decodes the bytes one code point at a time and hands each to append(), which escapes it or
// writes it back as UTF-8; ascii() skips the decoding and judges every byte by itself. No state is
// kept between calls, so a sequence split over two calls is not joined.
const char32_t kReplacement = 0xFFFD;

bool isFormatShownEscaped(char32_t c)
{
    // Marks and embeddings that turn the text after them around (and the
    // line and paragraph separators, which a window breaks a line at).
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string* out, const char* prefix, unsigned value, int digits)
{
    static const char kDigits[] = "0123456789abcdef";
    *out += prefix;
    // Highest digit first: 0x1b with two digits takes shift 4, then 0, giving "1b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *out += kDigits[(value >> shift) & 0xf];
}

void appendUtf8(std::string* out, char32_t c)
{
    // The caller has already ruled out surrogates and values past U+10FFFF. U+00E9 takes the
    // two-byte form: C3 A9.
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xC0 | (c >> 6));
        *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += char(0xE0 | (c >> 12));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    } else {
        *out += char(0xF0 | (c >> 18));
        *out += char(0x80 | ((c >> 12) & 0x3F));
        *out += char(0x80 | ((c >> 6) & 0x3F));
        *out += char(0x80 | (c & 0x3F));
    }
}

// The code point of the sequence at p, or kReplacement with *used = 1 for
// a byte that does not start a valid one: a stray continuation byte, a cut
// sequence, an overlong form, an encoded surrogate or a value past U+10FFFF.
char32_t decode(const unsigned char* p, size_t left, size_t* used)
{
    *used = 1;
    const unsigned char b = p[0];
    if (b < 0x80)
        return b;
    size_t n = 0;
    char32_t c = 0;
    // The smallest value that needs n bytes; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return kReplacement;
    }
    // *used is still 1, so the bytes after this one are tried again: a final E2 82 gives two
    // U+FFFD.
    if (left < n)
        return kReplacement;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    *used = n;
    return c;
}

} // namespace

bool PelPeerText::isHidden(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || isFormatShownEscaped(c);
}

void PelPeerText::append(char32_t c, std::string* out)
{
    if (c < 0x20 || c == 0x7F)
        appendHex(out, "\\x", unsigned(c), 2);
    else if (isHidden(c))
        appendHex(out, "\\u", unsigned(c), 4);
    else if (c == '\\')
        *out += "\\\\";
    else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        appendUtf8(out, kReplacement);
    else
        appendUtf8(out, c);
}

std::string PelPeerText::shown(const char* data, size_t size)
{
    std::string out;
    // A starting size only: one control byte grows to four characters.
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        size_t used = 1;
        append(decode(p + i, size - i, &used), &out);
        i += used;
    }
    return out;
}

std::string PelPeerText::shown(const std::string& bytes)
{
    return shown(bytes.data(), bytes.size());
}

std::string PelPeerText::ascii(const char* data, size_t size)
{
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // 0x80 and above are escaped too, even inside valid UTF-8: C3 A9 becomes "\xc3\xa9".
        if (b < 0x20 || b >= 0x7F)
            appendHex(&out, "\\x", b, 2);
        else if (b == '\\')
            out += "\\\\";
        else
            out += char(b);
    }
    return out;
}

std::string PelPeerText::ascii(uint8_t byte)
{
    const char c = char(byte);
    return ascii(&c, 1);
}
