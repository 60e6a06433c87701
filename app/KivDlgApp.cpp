// The application object: it opens the player dialog and nothing else. The
// base class's start-up is not called, so the command line is never parsed.
#include "app/KivDlgApp.h"
#include "player/KivDlg.h"

// The macro's factory checks the build options (as "your program") before it
// creates the application object.
wxIMPLEMENT_APP(KivDlgApp);

bool KivDlgApp::OnInit()
{
    wxString title = "Kiv";
    KivDlg* dialog = new KivDlg(NULL, 1, title, wxDefaultPosition, wxDefaultSize, KivDlg_STYLE);
    SetTopWindow(dialog);
    dialog->Show(true);
    return true;
}

int KivDlgApp::OnExit()
{
    return 0;
}
