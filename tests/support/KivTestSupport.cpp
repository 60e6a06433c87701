/*
 * Gives the GUI tests their tools: temporary folders, byte-exact file access, child processes,
 * real X input through xdotool, window searches, and objects that change a log target, variable or
 * limit until they are destroyed. KivSpawn starts the children; KivRun blocks until one ends,
 * while KivWaitExit waits through KivWaitFor, which keeps the GUI events flowing. Scoped changes
 * of the same thing must end in the reverse order of their start, since each puts back what it
 * found.
 */
#include "KivTestSupport.h"
#include "player/files/KivText.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/stdpaths.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <wx/toplevel.h>
#include <vector>
#include <atomic>
#include <chrono>
#include <thread>

// Shared with the rescue thread through a plain pointer. The flags are atomic because both threads
// use them; the paths are filled in before the thread starts and only read afterwards.
struct KivFifoRescue::State
{
    std::vector<std::string> fifos;
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread thread;
};

KivFifoRescue::KivFifoRescue(const std::vector<wxString>& fifos, int graceMs)
    : m_state(new State)
{
    for ( const wxString& fifo : fifos )
        m_state->fifos.push_back(std::string(fifo.fn_str()));
    State* state = m_state;
    m_state->thread = std::thread([state, graceMs] {
        const auto rescueFrom = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        while ( !state->done )
        {
            if ( std::chrono::steady_clock::now() >= rescueFrom )
            {
                // Succeeds only while a reader has the FIFO open.
                for ( const std::string& fifo : state->fifos )
                {
                    // With O_NONBLOCK this fails at once while nobody reads. When it succeeds, a
                    // reader stuck in open goes on, and the close gives it end of file, as nothing
                    // was written.
                    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if ( fd >= 0 )
                    {
                        state->rescued = true;
                        close(fd);
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

KivFifoRescue::~KivFifoRescue()
{
    // The flag has to come before the join, or the thread would never leave its loop, and the
    // state goes last because the thread uses it until then.
    m_state->done = true;
    m_state->thread.join();
    delete m_state;
}

bool KivFifoRescue::Rescued() const
{
    return m_state->rescued;
}

void KivYield()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if ( loop )
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    if ( wxTheApp )
        wxTheApp->ProcessIdle();
}

bool KivWaitFor(const std::function<bool()>& pred, int timeoutMs)
{
    wxStopWatch watch;
    for ( ;; )
    {
        // Events are handled before each test, so the predicate runs at least once even with a
        // timeout of 0 and sees what was already pending. The time is checked only after the
        // predicate has said no.
        KivYield();
        if ( pred() )
            return true;
        if ( watch.Time() > timeoutMs )
            return false;
        wxMilliSleep(2);
    }
}

namespace
{
struct TempDirs
{
    std::vector<wxString> dirs;
};
TempDirs& AllTempDirs()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static TempDirs dirs;
    return dirs;
}
}

void KivRemoveTempDirs()
{
    for ( const wxString& d : AllTempDirs().dirs )
        wxFileName::Rmdir(d, wxPATH_RMDIR_RECURSIVE);
    AllTempDirs().dirs.clear();
}

wxString KivTempDir()
{
    wxString pattern = wxFileName::GetTempDir() + "/vemo-test-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable copy; the pointer it returns
    // points into that copy.
    std::string buf(pattern.utf8_str());
    char* made = mkdtemp(&buf[0]);
    if ( !made )
    {
        ADD_FAILURE() << "mkdtemp failed";
        return wxString();
    }
    wxString dir = wxString::FromUTF8(made);
    AllTempDirs().dirs.push_back(dir);
    return dir;
}

std::string KivBytesOf(const wxString& text)
{
    const wxCharBuffer b = KivToBytes(text);
    return std::string(b.data(), b.length());
}

wxString KivTextOf(const std::string& bytes)
{
    return KivFromBytes(bytes.data(), bytes.size());
}

std::vector<std::string> KivFolderNames(const wxString& folder)
{
    std::vector<std::string> names;
    wxDir dir(folder);
    wxString name;
    // The default flags take in files, folders and hidden entries but not "." and "..". Names come
    // in directory order, unsorted, and a folder that does not open gives an empty list.
    for ( bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_DEFAULT);
          more; more = dir.GetNext(&name) )
        names.push_back(KivBytesOf(name));
    return names;
}

void KivWriteBytes(const wxString& path, const std::string& bytes)
{
    wxFile f;
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(f.Create(path, true));
    if ( !bytes.empty() )
    {
        ASSERT_EQ(f.Write(bytes.data(), bytes.size()), bytes.size());
    }
}

std::string KivReadBytes(const wxString& path)
{
    wxFile f(path);
    // A file that cannot be opened reads as empty, so the result does not tell a missing file from
    // an empty one.
    if ( !f.IsOpened() )
        return std::string();
    std::string bytes(static_cast<size_t>(f.Length()), '\0');
    if ( !bytes.empty() )
        f.Read(&bytes[0], bytes.size());
    return bytes;
}

int KivRun(const wxArrayString& argv)
{
    // A plain wait: wxExecute would spin the GUI event loop here.
    const long pid = KivSpawn(argv);
    int status = 0;
    if ( pid < 0 || waitpid(static_cast<pid_t>(pid), &status, 0) < 0 )
        return -1;
    // -1 stands for no child or a death by signal. A program that could not be started gives 127,
    // from the child's _exit in KivSpawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KivXdotoolKey(const wxString& keys)
{
    wxArrayString argv;
    argv.Add("xdotool");
    argv.Add("key");
    argv.Add("--clearmodifiers");
    argv.Add(keys);
    EXPECT_EQ(KivRun(argv), 0) << "xdotool key " << keys;
    KivYield();
}

void KivXdo(std::initializer_list<wxString> args)
{
    wxArrayString argv;
    argv.Add("xdotool");
    for ( const wxString& a : args )
        argv.Add(a);
    ASSERT_EQ(KivRun(argv), 0) << "xdotool " << argv[1] << " " << argv.Last();
    KivYield();
}

unsigned long KivXidOf(wxWindow* top)
{
    // Needs a window that is already realised, and a session on X11, since other GDK back ends
    // have no such id.
    return gdk_x11_window_get_xid(gtk_widget_get_window(static_cast<GtkWidget*>(top->GetHandle())));
}

void KivGiveFocus(wxWindow* control)
{
    wxWindow* top = wxGetTopLevelParent(control);
    KivXdo({"windowfocus", "--sync", wxString::Format("%lu", KivXidOf(top))});
    control->SetFocus();
    // In a composite control the focus may sit in an inner window, so the wait compares with that
    // one rather than with the control.
    wxWindow* wanted = control->GetMainWindowOfCompositeControl();
    ASSERT_TRUE(KivWaitFor([&] { return wxWindow::FindFocus() == wanted; }))
        << "the focus did not reach " << control->GetClassInfo()->GetClassName();
}

void KivClickRow(wxListCtrl* list, long row, wxMouseButton button, int clicks, int modifiers)
{
    wxPoint at;
    if ( row >= 0 )
    {
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect, wxLIST_RECT_LABEL)) << "row " << row;
        at = wxPoint(rect.x + 8, rect.y + rect.height / 2);
    }
    else
    {
        // Halfway between the last row and the bottom of the list.
        const int bottom = list->GetClientSize().y;
        // An empty list keeps this zero rectangle, whose bottom is -1. In a client area 200 high
        // the click then lands at (-1 + 200) / 2 = 99.
        wxRect last(0, 0, 0, 0);
        if ( list->GetItemCount() > 0 )
        {
            ASSERT_TRUE(list->GetItemRect(list->GetItemCount() - 1, last));
        }
        ASSERT_LT(last.GetBottom() + 4, bottom) << "no room below the rows";
        at = wxPoint(8, (last.GetBottom() + bottom) / 2);
    }
    const wxPoint screen = list->ClientToScreen(at);
    // xdotool clicks whatever lies at the point, so a row scrolled out of view has to stop here
    // before another window gets the click.
    ASSERT_TRUE(list->GetScreenRect().Contains(screen)) << "row " << row << " is out of sight";

    // One xdotool run: the modifiers go down after the pointer has come and
    // up after the last release.
    wxArrayString argv;
    for ( const char* arg : {"xdotool", "mousemove"} )
        argv.Add(arg);
    argv.Add(wxString::Format("%d", screen.x));
    argv.Add(wxString::Format("%d", screen.y));
    const std::pair<int, const char*> keys[] = {{wxMOD_CONTROL, "ctrl"}, {wxMOD_SHIFT, "shift"}};
    for ( const auto& key : keys )
        if ( modifiers & key.first )
        {
            argv.Add("keydown");
            argv.Add(key.second);
        }
    // xdotool waits its delay after every click, the last one too.
    argv.Add("click");
    argv.Add("--repeat");
    argv.Add(wxString::Format("%d", clicks));
    argv.Add("--delay");
    argv.Add(clicks > 1 ? "60" : "0");
    // The wx numbers for left, middle and right are 1, 2 and 3, the same as the X button numbers,
    // so the value passes through unchanged.
    argv.Add(wxString::Format("%d", static_cast<int>(button)));
    for ( const auto& key : keys )
        if ( modifiers & key.first )
        {
            argv.Add("keyup");
            argv.Add(key.second);
        }
    ASSERT_EQ(KivRun(argv), 0) << "xdotool " << wxJoin(argv, ' ');
    KivYield();
}

wxString KivMakeMp3(const wxString& folder, const wxString& name, double seconds)
{
    return KivMakeMp3(folder, name, seconds, {"-b", "32"});
}

wxString KivMakeMp3(const wxString& folder, const wxString& name, double seconds,
                    const std::vector<const char*>& lameOptions)
{
    // The tone is 16-bit mono PCM, two bytes a sample. Two seconds give 44100 samples, so 88200
    // data bytes and a RIFF size of 88236, which counts all that follows the size field itself.
    const int rate = 22050;
    const uint32_t samples = static_cast<uint32_t>(seconds * rate);
    std::string wav;
    // WAV numbers are little-endian; writing them byte by byte gives that order on any machine.
    auto put32 = [&](uint32_t v) { for ( int i = 0; i < 4; ++i ) wav += char((v >> (8 * i)) & 0xff); };
    auto put16 = [&](uint16_t v) { wav += char(v & 0xff); wav += char(v >> 8); };
    wav += "RIFF";
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    // In order: chunk length 16, PCM, one channel, sample rate, bytes per second, bytes per sample
    // frame, bits per sample.
    put32(16); put16(1); put16(1); put32(rate); put32(rate * 2); put16(2); put16(16);
    wav += "data";
    put32(samples * 2);
    for ( uint32_t i = 0; i < samples; ++i )
        put16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate))));

    // lame works on a plain path in a folder of its own and the result is moved afterwards, so it
    // never has to cope with the name the test wants.
    const wxString wavPath = KivTempDir() + "/tone.wav";
    const wxString mp3Path = wavPath.BeforeLast('.') + ".mp3";
    KivWriteBytes(wavPath, wav);
    wxArrayString argv;
    argv.Add("lame");
    argv.Add("--quiet");
    for ( const char* option : lameOptions )
        argv.Add(option);
    argv.Add(wavPath);
    argv.Add(mp3Path);
    EXPECT_EQ(KivRun(argv), 0) << "lame failed";
    const wxString target = folder + wxFileName::GetPathSeparator() + name;
    EXPECT_TRUE(wxRenameFile(mp3Path, target, true));
    return target;
}

