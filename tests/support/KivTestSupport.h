#ifndef KIV_TEST_SUPPORT_H
#define KIV_TEST_SUPPORT_H

#include <wx/string.h>
#include <wx/log.h>
#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/window.h>
#include <wx/mousestate.h>

#include <functional>
#include <string>
#include <initializer_list>
#include <vector>

class wxListCtrl;

// Runs the event loop until pred() holds or timeoutMs has passed; returns
// whether it held. The only way GUI tests wait.
bool KivWaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Lets every pending event run once.
void KivYield();

// A fresh, empty temporary folder; all of them go when the tests end.
wxString KivTempDir();
void KivRemoveTempDirs();

// Writes a tone of the given length as an mp3 (via lame) and returns its path.
wxString KivMakeMp3(const wxString& folder, const wxString& name, double seconds);
// The same with lame's encoding options as given (e.g. {"-V", "0", "-t"}: a
// variable rate without the header that states the length).
wxString KivMakeMp3(const wxString& folder, const wxString& name, double seconds,
                    const std::vector<const char*>& lameOptions);

// Keeps a test that opens a FIFO by mistake from hanging for good: after a
// grace period a thread of its own opens the FIFOs for writing, which lets a
// reader stuck in open() go on. Rescued() says whether that was needed.
class KivFifoRescue
{
public:
    explicit KivFifoRescue(const std::vector<wxString>& fifos, int graceMs = 10000);
    ~KivFifoRescue();
    bool Rescued() const;

private:
    struct State;
    State* m_state;
};

// A wxString's bytes as the program writes them, and back.
std::string KivBytesOf(const wxString& text);
wxString KivTextOf(const std::string& bytes);

// The bytes of the names in a folder (files and folders, hidden ones too).
std::vector<std::string> KivFolderNames(const wxString& folder);

// Writes bytes to a file as they stand.
void KivWriteBytes(const wxString& path, const std::string& bytes);
std::string KivReadBytes(const wxString& path);

// Runs a command (argv, no shell) and waits for it; returns its exit code.
int KivRun(const wxArrayString& argv);

// Sends real key presses to the X server, e.g. KivXdotoolKey("ctrl+alt+x").
// Its --clearmodifiers also lets go of Caps Lock for the press.
void KivXdotoolKey(const wxString& keys);

// xdotool as it stands, without --clearmodifiers.
void KivXdo(std::initializer_list<wxString> args);

// The X window of a top-level window.
unsigned long KivXidOf(wxWindow* top);

// No window manager runs under Xvfb: gives the X focus to the control's
// top-level window by hand, then the library's focus to the control.
void KivGiveFocus(wxWindow* control);

// A real press and release of a mouse button (xdotool) on a row's label, or
// on the empty part of a list below its rows for row -1, with the modifier
// keys (wxMOD_CONTROL, wxMOD_SHIFT) held down through it. Two clicks are a
// double click.
void KivClickRow(wxListCtrl* list, long row, wxMouseButton button = wxMOUSE_BTN_LEFT,
                 int clicks = 1, int modifiers = wxMOD_NONE);

// Collects what the library logs while alive, instead of showing it.
class KivLogCapture : public wxLog
{
public:
    KivLogCapture();
    ~KivLogCapture() override;
    const wxArrayString& Messages() const { return m_messages; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    wxLog* m_previous;
    wxArrayString m_messages;
};

// What the library's trace gets for one mask (WXTRACE) while alive.
class KivTraceCapture : public wxLog
{
public:
    explicit KivTraceCapture(const wxString& mask);
    ~KivTraceCapture() override;
    const std::vector<std::string>& Lines() const { return m_lines; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxString m_mask;
    wxLog* m_previous;
    std::vector<std::string> m_lines;
};

// Sets an environment variable for the lifetime of the object.
class KivEnvOverride
{
public:
    KivEnvOverride(const wxString& name, const wxString* value);
    ~KivEnvOverride();

private:
    wxString m_name;
    bool m_had;
    wxString m_old;
};

// Lowers a limit of this process (RLIMIT_FSIZE, RLIMIT_NOFILE) until Restore
// or the end of the object. With RLIMIT_FSIZE, SIGXFSZ is ignored meanwhile,
// so a write past the limit fails with EFBIG instead of killing the tests.
class KivResourceLimit
{
public:
    KivResourceLimit(int resource, unsigned long soft);
    ~KivResourceLimit();
    void Restore();

private:
    int m_resource;
    unsigned long m_old = 0;
    bool m_active = false;
    void (*m_oldSignal)(int) = nullptr;
};

// The lowest free file descriptor: an RLIMIT_NOFILE of it stops every open.
int KivLowestFreeDescriptor();


// Another process of our own: started without a shell, polled for its end;
// its standard error goes to stderrFile when one is named.
long KivSpawn(const wxArrayString& argv, const wxString& stderrFile = wxString());
// Waits up to timeoutMs for the process to end; returns its exit status or
// -1 when it is still running (it is then killed).
int KivWaitExit(long pid, int timeoutMs);

// The X windows whose title is exactly this text.
std::vector<unsigned long> KivFindWindows(const wxString& title);
// What a window manager sends when the user closes a window.
void KivSendDeleteWindow(unsigned long window);

// Where the X server shows pop-up windows (menus) right now, in screen pixels.
std::vector<wxRect> KivPopupWindows();

// The lines of a text that hold part.
std::vector<std::string> KivLinesWith(const std::string& text, const std::string& part);

// The lines of a program's standard error in which GTK or GObject complain.
std::vector<std::string> KivGtkComplaints(const std::string& err);

// GTK reads GDK_DPI_SCALE, which scales its fonts, only when it starts. A case
// at other font scales calls this first: it runs this test program once more
// for each scale, filtered down to the calling test, so the rest of the body
// runs there at that scale; each run must pass and keep GTK quiet on its
// standard error. In those runs it returns at once, and the body goes on at
// the scale the first run has.
void KivRunAtFontScales(std::initializer_list<const char*> scales);

#endif
