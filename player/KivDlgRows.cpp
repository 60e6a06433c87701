// Library rows: their cells, the duplicate test, Add Files and Add Folder.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/files/KivFolderWalk.h"
#include "player/files/KivStorablePath.h"
#include "player/rules/KivFileDialogRules.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

bool KivDlg::IsRow(long row) const
{
    return row >= 0 && row < LibraryList->GetItemCount();
}

bool KivDlg::ReadCell(long row, int column, wxString& text) const
{
    // A row the list does not have cannot be read; the text the list draws
    // is bounded, so the cell comes whole from the rows it holds.
    if ( !IsRow(row) )
        return false;
    text = LibraryList->Cell(row, column);
    return true;
}

// The duplicate test asks: does a row carry this Directory label (letter case
// ignored) together with exactly this path? Asking the list row by row costs
// a pass over the list per candidate, so a command indexes the rows once and
// keeps the index in step with the rows it appends.
KivLibraryIndex KivDlg::IndexRows() const
{
    KivLibraryIndex index;
    const KivLibraryStore& rows = LibraryList->Store();
    index.Reserve(rows.Count() * 2);
    for ( size_t row = 0; row < rows.Count(); ++row )
    {
        const KivTextSpan directory = rows.Span(row, COL_DIRECTORY);
        const KivTextSpan path = rows.Span(row, COL_PATH);
        index.Add(directory.data, directory.length, path.data, path.length);
    }
    return index;
}

bool KivDlg::AppendUnlisted(KivLibraryIndex& index, const wxString& directory,
                            const wxString& name, const wxString& path)
{
    if ( !index.Insert(directory, path) )
        return false;
    AppendRow(directory, name, path);
    return true;
}

long KivDlg::AppendRow(const wxString& directory, const wxString& name, const wxString& path)
{
    return LibraryList->AppendRow(directory, name, path);
}

void KivDlg::OnAddFiles(wxCommandEvent& WXUNUSED(event))
{
    wxFileDialog dialog(this, "Select the mp3 files to add to library", wxEmptyString,
                        wxEmptyString, KivFileDialogWildcard("mp3 files(*mp3)", "*.mp3"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if ( dialog.ShowModal() != wxID_OK )
        return;

    DebugLog("Get Files list");
    wxArrayString paths;
    dialog.GetPaths(paths);
    const size_t unstorable = KivLeaveOutUnstorable(paths);
    KivLibraryIndex index = IndexRows();
    KivLibraryList::Batch batch(LibraryList);
    for ( const wxString& path : paths )
    {
        DebugLog(path);
        AppendUnlisted(index, KivCutDirectory(path), KivCutName(path), path);
    }
    KivReportUnstorable(unstorable);
}

void KivDlg::OnAddFolder(wxCommandEvent& WXUNUSED(event))
{
    wxString start;
#ifdef __WXMSW__
    wxFileName folder;
    folder.AssignHomeDir();
    folder.AppendDir("My Documents");
    folder.AppendDir("My Music");
    start = folder.GetFullPath(wxPATH_NATIVE);
#else
    start = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Music);
    if ( start.empty() || !wxDir::Exists(start) )
        start = wxGetHomeDir();
#endif

    wxDirDialog dialog(this, "Select Directory", start, wxDD_DIR_MUST_EXIST,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if ( dialog.ShowModal() == wxID_OK )
        AddFolder(dialog.GetPath());
}

void KivDlg::AddFolder(wxString folder)
{
    if ( wxDir::Exists(folder) )
    {
        // Our own walk: wxDir's follows links into loops, matches the
        // extension's letter case and keeps the file system's order.
        wxArrayString files = KivFindMp3Files(folder);
        const size_t unstorable = KivLeaveOutUnstorable(files);
        KivLibraryIndex index = IndexRows();
        KivLibraryList::Batch batch(LibraryList);
        for ( const wxString& file : files )
        {
            const KivRowCells cells = KivFileNameCells(file);
            AppendUnlisted(index, cells.directory, cells.name, cells.path);
        }
        KivReportUnstorable(unstorable);
    }
    LibraryList->Refresh(true, NULL);
}
