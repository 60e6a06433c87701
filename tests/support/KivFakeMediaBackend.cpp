/*
 * Plays the part of a media back end without playing anything. Script, playback state and record
 * sit in one static KivFakeMedia, so a test can set refusals and lengths before the control exists
 * and read the calls afterwards. Play, Pause and Stop change the state at once but only queue
 * their events, which arrive when the event loop next runs.
 */
#include "KivFakeMediaBackend.h"

class KivFakeMediaBackend : public wxMediaBackendCommonBase
{
public:
    ~KivFakeMediaBackend() override
    {
        // Clears the pointer only if it is still its own; a back end created later has already put
        // itself there.
        if ( KivFakeMediaState().backend == this )
            KivFakeMediaState().backend = nullptr;
    }

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        if ( !ctrl->wxControl::Create(parent, id, pos, size, style, validator, name) )
            return false;
        m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
        KivFakeMediaState().backend = this;
        return true;
    }

    bool Load(const wxString& path) override
    {
        KivFakeMedia& s = KivFakeMediaState();
        // The request is recorded and the former file dropped before the refusal test, so a
        // refused path still shows in loads and leaves nothing loaded.
        s.loads.push_back(path);
        s.loaded.clear();
        s.state = wxMEDIASTATE_STOPPED;
        s.position = 0;
        if ( s.refused.count(path) )
            return false;
        s.loaded = path;
        NotifyMovieLoaded();
        return true;
    }

    bool Load(const wxURI&) override { return false; }

    bool Play() override { return Change("Play", wxMEDIASTATE_PLAYING, wxEVT_MEDIA_PLAY); }
    bool Pause() override { return Change("Pause", wxMEDIASTATE_PAUSED, wxEVT_MEDIA_PAUSE); }
    bool Stop() override
    {
        KivFakeMediaState().position = 0;
        return Change("Stop", wxMEDIASTATE_STOPPED, wxEVT_MEDIA_STOP);
    }

    bool SetPosition(wxLongLong where) override
    {
        KivFakeMedia& s = KivFakeMediaState();
        s.calls.push_back(wxString::Format("Seek %lld", where.GetValue()));
        if ( s.loaded.empty() )
            return false;
        s.position = where;
        return true;
    }
    wxLongLong GetPosition() override { return KivFakeMediaState().position; }
    wxLongLong GetDuration() override
    {
        KivFakeMedia& s = KivFakeMediaState();
        if ( s.loaded.empty() )
            return 0;
        auto it = s.lengths.find(s.loaded);
        // The lookup needs the exact path given to Load. The default of 205900 ms is 3 minutes
        // 25.9 seconds.
        return it == s.lengths.end() ? wxLongLong(205900) : it->second;
    }
    wxMediaState GetState() override { return KivFakeMediaState().state; }
    double GetVolume() override
    {
        KivFakeMedia& s = KivFakeMediaState();
        // Reads 0.0 while nothing is loaded, although SetVolume has stored its value; the stored
        // value shows after a successful Load.
        return s.loaded.empty() ? 0.0 : s.volume;
    }
    bool SetVolume(double volume) override
    {
        KivFakeMediaState().volume = volume;
        return true;
    }
    double GetPlaybackRate() override { return 1.0; }

    void QueueEnd()
    {
        QueueStopEvent();
        QueueFinishEvent();
    }

private:
    bool Change(const char* call, wxMediaState state, wxEventType type)
    {
        KivFakeMedia& s = KivFakeMediaState();
        // Recorded before the test for a loaded file, so calls also lists attempts that answer
        // false.
        s.calls.push_back(call);
        if ( s.loaded.empty() )
            return false;
        s.state = state;
        QueueEvent(type);
        return true;
    }

    wxDECLARE_DYNAMIC_CLASS(KivFakeMediaBackend);
};

// Lets wx create the class from its name; the text returned by ClassName must therefore equal the
// class name.
wxIMPLEMENT_DYNAMIC_CLASS(KivFakeMediaBackend, wxMediaBackend);

KivFakeMedia& KivFakeMediaState()
{
    static KivFakeMedia state;
    return state;
}

void KivFakeMedia::Reset()
{
    // Assigning a fresh struct would null the pointer to a living back end, and Finish would then
    // queue nothing.
    KivFakeMediaBackend* keep = KivFakeMediaState().backend;
    KivFakeMediaState() = KivFakeMedia();
    KivFakeMediaState().backend = keep;
}

void KivFakeMedia::Finish()
{
    // State and position change before the events are handled, so a handler that asks already sees
    // a stopped player at 0. Nothing is added to calls.
    state = wxMEDIASTATE_STOPPED;
    position = 0;
    if ( backend )
        backend->QueueEnd();
}
