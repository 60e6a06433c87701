#ifndef KIV_MEDIA_H
#define KIV_MEDIA_H

#include <wx/string.h>

// The class name of the media back end the player's wxMediaCtrl is created
// with. Tests choose a back end of their own here before the dialog exists.
wxString KivMediaBackendName();
void KivSetMediaBackendName(const wxString& className);

#endif
