// The pop-up menus of the two buttons and of the right mouse button.
#include "player/KivDlg.h"
#include "player/KivIds.h"

namespace
{
// Just below the button, on its lowest row of pixels. The button panel sits
// at the dialog's top-left corner, so its coordinates are the dialog's.
wxPoint BelowButton(wxWindow* button)
{
    const wxPoint at = button->GetPosition();
    return wxPoint(at.x, at.y + button->GetSize().GetHeight() - 1);
}
}

void KivDlg::OnAddButton(wxCommandEvent& WXUNUSED(event))
{
    const wxPoint at = BelowButton(AddButton);
    PopupMenu(AddMenu, at.x, at.y);
}

void KivDlg::OnPlaylistButton(wxCommandEvent& WXUNUSED(event))
{
    const wxPoint at = BelowButton(PlaylistsButton);
    PopupMenu(PlaylistMenu, at.x, at.y);
}

void KivDlg::OnRightUp(wxMouseEvent& event)
{
    DebugLog("right click2");
    PopupMenu(PlayMenu, event.GetX(), event.GetY());
}
