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
    // Every selected row deselected, the others untouched: the same as one
    // row at a time, top to bottom. The list asks its selection row by row
    // at a price that grows with the selection, so a walk over a large
    // selection would take a time that grows with its square.
    if ( LibraryList->GetSelectedItemCount() > 0 )
        DeselectRow(-1);
}
