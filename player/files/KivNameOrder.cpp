#include "player/files/KivNameOrder.h"
#include "player/files/KivText.h"

#include <algorithm>
#include <locale.h>
#include <string_view>
#include <type_traits>
#include <wctype.h>

namespace
{
// A key is a row of numbers (marks, counts, digits, characters), each
// written in the UTF-8 pattern, extended to 32 bits: that pattern keeps the
// numbers' order under a byte comparison, and no number's bytes begin
// another's, so keys sort with memcmp. Every text character is stored as its
// code point plus one, so the end of a text run sorts before any character,
// and the end of the runs before any further run.
const char32_t Tie = 0;      // the runs are over; the name's bytes follow
const char32_t RunEnd = 0;   // a text run is over
const char32_t DigitRun = 1; // a digit run comes before a text run
const char32_t TextRun = 2;

const wxUint32 EscapeFirst = 0x100000;

void PutLong(char32_t v, std::string& key)
{
    // The lead byte's run of ones gives the length: 2 to 6 bytes as UTF-8
    // had them, then 0xFE and six more for the rest of 32 bits.
    int more;
    unsigned char lead;
    if ( v < 0x800 )
        more = 1, lead = 0xC0;
    else if ( v < 0x10000 )
        more = 2, lead = 0xE0;
    else if ( v < 0x200000 )
        more = 3, lead = 0xF0;
    else if ( v < 0x4000000 )
        more = 4, lead = 0xF8;
    else if ( v < 0x80000000 )
        more = 5, lead = 0xFC;
    else
        more = 6, lead = 0xFE;
    const unsigned long long bits = v;
    key += static_cast<char>(lead | static_cast<unsigned char>(bits >> (6 * more)));
    for ( int i = more - 1; i >= 0; --i )
        key += static_cast<char>(0x80 | ((bits >> (6 * i)) & 0x3F));
}

inline void Put(char32_t v, std::string& key)
{
    if ( v < 0x80 )
        key += static_cast<char>(v);
    else
        PutLong(v, key);
}

// The locale that knows Unicode's letter cases, apart from the process's:
// the "C" locale lower-cases only ASCII, and the user's may differ from
// Unicode's own mapping (a Turkish capital I). glibc ships it always; where
// it is missing, the locale of the moment has to do.
locale_t UnicodeCType()
{
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return unicode;
}

char32_t Lower(wxUint32 c)
{
    if ( c < 0x80 )
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    const locale_t unicode = UnicodeCType();
    return static_cast<char32_t>(unicode ? towlower_l(static_cast<wint_t>(c), unicode)
                                         : towlower(static_cast<wint_t>(c)));
}

// Names are far shorter than 2^32 bytes, so a count fits in one number.
char32_t Count(size_t n)
{
    return static_cast<char32_t>(n);
}

template <class Char>
bool IsDigit(Char c)
{
    return c >= '0' && c <= '9';
}

// text holds the name's characters: its bytes when they are all ASCII, else
// the name decoded by KivByteConv; bytes is the name itself.
template <class Char>
void AppendKey(const Char* text, size_t n, const char* bytes, size_t length, std::string& key)
{
    for ( size_t i = 0; i < n; )
    {
        if ( IsDigit(text[i]) )
        {
            // Leading zeros dropped, a longer number has more digits; equal
            // digit counts compare digit by digit. The run's own length
            // last, for "1" before "01".
            const size_t start = i;
            while ( i < n && IsDigit(text[i]) )
                ++i;
            size_t first = start;
            while ( first < i && text[first] == '0' )
                ++first;
            Put(DigitRun, key);
            Put(Count(i - first), key);
            for ( size_t d = first; d < i; ++d )
                key += static_cast<char>(text[d]);
            Put(Count(i - start), key);
            continue;
        }
        Put(TextRun, key);
        for ( ; i < n && !IsDigit(text[i]); ++i )
        {
            if constexpr ( std::is_same<Char, char>::value )
            {
                Put(Lower(static_cast<unsigned char>(text[i])) + 1, key);
                continue;
            }
            const wxUint32 c = static_cast<wxUint32>(text[i]);
            Put((KivIsByteEscape(c) ? c - EscapeFirst : Lower(c)) + 1, key);
        }
        Put(RunEnd, key);
    }
    Put(Tie, key);
    key.append(bytes, length);
}

bool IsAscii(const char* name, size_t length)
{
    for ( size_t i = 0; i < length; ++i )
        if ( static_cast<unsigned char>(name[i]) >= 0x80 )
            return false;
    return true;
}

void AppendKey(const char* name, size_t length, std::vector<wchar_t>& text, std::string& key)
{
    if ( IsAscii(name, length) )
    {
        AppendKey(name, length, name, length, key);
        return;
    }
    // Each byte gives at most one character.
    if ( text.size() < length )
        text.resize(length);
    const size_t n = KivByteConv().ToWChar(text.data(), text.size(), name, length);
    AppendKey(text.data(), n, name, length, key);
}
}

void KivAppendNameKey(const char* name, size_t length, std::string& key)
{
    std::vector<wchar_t> text;
    AppendKey(name, length, text, key);
}

bool KivNameLess(const std::string& a, const std::string& b)
{
    std::string keyA, keyB;
    KivAppendNameKey(a.data(), a.size(), keyA);
    KivAppendNameKey(b.data(), b.size(), keyB);
    return keyA < keyB;
}

void KivNameSorter::Sort(std::string& names)
{
    m_keys.clear();
    m_entries.clear();
    // A key holds the name, its characters once more and a few marks.
    m_keys.reserve(3 * names.size() + 16);
    for ( size_t at = 0; at < names.size(); )
    {
        const size_t end = names.find('\0', at);
        const size_t length = (end == std::string::npos ? names.size() : end) - at;
        Entry entry;
        entry.key = m_keys.size();
        AppendKey(names.data() + at, length, m_text, m_keys);
        entry.keyLength = m_keys.size() - entry.key;
        entry.name = at;
        entry.nameLength = length;
        m_entries.push_back(entry);
        at += length + 1;
    }
    if ( m_entries.size() < 2 )
        return;
    const char* keys = m_keys.data();
    std::sort(m_entries.begin(), m_entries.end(), [keys](const Entry& a, const Entry& b) {
        return std::string_view(keys + a.key, a.keyLength) <
               std::string_view(keys + b.key, b.keyLength);
    });
    m_sorted.clear();
    m_sorted.reserve(names.size());
    for ( const Entry& entry : m_entries )
        m_sorted.append(names, entry.name, entry.nameLength).push_back('\0');
    names.swap(m_sorted);
}
