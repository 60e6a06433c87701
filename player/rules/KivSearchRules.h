#ifndef KIV_SEARCH_RULES_H
#define KIV_SEARCH_RULES_H

#include <wx/string.h>

// Lower-cases A to Z only and leaves every other character as it is, so an
// accented capital finds only itself.
wxString KivFoldAsciiCase(const wxString& text);

// Whether the folded search text occurs in the Directory or in the Name cell,
// each cell on its own.
bool KivRowMatches(const wxString& foldedNeedle, const wxString& directory,
                   const wxString& name);

// The same over cells held elsewhere, without copying them.
bool KivRowMatches(const wxString& foldedNeedle, const wchar_t* directory, size_t directoryLength,
                   const wchar_t* name, size_t nameLength);

#endif
