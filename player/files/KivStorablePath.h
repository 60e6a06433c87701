#ifndef KIV_STORABLE_PATH_H
#define KIV_STORABLE_PATH_H

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>

// Whether a path survives a line file (the settings file, playlists): one
// holding a line feed would come back as two lines, and one ending in a
// carriage return would come back without it, as the reader drops a "\r"
// before the "\n".
bool KivIsStorablePath(const wxString& path);

// Removes the paths that cannot be stored, keeping the others in order, and
// returns how many went.
size_t KivLeaveOutUnstorable(wxArrayString& paths);

// Tells the user, in one warning through wxLog, how many files a command
// left out and why; nothing when count is 0.
void KivReportUnstorable(size_t count);

#endif
