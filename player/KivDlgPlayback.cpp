// Which row plays next, and starting it.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/rules/KivDisplayText.h"
#include "player/rules/KivPlayRules.h"

void KivDlg::PlayIndex(int row)
{
    CurrentRow = row;
    wxString path;
    if ( !ReadCell(CurrentRow, COL_PATH, path) )
    {
        DebugLog("Cannot get item");
    }
    else
    {
        const wxString directory = LibraryList->Cell(CurrentRow, COL_DIRECTORY);
        if ( !MediaCtrl->Load(path) )
        {
            // A refused file hands over to the next row. Nested hand-overs
            // only report back, so a run of refusals is a loop here rather
            // than a recursion. The run ends when every row of the list has
            // been refused in it; rows refused twice (a queue holding one row
            // again, the sequence wrapping) do not bring the end nearer.
            if ( HandingOver )
            {
                RefusedRows.Add(CurrentRow);
                HandOverPending = true;
                return;
            }
            HandingOver = true;
            RefusedRows.Start(LibraryList->GetItemCount());
            RefusedRows.Add(CurrentRow);
            do
            {
                HandOverPending = false;
                if ( RefusedRows.All() )
                {
                    HandingOver = false;
                    RefusedRows.Start(0);
                    StopAfterRefusals();
                    return;
                }
                PlayNext();
            } while ( HandOverPending );
            HandingOver = false;
            RefusedRows.Start(0);
            return;
        }

        PlayHistory.push_front(path);
        wxString name;
        if ( ReadCell(CurrentRow, COL_NAME, name) )
            SetTitle(wxString::Format("VEMO - %s - %s", KivDisplayText(directory),
                                      KivDisplayText(name)));
        LibraryList->EnsureVisible(CurrentRow);
        LibraryList->SetItemState(CurrentRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    Playing = true;
    SetPauseFaces();
}

void KivDlg::StopAfterRefusals()
{
    // Nothing in the list can be played: show that nothing plays.
    Playing = false;
    SetPlayFaces();
}

void KivDlg::PlayNext()
{
    const int count = LibraryList->GetItemCount();
    if ( count == 0 )
        return;
    if ( !PlayQueue.empty() )
    {
        PlayQueued();
        return;
    }
    if ( RandomCheckbox->IsChecked() )
    {
        // After a refusal, a random choice falls only on rows not yet refused.
        CurrentRow = HandingOver ? RefusedRows.RandomOther(RandomEngine)
                                 : KivRandomRow(RandomEngine, count);
    }
    else
        CurrentRow = KivFollowingRow(CurrentRow, count);
    PlayIndex(CurrentRow);
}

void KivDlg::PlayPrevious()
{
    if ( !PlayQueue.empty() )
    {
        PlayQueued();
        return;
    }
    if ( RandomCheckbox->IsChecked() )
    {
        PlayNext();
        return;
    }
    const int count = LibraryList->GetItemCount();
    if ( count == 0 )
        return;
    CurrentRow = KivPrecedingRow(CurrentRow, count);
    PlayIndex(CurrentRow);
}

void KivDlg::PlayQueued()
{
    if ( PlayQueue.empty() )
        return;
    const wxString path = PlayQueue.front();
    PlayQueue.pop_front();

    int row = 0;
    wxString cell;
    while ( row < LibraryList->GetItemCount() )
    {
        if ( ReadCell(row, COL_PATH, cell) && cell == path )
            break;
        ++row;
    }
    CurrentRow = row;

    const int count = LibraryList->GetItemCount();
    for ( int i = 0; i < count; ++i )
    {
        if ( ReadCell(i, COL_QUEUE, cell) && !cell.empty() )
            LibraryList->SetCell(i, COL_QUEUE, KivCountDownQueueCell(cell));
    }

    PlayIndex(CurrentRow);
}

void KivDlg::OnItemActivated(wxListEvent& event)
{
    PlayIndex(event.GetIndex());
}
