// The library list control: a virtual report list over the row store.
#include "player/KivLibraryList.h"
#include "player/rules/KivDisplayText.h"

KivLibraryList::KivLibraryList(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxValidator& validator,
                               const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | wxLC_VIRTUAL, validator, name)
{
    // The control stores nothing itself: an accepted label edit, and a row
    // deleted by the control's own calls, have to reach the store. The events
    // go on to the dialog afterwards as they would from any list.
    Bind(wxEVT_LIST_END_LABEL_EDIT, &KivLibraryList::OnEndLabelEdit, this);
    Bind(wxEVT_LIST_DELETE_ITEM, &KivLibraryList::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &KivLibraryList::OnDeleteAllItems, this);
    Bind(wxEVT_CHAR_HOOK, &KivLibraryList::OnCharHook, this);
    Bind(wxEVT_LEFT_DOWN, &KivLibraryList::OnRowsPress, this);
    Bind(wxEVT_RIGHT_DOWN, &KivLibraryList::OnRowsPress, this);
    Bind(wxEVT_CHAR, &KivLibraryList::OnRowsChar, this);
}

KivLibraryList::~KivLibraryList()
{
    // The base class deletes its items after the store has gone; its events
    // must not reach the store then.
    Unbind(wxEVT_LIST_END_LABEL_EDIT, &KivLibraryList::OnEndLabelEdit, this);
    Unbind(wxEVT_LIST_DELETE_ITEM, &KivLibraryList::OnDeleteItem, this);
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &KivLibraryList::OnDeleteAllItems, this);
    Unbind(wxEVT_CHAR_HOOK, &KivLibraryList::OnCharHook, this);
    Unbind(wxEVT_LEFT_DOWN, &KivLibraryList::OnRowsPress, this);
    Unbind(wxEVT_RIGHT_DOWN, &KivLibraryList::OnRowsPress, this);
    Unbind(wxEVT_CHAR, &KivLibraryList::OnRowsChar, this);
}

wxString KivLibraryList::Cell(long row, int column) const
{
    if ( row < 0 )
        return wxString();
    return m_store.Cell(static_cast<size_t>(row), column);
}

long KivLibraryList::AppendRow(const wxString& directory, const wxString& name, const wxString& path)
{
    const long row = static_cast<long>(m_store.Append(directory, name, path));
    if ( m_batches == 0 )
        SyncCount();
    return row;
}

void KivLibraryList::SetCell(long row, int column, const wxString& text)
{
    if ( row < 0 || static_cast<size_t>(row) >= m_store.Count() )
        return;
    m_store.SetCell(static_cast<size_t>(row), column, text);
    if ( m_batches == 0 && row < GetItemCount() )
        RefreshItem(row);
}

void KivLibraryList::RemoveRows(const std::vector<long>& sortedRows)
{
    if ( sortedRows.empty() )
        return;
    m_store.Remove(sortedRows);
    // The selection belongs to the control and is kept by index, so it goes
    // before the rows left are counted.
    if ( GetItemCount() > 0 )
        SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    SyncCount();
}

