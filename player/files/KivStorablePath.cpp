/*
 * Filters out paths that a line-based file would not give back intact, and words the warning about
 * them. The count that KivLeaveOutUnstorable returns is in the form KivReportUnstorable takes.
 */
#include "player/files/KivStorablePath.h"

#include <wx/intl.h>
#include <wx/log.h>

bool KivIsStorablePath(const wxString& path)
{
    // Asked of every file a command adds: no temporary string per path.
    return path.find('\n') == wxString::npos && (path.empty() || path.Last() != '\r');
}

size_t KivLeaveOutUnstorable(wxArrayString& paths)
{
    size_t kept = 0;
    for ( size_t i = 0; i < paths.size(); ++i )
    {
        if ( !KivIsStorablePath(paths[i]) )
            continue;
        // Everything from kept up to i is already rejected, so the swap sends a rejected path
        // back. With good, bad, good, the third moves to slot 1 and slot 2 is cut off.
        if ( kept != i )
            paths[kept].swap(paths[i]);
        ++kept;
    }
    const size_t left = paths.size() - kept;
    if ( left )
        paths.RemoveAt(kept, left);
    return left;
}

void KivReportUnstorable(size_t count)
{
    if ( count == 0 )
        return;
    const unsigned long n = static_cast<unsigned long>(count);
    wxLogWarning(wxPLURAL("%lu file was not added: its path holds a line break, "
                          "which the library file cannot store.",
                          "%lu files were not added: their paths hold a line break, "
                          "which the library file cannot store.", n),
                 n);
}
