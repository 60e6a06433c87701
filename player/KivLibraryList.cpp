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
}

KivLibraryList::~KivLibraryList()
{
    // The base class deletes its items after the store has gone; its events
    // must not reach the store then.
    Unbind(wxEVT_LIST_END_LABEL_EDIT, &KivLibraryList::OnEndLabelEdit, this);
    Unbind(wxEVT_LIST_DELETE_ITEM, &KivLibraryList::OnDeleteItem, this);
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &KivLibraryList::OnDeleteAllItems, this);
    Unbind(wxEVT_CHAR_HOOK, &KivLibraryList::OnCharHook, this);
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
