/*
 * Recognises a playlist's first line and settles the file name for a save, without touching the
 * disk.
 */
#include "player/files/KivPlaylistFile.h"

#include <wx/filename.h>

const char KivPlaylistHeader[] = "VEMO Playlist";
const char KivPlaylistExtension[] = "vepl";

bool KivIsPlaylistHeader(const wxString& line)
{
    return line == KivPlaylistHeader;
}

wxString KivPlaylistSavePath(const wxString& chosen)
{
    const size_t separator = chosen.find_last_of(wxFileName::GetPathSeparators(wxPATH_NATIVE));
    const size_t nameStart = separator == wxString::npos ? 0 : separator + 1;
    // For "a.b/list" the search starts at the "i", so the folder's dot does not count.
    if ( nameStart + 1 < chosen.length() && chosen.find('.', nameStart + 1) != wxString::npos )
        return chosen;
    return chosen + "." + KivPlaylistExtension;
}
