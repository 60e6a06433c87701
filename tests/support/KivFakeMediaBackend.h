#ifndef KIV_FAKE_MEDIA_BACKEND_H
#define KIV_FAKE_MEDIA_BACKEND_H

#include <wx/mediactrl.h>

#include <map>
#include <set>
#include <vector>

// A media back end for tests that need media events on demand: it refuses
// chosen paths, gives chosen lengths, and finishes a file when told to.
// Selected with KivSetMediaBackendName(KivFakeMedia::ClassName()).
struct KivFakeMedia
{
    static const char* ClassName() { return "KivFakeMediaBackend"; }

    // Resets the script and the record; call before creating the dialog.
    static void Reset();

    std::set<wxString> refused;          // Load answers false for these
    std::map<wxString, wxLongLong> lengths;  // ms; others get 205900
    wxString loaded;                     // empty when nothing is loaded
    wxMediaState state = wxMEDIASTATE_STOPPED;
    wxLongLong position = 0;
    double volume = 1.0;
    std::vector<wxString> loads;         // every Load asked for, in order
    std::vector<wxString> calls;         // "Play", "Pause", "Stop", "Seek <ms>"
    class KivFakeMediaBackend* backend = nullptr;

    // The end of the file as the real back end reports it: stop, then finish.
    void Finish();
};

KivFakeMedia& KivFakeMediaState();

#endif
