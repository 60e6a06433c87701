// Library rows: their cells, the duplicate test, Add Files and Add Folder.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "player/rules/KivFileDialogRules.h"

bool KivDlg::IsRow(long row) const
{
    return row >= 0 && row < LibraryList->GetItemCount();
}

bool KivDlg::ReadCell(long row, int column, wxString& text) const
{
    // The list control asserts on a row it does not have; such a read simply fails.
    if ( !IsRow(row) )
        return false;
    wxListItem item;
    item.SetId(row);
    item.SetColumn(column);
    item.SetMask(wxLIST_MASK_TEXT);
    if ( !LibraryList->GetItem(item) )
        return false;
    text = item.GetText();
    return true;
}

// The duplicate test asks: does a row carry this Directory label (letter case
// ignored) together with exactly this path? Asking the list row by row costs
// a pass over the list per candidate, so a command indexes the rows once and
// keeps the index in step with the rows it appends.
KivLibraryIndex KivDlg::IndexRows() const
{
    KivLibraryIndex index;
    const long count = LibraryList->GetItemCount();
    index.Reserve(static_cast<size_t>(count) * 2);
    wxString path;
    for ( long row = 0; row < count; ++row )
    {
        if ( ReadCell(row, COL_PATH, path) )
            index.Add(LibraryList->GetItemText(row, COL_DIRECTORY), path);
    }
    return index;
}

bool KivDlg::AppendUnlisted(KivLibraryIndex& index, const wxString& directory,
                            const wxString& name, const wxString& path)
{
    if ( index.Contains(directory, path) )
        return false;
    AppendRow(directory, name, path);
    index.Add(directory, path);
    return true;
}

long KivDlg::AppendRow(const wxString& directory, const wxString& name, const wxString& path)
{
    const long row = LibraryList->InsertItem(LibraryList->GetItemCount(), directory);
    LibraryList->SetItem(row, COL_NAME, name, -1);
    LibraryList->SetItem(row, COL_PATH, path, -1);
    return row;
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
    KivLibraryIndex index = IndexRows();
    for ( const wxString& path : paths )
    {
        DebugLog(path);
        AppendUnlisted(index, KivCutDirectory(path), KivCutName(path), path);
    }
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
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.mp3", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        KivLibraryIndex index = IndexRows();
        for ( const wxString& file : files )
        {
            const KivRowCells cells = KivFileNameCells(file);
            AppendUnlisted(index, cells.directory, cells.name, cells.path);
        }
    }
    LibraryList->Refresh(true, NULL);
}
