// Clearing the selection of the library list.
#include "player/KivDlg.h"

void KivDlg::DeselectRow(long row)
{
    // -1 addresses every row; a row the list does not have changes nothing
    // (the list control would assert on it).
    if ( row != -1 && !IsRow(row) )
        return;
    LibraryList->SetItemState(row, ~wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void KivDlg::DeselectAll()
{
    long row = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    while ( row != -1 )
    {
        DeselectRow(row);
        row = LibraryList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
}
