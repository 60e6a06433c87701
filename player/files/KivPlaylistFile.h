#ifndef KIV_PLAYLIST_FILE_H
#define KIV_PLAYLIST_FILE_H

#include <wx/string.h>

// The first line of every playlist file, written with "\n" after it.
extern const char KivPlaylistHeader[];     // "VEMO Playlist"
extern const char KivPlaylistExtension[];  // "vepl"

// Whether a first line is the header, byte for byte.
bool KivIsPlaylistHeader(const wxString& line);

#endif
