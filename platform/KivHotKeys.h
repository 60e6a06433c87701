#ifndef KIV_HOTKEYS_H
#define KIV_HOTKEYS_H

#include <wx/event.h>
#include <wx/window.h>

// System-wide hot keys. Where the toolkit has them (wxMSW) this is the
// library's own RegisterHotKey and wxEVT_HOTKEY; elsewhere it is our layer,
// which grabs the combination from the X server and delivers the same kind of
// event (a wxKeyEvent whose id is the hot-key id) to the window.
#if wxUSE_HOTKEY
#define KIV_EVT_HOTKEY wxEVT_HOTKEY
#else
wxDECLARE_EVENT(KIV_EVT_HOTKEY, wxKeyEvent);
#endif

#define EVT_KIV_HOTKEY(id, fn) \
    wx__DECLARE_EVT1(KIV_EVT_HOTKEY, id, wxCharEventHandler(fn))

// Registers modifiers (wxMOD_ALT, wxMOD_CONTROL, wxMOD_SHIFT, wxMOD_WIN) plus
// the virtual-key code of an upper-case letter or digit for window under id.
// Returns false, silently, when the window system refuses the combination
// (another program holds it) or offers no such service; why a grab was
// refused shows only in the trace, with WXTRACE=kivhotkeys.
bool KivRegisterHotKey(wxWindow* window, int id, int modifiers, int keyCode);

#endif
