// What the media control reports, the one-second timer and the two sliders.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/rules/KivSliderRules.h"

#include <climits>

namespace
{
// Times are 64-bit milliseconds; the slider counts whole seconds, which fit
// an int for any media shorter than 68 years.
int WholeSeconds(wxFileOffset ms)
{
    const wxFileOffset seconds = ms / 1000;
    if ( seconds > INT_MAX )
        return INT_MAX;
    return seconds < 0 ? 0 : static_cast<int>(seconds);
}
}

void KivDlg::OnMediaLoaded(wxMediaEvent& WXUNUSED(event))
{
    MediaCtrl->Play();
    PositionSlider->SetMin(0);
    PositionSlider->SetMax(WholeSeconds(MediaCtrl->Length()));
    PositionSlider->SetValue(0);
    PlayTimer->Start(1000, false);
}

void KivDlg::OnMediaFinished(wxMediaEvent& WXUNUSED(event))
{
    DeselectRow(CurrentRow);
    PlayNext();
}

void KivDlg::OnMediaPause(wxMediaEvent& WXUNUSED(event))
{
}

void KivDlg::OnMediaPlay(wxMediaEvent& WXUNUSED(event))
{
    Playing = true;
}

void KivDlg::OnMediaStop(wxMediaEvent& WXUNUSED(event))
{
    Playing = false;
}

void KivDlg::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    if ( !Playing )
        return;
    if ( MediaCtrl->GetState() == wxMEDIASTATE_STOPPED )
    {
        PositionSlider->SetValue(0);
        return;
    }
    PositionSlider->SetValue(WholeSeconds(MediaCtrl->Tell()));
    VolumeSlider->SetValue(KivVolumeSliderValue(MediaCtrl->GetVolume()));
}

void KivDlg::OnVolumeScroll(wxScrollEvent& WXUNUSED(event))
{
    MediaCtrl->SetVolume(VolumeSlider->GetValue() / 100.0);
}

void KivDlg::OnPositionScroll(wxScrollEvent& WXUNUSED(event))
{
    MediaCtrl->Seek(static_cast<wxFileOffset>(PositionSlider->GetValue()) * 1000, wxFromStart);
}