void KivLibraryList::SyncCount()
{
    const long before = GetItemCount();
    const long after = static_cast<long>(m_store.Count());
    SetItemCount(after);
    // A control whose every row was selected keeps that as "all rows", and
    // rows it is told of later would come in selected; appended rows never are.
    if ( after > before && GetItemState(before, wxLIST_STATE_SELECTED) )
    {
        for ( long row = before; row < after; ++row )
            SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    Refresh();
}

wxString KivLibraryList::OnGetItemText(long item, long column) const
{
    if ( item < 0 )
        return wxString();
    const KivTextSpan span = m_store.Span(static_cast<size_t>(item), static_cast<int>(column));
    if ( column == KivLibraryStore::COL_QUEUE && span.length == 0 )
        return m_store.Cell(static_cast<size_t>(item), static_cast<int>(column));
    return KivDisplayText(span.data, span.length);
}

void KivLibraryList::OnEndLabelEdit(wxListEvent& event)
{
    // The editor opens with the label as drawn; handed back unchanged, it
    // leaves the label as it is rather than its drawn form (an ellipsis in a
    // long label, U+FFFD for bytes that were not UTF-8).
    const long row = event.GetIndex();
    if ( !event.IsEditCancelled() && event.GetLabel() != OnGetItemText(row, KivLibraryStore::COL_DIRECTORY) )
        SetCell(row, KivLibraryStore::COL_DIRECTORY, event.GetLabel());
    event.Skip();
}

void KivLibraryList::OnCharHook(wxKeyEvent& event)
{
    // The label editor ends on Return but knows nothing of the keypad's
    // Enter, which GTK then takes as activating the editor: it is destroyed
    // inside its own key press and the program crashes. The keypad's Enter
    // ends the edit as Return does.
    if ( event.GetKeyCode() == WXK_NUMPAD_ENTER && GetEditControl() )
    {
        EndEditLabel(false);
        return;
    }
    event.Skip();
}

namespace
{
// Whether a plain press of the key lands the focus on a row, moving it or
// not, so that the list control selects that row alone: it moves Up and Down
// one row where there is one, and Home, End, Page Up and Page Down always
// land somewhere.
bool LandsOnARow(int key, long focused, long count)
{
    switch ( key )
    {
        case WXK_UP:
        case WXK_NUMPAD_UP:
            return focused > 0;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            return focused + 1 < count;
        case WXK_HOME:
        case WXK_END:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_HOME:
        case WXK_NUMPAD_END:
        case WXK_NUMPAD_PAGEUP:
        case WXK_NUMPAD_PAGEDOWN:
            return true;
        default:
            return false;
    }
}
}

// Before the list control selects one row alone (on a plain click, on any
// right click, on a plain move of the focus) it clears the rest of the
// selection; but the control of wxWidgets 3.2.2, while a single row is
// selected, takes it for the focused row and clears the focused row instead
// (later releases clear every row). A row selected while the focus was
// elsewhere, as the player selects the row it plays, then stays selected
// beside the row the user chose, for Delete, Enter and Insert to act on.
// Clearing it first leaves the control nothing to miss.
void KivLibraryList::ClearLoneSelectionAwayFromFocus()
{
    if ( GetSelectedItemCount() != 1 )
        return;
    // Every row at once: finding the selected one would cost a search of
    // the rows above it.
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if ( focused == -1 || !GetItemState(focused, wxLIST_STATE_SELECTED) )
        SetItemState(-1, 0, wxLIST_STATE_SELECTED);
}

void KivLibraryList::OnRowsPress(wxMouseEvent& event)
{
    // The rows' window hands its presses here before it acts on them.
    event.Skip();
    // With Ctrl or Shift the left button adds to the selection; the right
    // button selects its row alone whatever is held.
    if ( event.LeftDown() && (event.CmdDown() || event.ShiftDown()) )
        return;
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    // A press on a selected row keeps the selection until the release, so
    // that it can start a drag or, on the focused row, the label editor.
    if ( row == wxNOT_FOUND || !(flags & wxLIST_HITTEST_ONITEM) || GetItemState(row, wxLIST_STATE_SELECTED) )
        return;
    ClearLoneSelectionAwayFromFocus();
}

void KivLibraryList::OnRowsChar(wxKeyEvent& event)
{
    // The rows' window hands its keys here before it moves the focus.
    event.Skip();
    // Ctrl moves the focus alone and Shift selects from the anchor.
    if ( event.ShiftDown() || event.ControlDown() || GetSelectedItemCount() != 1 )
        return;
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if ( focused != -1 && LandsOnARow(event.GetKeyCode(), focused, GetItemCount()) )
        ClearLoneSelectionAwayFromFocus();
}

void KivLibraryList::OnDeleteItem(wxListEvent& event)
{
    if ( event.GetIndex() >= 0 )
        m_store.RemoveAt(static_cast<size_t>(event.GetIndex()));
    event.Skip();
}

void KivLibraryList::OnDeleteAllItems(wxListEvent& event)
{
    m_store.Clear();
    event.Skip();
}

KivLibraryList::Batch::Batch(KivLibraryList* list) : m_list(list)
{
    ++m_list->m_batches;
}

KivLibraryList::Batch::~Batch()
{
    if ( --m_list->m_batches == 0 )
        m_list->SyncCount();
}
