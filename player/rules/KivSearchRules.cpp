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

bool KivRowMatches(const wxString& foldedNeedle, const wxString& directory,
                   const wxString& name)
{
    return KivFoldAsciiCase(name).Find(foldedNeedle) != wxNOT_FOUND
        || KivFoldAsciiCase(directory).Find(foldedNeedle) != wxNOT_FOUND;
}
