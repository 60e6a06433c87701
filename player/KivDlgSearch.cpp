// The search bar: show and hide it, and find rows by a piece of their
// Directory or Name cell.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/rules/KivSearchRules.h"

void KivDlg::OnFindButton(wxCommandEvent& WXUNUSED(event))
{
    if ( SearchPanel->IsShown() )
    {
        SearchPanel->Show(false);
        InstallTransportAccelerators();
    }
    else
    {
        SearchPanel->Show(true);
        // Plain letters belong to the search box while it is shown.
        SetAcceleratorTable(wxNullAcceleratorTable);
        FindTextEdit->SetFocus();
    }
    MainGridSizer->Layout();
}

bool KivDlg::SelectMatch(long row, const wxString& needle)
{
    const KivLibraryStore& rows = LibraryList->Store();
    const KivTextSpan directory = rows.Span(static_cast<size_t>(row), COL_DIRECTORY);
    const KivTextSpan name = rows.Span(static_cast<size_t>(row), COL_NAME);
    if ( !KivRowMatches(needle, directory.data, directory.length, name.data, name.length) )
        return false;
    DeselectAll();
    LibraryList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    LibraryList->EnsureVisible(row);
    return true;
}

void KivDlg::OnFindEnter(wxCommandEvent& WXUNUSED(event))
{
    const wxString needle = KivFoldAsciiCase(FindTextEdit->GetValue());
    for ( long row = 0; row < LibraryList->GetItemCount(); ++row )
    {
        if ( SelectMatch(row, needle) )
            return;
    }
}

void KivDlg::OnFindNext(wxCommandEvent& WXUNUSED(event))
{
    const wxString needle = KivFoldAsciiCase(FindTextEdit->GetValue());
    const long start = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    for ( long row = start + 1; row < LibraryList->GetItemCount(); ++row )
    {
        if ( SelectMatch(row, needle) )
            return;
    }
}

void KivDlg::OnFindPrev(wxCommandEvent& WXUNUSED(event))
{
    // With nothing selected, Prev mirrors Next: it searches upward from the
    // last row.
    const wxString needle = KivFoldAsciiCase(FindTextEdit->GetValue());
    long start = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if ( start == -1 )
        start = LibraryList->GetItemCount();
    for ( long row = start - 1; row >= 0; --row )
    {
        if ( SelectMatch(row, needle) )
            return;
    }
}
