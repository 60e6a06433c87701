/*
 * Tests a row's cells against search text without regard to ASCII case. The caller folds the
 * needle beforehand with KivFoldAsciiCase, while cells are folded one character at a time during
 * the comparison. A needle passed with a capital A to Z still in it matches nothing.
 */
#include "player/rules/KivSearchRules.h"

wxString KivFoldAsciiCase(const wxString& text)
{
    wxString folded(text);
    for ( wxString::iterator it = folded.begin(); it != folded.end(); ++it )
    {
        const wxUniChar c = *it;
        if ( c >= 'A' && c <= 'Z' )
            *it = wxUniChar(c.GetValue() + ('a' - 'A'));
    }
    return folded;
}

namespace
{
wchar_t FoldAscii(wchar_t c)
{
    // Must fold exactly as KivFoldAsciiCase does, since the needle goes through that one and the
    // cells through this.
    return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c;
}

// Whether the folded needle occurs in the text folded the same way, without
// making a folded copy of each cell: a search visits every row.
bool ContainsFolded(const wchar_t* hay, size_t t, const wxString& needle)
{
    const size_t n = needle.length();
    // An empty search matches every row.
    if ( n == 0 )
        return true;
    if ( n > t )
        return false;
    const wchar_t* pin = needle.wc_str();
    // The last start is t - n: five characters and a needle of three give starts 0 to 2.
    for ( size_t at = 0; at + n <= t; ++at )
    {
        size_t i = 0;
        while ( i < n && FoldAscii(hay[at + i]) == pin[i] )
            ++i;
        if ( i == n )
            return true;
    }
    return false;
}
}

bool KivRowMatches(const wxString& foldedNeedle, const wxString& directory,
                   const wxString& name)
{
    return KivRowMatches(foldedNeedle, directory.wc_str(), directory.length(), name.wc_str(),
                         name.length());
}

bool KivRowMatches(const wxString& foldedNeedle, const wchar_t* directory, size_t directoryLength,
                   const wchar_t* name, size_t nameLength)
{
    return ContainsFolded(name, nameLength, foldedNeedle)
        || ContainsFolded(directory, directoryLength, foldedNeedle);
}