KivLogCapture::KivLogCapture()
    : m_previous(wxLog::SetActiveTarget(this))
{
}

KivLogCapture::~KivLogCapture()
{
    wxLog::SetActiveTarget(m_previous);
}

void KivLogCapture::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    // In wxLog a smaller level is more severe, so errors, warnings and messages are kept while
    // status, info, debug and trace output is dropped.
    if ( level <= wxLOG_Message )
        m_messages.Add(msg);
}

KivEnvOverride::KivEnvOverride(const wxString& name, const wxString* value)
    : m_name(name), m_had(false)
{
    // Whether the variable existed is kept apart from its value, so one that was set but empty
    // comes back as empty and not as unset.
    m_had = wxGetEnv(name, &m_old);
    if ( value )
        wxSetEnv(name, *value);
    else
        wxUnsetEnv(name);
}

KivEnvOverride::~KivEnvOverride()
{
    if ( m_had )
        wxSetEnv(m_name, m_old);
    else
        wxUnsetEnv(m_name);
}

long KivSpawn(const wxArrayString& argv, const wxString& stderrFile)
{
    // All strings are converted before the fork. The program may have other threads, and a child
    // forked from it must not allocate before exec, as another thread could have held the heap
    // lock.
    std::vector<wxCharBuffer> keep;
    std::vector<const char*> args;
    for ( const wxString& a : argv )
    {
        keep.push_back(a.fn_str());
        // These pointers survive the growth of "keep", because copies of a wxCharBuffer share one
        // block of characters.
        args.push_back(keep.back().data());
    }
    args.push_back(nullptr);
    const wxCharBuffer err = stderrFile.fn_str();
    pid_t pid = fork();
    if ( pid == 0 )
    {
        if ( !stderrFile.empty() )
        {
            const int fd = open(err.data(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if ( fd >= 0 )
                dup2(fd, 2);
        }
        execvp(args[0], const_cast<char* const*>(args.data()));
        // _exit skips the exit handlers and the flushing of stdio buffers, both of which belong to
        // the parent; exit would print pending output twice.
        _exit(127);
    }
    // -1 when the fork failed. Otherwise the caller owns the child and has to reap it, through
    // KivWaitExit or waitpid.
    return pid;
}

int KivWaitExit(long pid, int timeoutMs)
{
    int status = 0;
    pid_t done = 0;
    // WNOHANG leaves "done" at 0 while the child runs, so the wait can go on handling events in
    // between.
    KivWaitFor([&] {
        done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        return done != 0;
    }, timeoutMs);
    if ( done == 0 )
    {
        // SIGKILL cannot be caught or ignored, so the blocking wait after it is there to reap the
        // child.
        kill(static_cast<pid_t>(pid), SIGKILL);
        waitpid(static_cast<pid_t>(pid), &status, 0);
        return -1;
    }
    // A death by signal is reported as a shell does: SIGABRT, 6, becomes 134. That keeps it apart
    // from the -1 of a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<unsigned long> KivFindWindows(const wxString& title)
{
    std::vector<unsigned long> found;
    Display* display = XOpenDisplay(nullptr);
    if ( !display )
        return found;
    const std::string wanted(title.utf8_str());
    // The whole tree is searched, not just the root's children, because a window manager usually
    // puts an application's window inside a frame of its own.
    std::vector<Window> pending{DefaultRootWindow(display)};
    while ( !pending.empty() )
    {
        Window w = pending.back();
        pending.pop_back();
        char* name = nullptr;
        if ( XFetchName(display, w, &name) && name )
        {
            if ( wanted == name )
                found.push_back(w);
            XFree(name);
        }
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if ( XQueryTree(display, w, &root, &parent, &children, &count) )
        {
            for ( unsigned int i = 0; i < count; ++i )
                pending.push_back(children[i]);
            if ( children )
                XFree(children);
        }
    }
    XCloseDisplay(display);
    return found;
}

void KivSendDeleteWindow(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display != nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, the same way a window manager asks for a close.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

std::vector<wxRect> KivPopupWindows()
{
    std::vector<wxRect> popups;
    Display* display = XOpenDisplay(nullptr);
    if ( !display )
        return popups;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // The root's direct children are enough here: override-redirect windows are left alone by the
    // window manager and so are not moved into a frame.
    if ( XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) )
    {
        for ( unsigned int i = 0; i < count; ++i )
        {
            // GTK keeps a helper window parked off screen; that is no pop-up.
            XWindowAttributes a;
            // Some part must lie right of and below the screen's origin: a 10 by 10 window at
            // (-10, -10) ends at 0 and is left out.
            if ( XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable
                 && a.override_redirect && a.x + a.width > 0 && a.y + a.height > 0 )
                popups.push_back(wxRect(a.x, a.y, a.width, a.height));
        }
        if ( children )
            XFree(children);
    }
    XCloseDisplay(display);
    return popups;
}

KivResourceLimit::KivResourceLimit(int resource, unsigned long soft)
    : m_resource(resource)
{
    rlimit lim;
    if ( getrlimit(resource, &lim) != 0 )
    {
        ADD_FAILURE() << "getrlimit " << resource;
        return;
    }
    m_old = lim.rlim_cur;
    // Writing past this limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with EFBIG instead, and the test can look at how the code copes.
    if ( resource == RLIMIT_FSIZE )
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard one stays, so Restore can raise the soft limit again
    // without special rights.
    lim.rlim_cur = soft;
    m_active = setrlimit(resource, &lim) == 0;
    EXPECT_TRUE(m_active) << "setrlimit " << resource;
}

KivResourceLimit::~KivResourceLimit()
{
    Restore();
}

void KivResourceLimit::Restore()
{
    // Lets a test restore early: the destructor calls this again and then finds nothing to do. It
    // also covers a limit that was never set.
    if ( !m_active )
        return;
    rlimit lim;
    getrlimit(m_resource, &lim);
    lim.rlim_cur = m_old;
    setrlimit(m_resource, &lim);
    // The signal's old handling returns after the limit, so no write meets the default action
    // while the limit is still low.
    if ( m_resource == RLIMIT_FSIZE )
        std::signal(SIGXFSZ, m_oldSignal);
    m_active = false;
}

int KivLowestFreeDescriptor()
{
    // POSIX hands out the lowest free number, so comparing two calls shows whether descriptors
    // leaked in between. The result is -1 when none can be opened.
    const int fd = open("/dev/null", O_RDONLY);
    if ( fd >= 0 )
        close(fd);
    return fd;
}

KivTraceCapture::KivTraceCapture(const wxString& mask)
    : m_mask(mask), m_previous(wxLog::SetActiveTarget(this))
{
    wxLog::AddTraceMask(m_mask);
}

KivTraceCapture::~KivTraceCapture()
{
    wxLog::RemoveTraceMask(m_mask);
    wxLog::SetActiveTarget(m_previous);
}

void KivTraceCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // Only the level is tested, so traces of other masks that happen to be on are kept too.
    if ( level == wxLOG_Trace )
        m_lines.push_back(std::string(msg.utf8_str()));
}

std::vector<std::string> KivLinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The last line counts even without a newline, and a final newline adds no empty line. For
    // "ab\ncd" the pieces start at 0 and 3.
    while ( start < text.size() )
    {
        size_t end = text.find('\n', start);
        if ( end == std::string::npos )
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if ( line.find(part) != std::string::npos )
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> KivGtkComplaints(const std::string& err)
{
    // The GObject lines follow all the Gtk ones, so the order is not that of the text, and a line
    // that holds both marks appears twice.
    std::vector<std::string> lines = KivLinesWith(err, "Gtk-");
    for ( const std::string& line : KivLinesWith(err, "GLib-GObject-") )
        lines.push_back(line);
    return lines;
}

void KivRunAtFontScales(std::initializer_list<const char*> scales)
{
    // The child runs this same test with the mark set, returns here at once and goes on to the
    // test's body, which keeps the runs from starting further ones.
    static const char mark[] = "VEMO_FONT_SCALE_RUN";
    if ( wxGetenv(mark) )
        return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    wxArrayString argv;
    argv.Add(wxStandardPaths::Get().GetExecutablePath());
    argv.Add(wxString::Format("--gtest_filter=%s.%s", test->test_suite_name(), test->name()));
    const wxString err = KivTempDir() + "/stderr.txt";
    const wxString yes = "1";
    KivEnvOverride marked(mark, &yes);
    // The first run's report is its own to write.
    KivEnvOverride report("GTEST_OUTPUT", nullptr);
    for ( const char* scale : scales )
    {
        SCOPED_TRACE(testing::Message() << "GDK_DPI_SCALE=" << scale);
        const wxString value = scale;
        KivEnvOverride scaled("GDK_DPI_SCALE", &value);
        // Each run gets a new process because GTK takes the scale from the environment at startup.
        // KivSpawn truncates the error file, so the output read below belongs to this scale alone.
        const long pid = KivSpawn(argv, err);
        ASSERT_GT(pid, 0);
        const int status = KivWaitExit(pid, 120000);
        const std::string output = KivReadBytes(err);
        EXPECT_EQ(status, 0) << "the run failed; its standard error:\n" << output;
        EXPECT_EQ(KivGtkComplaints(output), std::vector<std::string>{});
    }
}
