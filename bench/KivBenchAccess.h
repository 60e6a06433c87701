#ifndef KIV_BENCH_ACCESS_H
#define KIV_BENCH_ACCESS_H

// The dialog's friend, as the benchmark needs it: the list and the handlers
// the timed commands run. Only the benchmark defines this class; the tests
// have their own, and the two never meet in one program.
#include "player/KivDlg.h"
#include "player/KivIds.h"

class KivDlgTestAccess
{
public:
    explicit KivDlgTestAccess(KivDlg* dialog) : d(dialog) {}

    KivLibraryList* List() const { return d->LibraryList; }
    wxTextCtrl* FindText() const { return d->FindTextEdit; }

    void AddFolder(const wxString& folder) const { d->AddFolder(folder); }
    void LoadPlaylist(const wxString& file) const { d->LoadPlaylist(file); }

    // What Ctrl+A runs; the key itself needs the real Ctrl key held.
    void SelectAll() const { d->SelectAllRows(); }
    void DeselectAll() const { d->DeselectAll(); }

    // A key as the list control reports it to its parent.
    void ListKey(int code) const
    {
        wxListEvent event(wxEVT_LIST_KEY_DOWN, d->LibraryList->GetId());
        event.SetEventObject(d->LibraryList);
        event.SetKeyCode(code);
        d->LibraryList->GetEventHandler()->ProcessEvent(event);
    }

    void FindEnter() const { Command(wxEVT_TEXT_ENTER, ID_FINDTEXTEDIT, d->FindTextEdit); }
    void FindNext() const { Command(wxEVT_BUTTON, ID_FINDNEXTBUTTON, d->FindNextButton); }
    void FindPrev() const { Command(wxEVT_BUTTON, ID_FINDPREVBUTTON, d->FindPrevButton); }

private:
    void Command(wxEventType type, int id, wxWindow* from) const
    {
        wxCommandEvent event(type, id);
        event.SetEventObject(from);
        from->GetEventHandler()->ProcessEvent(event);
    }

    KivDlg* d;
};

#endif
