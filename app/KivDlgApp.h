/*
 * Hooks the player into wxWidgets' calls before and after the event loop.
 */
#ifndef KIV_DLG_APP_H
#define KIV_DLG_APP_H

#include <wx/app.h>

class KivDlgApp : public wxApp
{
public:
    bool OnInit() wxOVERRIDE;
    int OnExit() wxOVERRIDE;
};

#endif
