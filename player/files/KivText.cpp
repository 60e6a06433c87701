/*
 * Converts between bytes and wide text so that decoded bytes encode back to themselves. Decode
 * asks ValidSequence at each position and turns a byte that starts no valid sequence into an
 * escape; Encode reverses this. Both only count when the output pointer is null, which lets a
 * caller size its buffer before a second pass. KivByteConverter offers the pair as a wxMBConv,
 * while the free functions call them directly.
 */
#include "player/files/KivText.h"

#include <cstring>
#include <cwchar>

static_assert(sizeof(wchar_t) == 4, "the byte conversion expects 32-bit wchar_t");

namespace
{
const wxUint32 EscapeFirst = 0x100000;
const wxUint32 EscapeEnd = EscapeFirst + 0x100;
const wxUint32 Replacement = 0xFFFD;

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at s (1 to 4), or 0 when the byte
// at s does not start one. The code point goes to cp.
size_t ValidSequence(const unsigned char* s, size_t n, wxUint32& cp)
{
    const unsigned char b = s[0];
    if (b < 0x80)
    {
        cp = b;
        return 1;
    }
    size_t len;
    // These bound the second byte alone. Narrowing them by the first byte rules out bad ranges
    // before the code point is put together.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they match no branch and give 0.
    if (b >= 0xC2 && b <= 0xDF)
    {
        len = 2;
        cp = b & 0x1F;
    }
    else if (b >= 0xE0 && b <= 0xEF)
    {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // overlong below
        else if (b == 0xED)
            hi = 0x9F; // surrogates
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90; // overlong below
        else if (b == 0xF4)
            hi = 0x8F; // past U+10FFFF
    }
    else
        return 0;
    // The length is tested before s[1] is read. A sequence cut off by the end of the input, such
    // as E2 82, gives 0 here, and its bytes become two escapes.
    if (n < len || s[1] < lo || s[1] > hi)
        return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (s[1] & 0x3F);
    for (size_t i = 2; i < len; ++i)
    {
        if (!IsContinuation(s[i]))
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // An encoded escape would come back as one byte: keep its bytes instead.
    if (KivIsByteEscape(cp))
        return 0;
    return len;
}

// Each byte gives at most one character, so out needs room for n.
size_t Decode(const unsigned char* s, size_t n, wchar_t* out)
{
    size_t count = 0;
    size_t i = 0;
    while (i < n)
    {
        wxUint32 cp;
        size_t len = ValidSequence(s + i, n - i, cp);
        if (len == 0)
        {
            // Only one byte is used up, so a valid character right after a bad byte is still
            // found: C3 41 gives U+1000C3 and then "A".
            cp = EscapeFirst + s[i];
            len = 1;
        }
        if (out)
            out[count] = static_cast<wchar_t>(cp);
        ++count;
        i += len;
    }
    return count;
}

size_t EncodedLength(wxUint32 c)
{
    if (KivIsByteEscape(c))
        return 1;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    if (c < 0x110000)
        return 4;
    return 3; // not a code point: written as U+FFFD
}

size_t Encode(const wchar_t* w, size_t n, char* out)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Unsigned, so a negative wchar_t also lands past the last code point and is replaced
        // below.
        wxUint32 c = static_cast<wxUint32>(w[i]);
        if (KivIsByteEscape(c))
        {
            if (out)
                out[count] = static_cast<char>(c - EscapeFirst);
            ++count;
            continue;
        }
        if (c >= 0x110000)
            c = Replacement;
        const size_t len = EncodedLength(c);
        if (out)
        {
            unsigned char* p = reinterpret_cast<unsigned char*>(out + count);
            switch (len)
            {
            case 1:
                p[0] = static_cast<unsigned char>(c);
                break;
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
            case 2:
                p[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
                p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
            case 3:
                p[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
                p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
            default:
                p[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
                p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                p[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                break;
            }
        }
        count += len;
    }
    return count;
}

// A null dst asks for the length needed, and a dst too small gives wxCONV_FAILED with nothing
// written. It holds no state, so one shared instance serves every caller of KivByteConv.
class KivByteConverter : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override
    {
        if (srcLen == wxNO_LEN)
            srcLen = std::strlen(src) + 1; // the terminator comes along
        const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
        // Room for one character per byte is always enough, so the counting pass can be skipped.
        if (dst && dstLen >= srcLen)
            return Decode(s, srcLen, dst);
        const size_t needed = Decode(s, srcLen, nullptr);
        if (!dst)
            return needed;
        if (dstLen < needed)
            return wxCONV_FAILED;
        return Decode(s, srcLen, dst);
    }

    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                     size_t srcLen = wxNO_LEN) const override
    {
        if (srcLen == wxNO_LEN)
            srcLen = std::wcslen(src) + 1;
        // No such shortcut here: one character may take four bytes, so the length is counted
        // first.
        const size_t needed = Encode(src, srcLen, nullptr);
        if (!dst)
            return needed;
        if (dstLen < needed)
            return wxCONV_FAILED;
        return Encode(src, srcLen, dst);
    }

    size_t GetMaxCharLen() const override { return 4; }

    wxMBConv* Clone() const override { return new KivByteConverter; }
};
}

bool KivIsByteEscape(wxUint32 c)
{
    return c >= EscapeFirst && c < EscapeEnd;
}

const wxMBConv& KivByteConv()
{
    // Built on the first call, so code that runs during static initialisation can use it too.
    static const KivByteConverter conv;
    return conv;
}

wxString KivFromBytes(const char* data, size_t length)
{
    if (length == 0)
        return wxString();
    wxWCharBuffer wide(length);
    // n may be less than length, as three bytes can make one character; the string takes just the
    // n characters written.
    const size_t n = Decode(reinterpret_cast<const unsigned char*>(data), length, wide.data());
    return wxString(wide.data(), n);
}

wxCharBuffer KivToBytes(const wxString& text)
{
    const wchar_t* w = text.wc_str();
    // The length is passed along, so a NUL inside the text does not end it.
    const size_t n = text.length();
    wxCharBuffer bytes(Encode(w, n, nullptr));
    Encode(w, n, bytes.data());
    return bytes;
}

void KivAppendBytes(const wxString& text, std::string& out)
{
    const wchar_t* w = text.wc_str();
    const size_t n = text.length();
    const size_t old = out.size();
    out.resize(old + Encode(w, n, nullptr));
    // The bytes go straight into the grown string, with no temporary; for an empty text nothing is
    // written.
    Encode(w, n, &out[old]);
}
