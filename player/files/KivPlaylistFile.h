#ifndef KIV_PLAYLIST_FILE_H
#define KIV_PLAYLIST_FILE_H

#include <wx/string.h>

// The first line of every playlist file, written with "\n" after it.
extern const char KivPlaylistHeader[];     // "VEMO Playlist"
extern const char KivPlaylistExtension[];  // "vepl"

// Whether a first line is the header, byte for byte.
bool KivIsPlaylistHeader(const wxString& line);

// The file a save writes for the path chosen in the save dialog. A file name
// without an extension (no "." after its first character, so ".hidden" has
// none) gets ".vepl", as the playlist dialogs list only those; a name with
// any extension is used as typed.
wxString KivPlaylistSavePath(const wxString& chosen);

#endif
