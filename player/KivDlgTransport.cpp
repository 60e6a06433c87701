// Play/pause, stop, next and previous, from the buttons, the play menu and
// the accelerator keys.
#include "player/KivDlg.h"
#include "player/KivIds.h"

void KivDlg::OnPlayPause(wxCommandEvent& WXUNUSED(event))
{
    if ( Playing )
    {
        MediaCtrl->Pause();
        Playing = false;
        SetPlayFaces();
        return;
    }
    if ( MediaCtrl->GetState() == wxMEDIASTATE_PAUSED )
    {
        MediaCtrl->Play();
    }
    else
    {
        PlayNext();
        // With rows listed, a start that leaves the flag clear means every
        // row was refused; the player then shows that nothing plays.
        if ( !Playing && LibraryList->GetItemCount() > 0 )
            return;
    }
    Playing = true;
    SetPauseFaces();
}

void KivDlg::OnStop(wxCommandEvent& WXUNUSED(event))
{
    MediaCtrl->Stop();
    DeselectRow(CurrentRow);
    SetPlayFaces();
}

void KivDlg::OnNext(wxCommandEvent& WXUNUSED(event))
{
    MediaCtrl->Stop();
    DeselectRow(CurrentRow);
    PlayNext();
}

void KivDlg::OnPrevious(wxCommandEvent& WXUNUSED(event))
{
    // Walk back through the history: while a file plays, its own entry is
    // the front one and is passed over.
    if ( !PlayHistory.empty() )
    {
        if ( Playing )
            PlayHistory.pop_front();
        if ( !PlayHistory.empty() )
        {
            const wxString path = PlayHistory.front();
            PlayHistory.pop_front();
            wxString cell;
            for ( long row = LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL); row != -1;
                  row = LibraryList->GetNextItem(row, wxLIST_NEXT_ALL) )
            {
                if ( ReadCell(row, COL_PATH, cell) && cell == path )
                {
                    MediaCtrl->Stop();
                    DeselectRow(CurrentRow);
                    PlayIndex(row);
                    return;
                }
            }
        }
    }

    PlayHistory.clear();
    DeselectAll();
    PlayPrevious();
}
