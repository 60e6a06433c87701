/*
 * Cuts Directory and Name from a path, by text search or through wxFileName.
 * KivLibraryStore::CutSpans finds the text-search cuts as offsets, so the two must change
 * together.
 */
#include "player/rules/KivPathRules.h"

#include <wx/filename.h>

namespace
{
wxUniChar Separator()
{
    return wxFileName::GetPathSeparator(wxPATH_NATIVE);
}
}

wxString KivCutDirectory(const wxString& path)
{
    // Without a separator BeforeLast gives nothing but AfterLast the whole text, so "Rock/b.mp3"
    // yields "Rock" where '/' separates.
    return path.BeforeLast(Separator()).AfterLast(Separator());
}

wxString KivCutName(const wxString& path)
{
    return path.AfterLast(Separator()).BeforeLast('.');
}

KivRowCells KivFileNameCells(const wxString& file)
{
    const wxFileName fn(file, wxPATH_NATIVE);
    KivRowCells cells;
    cells.directory = fn.GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE).AfterLast(Separator());
    cells.name = fn.GetName();
    cells.path = fn.GetFullPath(wxPATH_NATIVE);
    return cells;
}
