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
    return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c;
}

// Whether the folded needle occurs in the text folded the same way, without
// making a folded copy of each cell: a search visits every row.
bool ContainsFolded(const wxString& text, const wxString& needle)
{
    const size_t n = needle.length();
    const size_t t = text.length();
    if ( n == 0 )
        return true;
    if ( n > t )
        return false;
    const wchar_t* hay = text.wc_str();
    const wchar_t* pin = needle.wc_str();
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
    return ContainsFolded(name, foldedNeedle) || ContainsFolded(directory, foldedNeedle);
}
