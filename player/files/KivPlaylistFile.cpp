#include "player/files/KivPlaylistFile.h"

const char KivPlaylistHeader[] = "VEMO Playlist";
const char KivPlaylistExtension[] = "vepl";

bool KivIsPlaylistHeader(const wxString& line)
{
    return line == KivPlaylistHeader;
}
