#ifndef KIV_PATH_RULES_H
#define KIV_PATH_RULES_H

#include <wx/string.h>

// How a library row's Directory and Name cells follow from a full path.
// Both use the platform's own separator.

// The cutting rule (Add Files, playlists, the settings file): plain text cuts
// at the last separator and at the last dot.
wxString KivCutDirectory(const wxString& path);
wxString KivCutName(const wxString& path);

// The file-name rule (Add Folder), through wxFileName; it differs from the
// cutting rule at the edges (a file in the root, names without or with only a
// leading dot).
struct KivRowCells
{
    wxString directory;
    wxString name;
    wxString path;
};
KivRowCells KivFileNameCells(const wxString& file);

#endif
