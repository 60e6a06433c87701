// The accelerator keys, the system-wide hot keys and the list's own keys.
#include "player/KivDlg.h"
#include "player/KivIds.h"

#include <wx/utils.h>

#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace
{
// Whether the key being handled came with none of Shift, Ctrl and Alt. The
// key press carries that state: the live keyboard may have let go of the
// modifier by the time the list reports the key.
bool PressedWithoutModifiers()
{
#ifdef __WXGTK__
    GdkModifierType state;
    if ( gtk_get_current_event_state(&state) )
        return !(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK));
#endif
    return !wxGetKeyState(WXK_SHIFT) && !wxGetKeyState(WXK_CONTROL) && !wxGetKeyState(WXK_ALT);
}
}

void KivDlg::InstallTransportAccelerators()
{
    wxAcceleratorEntry entries[4];
    entries[0].Set(wxACCEL_NORMAL, 'Z', ID_PREVIOUSBUTTON);
    entries[1].Set(wxACCEL_NORMAL, 'X', ID_PLAYBUTTON);
    entries[2].Set(wxACCEL_NORMAL, 'C', ID_STOPBUTTON);
    entries[3].Set(wxACCEL_NORMAL, 'V', ID_NEXTBUTTON);
    wxAcceleratorTable table(4, entries);
    if ( table.IsOk() )
        SetAcceleratorTable(table);
}

void KivDlg::RegisterHotKeys()
{
    // Refusals (another program holds a combination) are passed over.
    KivRegisterHotKey(this, ID_HOTKEY_PLAYPAUSE, wxMOD_ALT | wxMOD_CONTROL, 'X');
    KivRegisterHotKey(this, ID_HOTKEY_STOP, wxMOD_ALT | wxMOD_CONTROL, 'C');
    KivRegisterHotKey(this, ID_HOTKEY_NEXT, wxMOD_ALT | wxMOD_CONTROL, 'V');
    KivRegisterHotKey(this, ID_HOTKEY_PREVIOUS, wxMOD_ALT | wxMOD_CONTROL, 'Z');
}

void KivDlg::OnHotKeyPlayPause(wxKeyEvent& WXUNUSED(event))
{
    DeselectAll();
    wxCommandEvent command;
    OnPlayPause(command);
}

void KivDlg::OnHotKeyStop(wxKeyEvent& WXUNUSED(event))
{
    wxCommandEvent command;
    OnStop(command);
}

void KivDlg::OnHotKeyNext(wxKeyEvent& WXUNUSED(event))
{
    DeselectAll();
    wxCommandEvent command;
    OnNext(command);
}

void KivDlg::OnHotKeyPrevious(wxKeyEvent& WXUNUSED(event))
{
    DeselectAll();
    wxCommandEvent command;
    OnPrevious(command);
}

void KivDlg::OnListKeyDown(wxListEvent& event)
{
    const int key = event.GetKeyCode();
    // Enter and Space with a row selected, pressed alone, play the first
    // selected row rather than the focused one, and Space does not toggle
    // the selection. Enter does nothing else: the list on its own would
    // start the focused row.
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    if ( enter || key == WXK_SPACE )
    {
        const long first = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if ( first != -1 && PressedWithoutModifiers() )
        {
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, LibraryList->GetId());
            activated.SetEventObject(LibraryList);
            activated.m_itemIndex = first;
            activated.m_item.SetId(first);
            LibraryList->GetEventHandler()->ProcessEvent(activated);
            return;
        }
        if ( enter )
            return;
    }

    if ( key == 'A' )
    {
        if ( wxGetKeyState(WXK_CONTROL) )
            SelectAllRows();
    }
    else if ( key == WXK_DELETE || key == WXK_NUMPAD_DELETE )
    {
        DeleteSelectedRows();
    }
    else if ( key == WXK_INSERT || key == WXK_NUMPAD_INSERT )
    {
        QueueFirstSelected();
    }

    // The generic list control runs its own keys (arrows, Home, End...) only
    // when this event goes on.
    event.Skip();
}

void KivDlg::SelectAllRows()
{
    // Every row at once: the same selection as one row at a time, without a
    // state change and repaint per row in a large library.
    if ( LibraryList->GetItemCount() > 0 )
        LibraryList->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void KivDlg::DeleteSelectedRows()
{
    // Every row selected: one call leaves the same empty, unselected list.
    const long count = LibraryList->GetItemCount();
    if ( count > 0 && LibraryList->GetSelectedItemCount() == count )
    {
        LibraryList->DeleteAllItems();
        return;
    }

    std::vector<long> selected;
    for ( long row = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
          row != -1; row = LibraryList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
        selected.push_back(row);
    if ( selected.empty() )
        return;

    // Deleting the topmost selected row again and again moves the focused
    // row as the list control does: back by one for each row deleted above
    // it, and onto the next row when it is deleted itself (back one when it
    // was the last).
    const long focused = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    long focus = focused;
    long left = count;
    for ( size_t done = 0; done < selected.size(); ++done )
    {
        const long row = selected[done] - static_cast<long>(done);
        if ( focus != -1 && focus >= row && (focus != row || focus == left - 1) )
            --focus;
        --left;
    }

    // The rows go in one pass; every row left is unselected, as it was, and
    // the focus lands where the deletions one by one would have moved it.
    if ( focused != -1 )
        LibraryList->SetItemState(focused, 0, wxLIST_STATE_FOCUSED);
    LibraryList->RemoveRows(selected);
    if ( focus != -1 )
    {
        LibraryList->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        LibraryList->EnsureVisible(focus);
    }
}

void KivDlg::QueueFirstSelected()
{
    const long row = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if ( row == -1 )
        return;
    wxString path;
    ReadCell(row, COL_PATH, path);
    DebugLog(path);
    PlayQueue.push_back(path);
    LibraryList->SetCell(row, COL_QUEUE, wxString::Format("%d", static_cast<int>(PlayQueue.size())));
}
