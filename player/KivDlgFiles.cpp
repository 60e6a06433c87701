// The settings file (read at start, written at close) and playlist files.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/files/KivLineReader.h"
#include "player/files/KivPlaylistFile.h"
#include "player/files/KivSettingsFile.h"
#include "player/rules/KivFileDialogRules.h"
#include "player/rules/KivPathRules.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

wxString KivDlg::PathCellAt(size_t row) const
{
    wxString path;
    ReadCell(static_cast<long>(row), COL_PATH, path);
    return path;
}

namespace
{
// Whether the settings file went unread, said once: the reader has already
// reported a file it refused.
bool SettingsNotRead(const wxString& file, const KivLineReader& reader)
{
    return reader.Refused() || KivReportUnreadableSettings(file, reader.Error());
}
}

void KivDlg::ReadSettings()
{
    KivSettingsLocation where;
    if ( !KivLocateSettings(where) )
        return;
    DebugLog(where.folder);
    // Only a missing file (or a link to nothing) is passed over in silence:
    // a FIFO, a device or a folder in its place goes to the reader, which
    // refuses it, says so, and leaves it to be kept aside at close. Links
    // are followed: wxFILE_EXISTS_ANY would count a dangling one.
    if ( !wxFileName::Exists(where.file, wxFILE_EXISTS_REGULAR | wxFILE_EXISTS_DIR | wxFILE_EXISTS_DEVICE
                                             | wxFILE_EXISTS_FIFO | wxFILE_EXISTS_SOCKET) )
        return;

    KivLineReader reader(where.file);
    wxString line;
    if ( !reader.Next(line) )
    {
        SettingsUnreadable = SettingsNotRead(where.file, reader);
        return;
    }
    bool random = false;
    if ( KivParseRandomLine(line, random) )
        RandomCheckbox->SetValue(random);
    // Rows from the settings file are taken as they stand: no duplicate test.
    KivLibraryList::Batch batch(LibraryList);
    while ( reader.Next(line) )
    {
        if ( !line.empty() )
            AppendRow(KivCutDirectory(line), KivCutName(line), line);
    }
    SettingsUnreadable = SettingsNotRead(where.file, reader);
}

void KivDlg::OnClose(wxCloseEvent& WXUNUSED(event))
{
    KivSettingsLocation where;
    // A settings file that could not be read at start is kept aside first
    // or, failing that, not written over.
    if ( KivLocateSettings(where) && (!SettingsUnreadable || KivSetAsideSettings(where)) )
    {
        DebugLog(where.folder);
        if ( !wxFileName(where.file).DirExists() )
        {
            DebugLog(where.file);
            DebugLog(KivEnsureSettingsFolder(where) ? "Dir Created" : "Dir Created Failed");
        }
        else
        {
            DebugLog("Dir Found");
        }
        DebugLog(where.file);
        // A failed write is reported by the file layer and leaves the old
        // file whole; the window closes all the same.
        KivWriteLineFile(where.file, KivFormatRandomLine(RandomCheckbox->IsChecked()),
                         static_cast<size_t>(LibraryList->GetItemCount()),
                         [this](size_t row) { return PathCellAt(row); });
    }
    Destroy();
}

void KivDlg::OnSavePlaylist(wxCommandEvent& WXUNUSED(event))
{
    wxFileDialog dialog(this, "Save Playlist as ...", wxEmptyString, wxEmptyString,
                        KivFileDialogWildcard("VEMO Playlist(*.vepl)", "*.vepl"),
                        wxFD_SAVE | wxFD_CHANGE_DIR,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if ( dialog.ShowModal() != wxID_OK )
        return;
    // GTK's dialog appends no extension, so its own question about replacing
    // a file would concern the name as typed, which need not be the file
    // written. The one question is asked here, about the file that is.
    const wxString file = KivPlaylistSavePath(dialog.GetPath());
    if ( wxFileName::Exists(file, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW) && !AskToReplace(file) )
        return;
    SavePlaylist(file);
}

bool KivDlg::AskToReplace(const wxString& file)
{
    // The question and the buttons GTK's own save dialog puts.
    const wxFileName name(file);
    const wxArrayString& folders = name.GetDirs();
    const wxString folder = folders.empty() ? name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR)
                                            : folders.Last();
    wxMessageDialog question(this,
                             wxString::Format(L"A file named \u201C%s\u201D already exists.  "
                                              L"Do you want to replace it?", name.GetFullName()),
                             "Save Playlist as ...", wxYES_NO | wxICON_QUESTION);
    question.SetExtendedMessage(wxString::Format(L"The file already exists in \u201C%s\u201D.  "
                                                 L"Replacing it will overwrite its contents.",
                                                 folder));
    question.SetYesNoLabels("&Replace", "&Cancel");
    return question.ShowModal() == wxID_YES;
}

void KivDlg::SavePlaylist(const wxString& file)
{
    // As for the settings: a failed save leaves an older playlist whole.
    KivWriteLineFile(file, KivPlaylistHeader, static_cast<size_t>(LibraryList->GetItemCount()),
                     [this](size_t row) { return PathCellAt(row); });
}

void KivDlg::OnSavePlaylistUpdateUI(wxUpdateUIEvent& WXUNUSED(event))
{
}

void KivDlg::OnLoadPlaylist(wxCommandEvent& WXUNUSED(event))
{
    wxFileDialog dialog(this, "Select the Playlist to load", wxEmptyString, wxEmptyString,
                        KivFileDialogWildcard("VEMO Playlist(*.vepl)", "*.vepl"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    if ( dialog.ShowModal() != wxID_OK )
        return;
    LoadPlaylist(dialog.GetPath());
}

void KivDlg::LoadPlaylist(const wxString& file)
{
    DebugLog(file);
    KivLineReader reader(file);
    wxString line;
    if ( !reader.Next(line) )
        return;
    DebugLog(line);
    if ( !KivIsPlaylistHeader(line) )
        return;
    KivLibraryIndex index = IndexRows();
    KivLibraryList::Batch batch(LibraryList);
    while ( reader.Next(line) )
    {
        if ( line.empty() )
            continue;
        DebugLog(line);
        AppendUnlisted(index, KivCutDirectory(line), KivCutName(line), line);
    }
}
