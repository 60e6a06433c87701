#include "player/rules/KivFileDialogRules.h"

namespace
{
bool IsAsciiLetter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

wxUniChar OtherCase(wxUniChar c)
{
    return c >= 'a' && c <= 'z' ? wxUniChar(c - 'a' + 'A') : wxUniChar(c - 'A' + 'a');
}
}

wxString KivAnyCaseGlob(const wxString& glob)
{
    const size_t n = glob.length();
    wxString out;
    out.reserve(n * 4);
    size_t i = 0;
    while ( i < n )
    {
        const wxUniChar c = glob[i];
        if ( c == '\\' && i + 1 < n )
        {
            // An escaped character is meant as it stands.
            out += glob.Mid(i, 2);
            i += 2;
        }
        else if ( c == '[' )
        {
            // A class is copied whole: "[", an optional "!" or "^", a "]"
            // that comes first is a member, then up to the closing "]".
            size_t end = i + 1;
            if ( end < n && (glob[end] == '!' || glob[end] == '^') )
                ++end;
            if ( end < n && glob[end] == ']' )
                ++end;
            while ( end < n && glob[end] != ']' )
                ++end;
            if ( end < n )
            {
                out += glob.Mid(i, end - i + 1);
                i = end + 1;
            }
            else
            {
                // Never closed: a plain "[", which a class of its own keeps plain.
                out += "[[]";
                ++i;
            }
        }
        else if ( IsAsciiLetter(c) )
        {
            const wxUniChar other = OtherCase(c);
            out += '[';
            out += c >= 'a' ? c : other;
            out += c >= 'a' ? other : c;
            out += ']';
            ++i;
        }
        else
        {
            out += c;
            ++i;
        }
    }
    return out;
}

wxString KivFileDialogWildcard(const wxString& description, const wxString& pattern)
{
#ifdef __WINDOWS__
    return description + "|" + pattern;
#else
    return description + "|" + KivAnyCaseGlob(pattern);
#endif
}
