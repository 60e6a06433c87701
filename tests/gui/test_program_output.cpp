// The real program as a user starts it: GTK has nothing to complain about
// while it opens, shows the search bar, opens its menus and closes; as a
// second copy, whose hot keys are held already, it says nothing either.
#include "KivTestSupport.h"
#include "platform/KivHotKeys.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// An X connection of the test's own, for looking at the program's window.
class Screen
{
public:
    Screen() : m_display(XOpenDisplay(nullptr)) {}
    ~Screen()
    {
        if ( m_display )
            XCloseDisplay(m_display);
    }
    bool Ok() const { return m_display != nullptr; }

    bool Viewable(unsigned long window)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(m_display, window, &a) && a.map_state == IsViewable;
    }

    // Where the window's client area starts on the screen.
    wxPoint Origin(unsigned long window)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return wxPoint(x, y);
    }

    // The pixels of a part of the screen, to tell when the window has changed.
    std::vector<unsigned long> Pixels(const wxRect& r)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), r.x, r.y, r.width,
                                  r.height, AllPlanes, ZPixmap);
        if ( !image )
            return pixels;
        for ( int y = 0; y < r.height; ++y )
            for ( int x = 0; x < r.width; ++x )
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

private:
    Display* m_display;
};

void ClickAt(const wxPoint& at)
{
    KivXdo({"mousemove", "--sync", wxString::Format("%d", at.x), wxString::Format("%d", at.y)});
    KivXdo({"click", "1"});
}

// Whether the process has ended; it is left for KivWaitExit to collect.
bool Ended(long pid)
{
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
           && info.si_pid == static_cast<pid_t>(pid);
}

// The program's own window titled "VEMO", once the X server shows it; 0 when
// the program ends first.
unsigned long OpenedWindow(Screen& screen, long pid)
{
    unsigned long found = 0;
    KivWaitFor([&] {
        for ( unsigned long w : KivFindWindows("VEMO") )
            if ( screen.Viewable(w) )
                found = w;
        return found != 0 || Ended(pid);
    }, 20000);
    return found;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    size_t start = 0;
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

std::vector<std::string> GtkComplaints(const std::string& err)
{
    std::vector<std::string> lines = LinesWith(err, "Gtk-");
    for ( const std::string& line : LinesWith(err, "GLib-GObject-") )
        lines.push_back(line);
    return lines;
}

class ProgramOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if ( !wxGetEnv("VEMO_PROGRAM", &m_program) || m_program.empty() )
            GTEST_SKIP() << "VEMO_PROGRAM is not set";
        ASSERT_TRUE(m_screen.Ok());
        m_folder = KivTempDir();
    }

    long Start(const std::vector<const char*>& args)
    {
        wxArrayString argv;
        argv.Add(m_program);
        for ( const char* a : args )
            argv.Add(a);
        KivEnvOverride appData("APPDATA", &m_folder);
        return KivSpawn(argv, ErrFile());
    }

    wxString ErrFile() const { return m_folder + "/stderr.txt"; }

    wxString m_program;
    wxString m_folder;
    Screen m_screen;
};
}

TEST_F(ProgramOutputTest, GtkStaysQuietThroughTheWindowsAndMenus)
{
    const long pid = Start({});
    ASSERT_GT(pid, 0);
    const unsigned long window = OpenedWindow(m_screen, pid);
    if ( !window )
    {
        const int status = KivWaitExit(pid, 0);
        FAIL() << "the program showed no window titled VEMO (exit status " << status << ")";
    }
    const wxPoint origin = m_screen.Origin(window);

    // "Find": the search bar shows below the button row.
    const wxRect bar(origin.x, origin.y + 42, 740, 44);
    const std::vector<unsigned long> before = m_screen.Pixels(bar);
    ClickAt(origin + wxPoint(409 + 26, 6 + 12));
    EXPECT_TRUE(KivWaitFor([&] { return m_screen.Pixels(bar) != before; }, 5000))
        << "the search bar did not show";

    // "Add..." and "Playlist..." open their menus; Escape closes them.
    for ( const wxPoint& button : {wxPoint(564 + 30, 6 + 13), wxPoint(629 + 33, 6 + 13)} )
    {
        SCOPED_TRACE(button.x);
        ClickAt(origin + button);
        EXPECT_TRUE(KivWaitFor([] { return !KivPopupWindows().empty(); }, 5000)) << "no menu opened";
        KivXdotoolKey("Escape");
        EXPECT_TRUE(KivWaitFor([] { return KivPopupWindows().empty(); }, 5000)) << "the menu stayed";
    }

    KivSendDeleteWindow(window);
    EXPECT_EQ(KivWaitExit(pid, 20000), 0);
    EXPECT_EQ(GtkComplaints(KivReadBytes(ErrFile())), std::vector<std::string>{});
}

namespace
{
// Holds the player's four hot keys in this process, as a first copy does.
class HotKeyHolder
{
public:
    HotKeyHolder() : m_frame(new wxFrame(nullptr, wxID_ANY, "first copy")) {}
    ~HotKeyHolder()
    {
        if ( m_frame )
            m_frame->Destroy();
        KivWaitFor([this] { return !m_frame; }, 5000);
    }
    bool Hold(int key) { return KivRegisterHotKey(m_frame, 4000 + key, wxMOD_CONTROL | wxMOD_ALT, key); }

private:
    wxWeakRef<wxFrame> m_frame;
};
}

TEST_F(ProgramOutputTest, ASecondCopyPassesHeldHotKeysOverInSilence)
{
    HotKeyHolder first;
    for ( int key : {'X', 'C', 'V', 'Z'} )
        ASSERT_TRUE(first.Hold(key)) << "this process could not hold Ctrl+Alt+" << char(key);

    const wxString mask = "kivhotkeys";
    const std::vector<std::string> refusals = {
        "Binding '<Ctrl><Alt>x' failed!", "Binding '<Ctrl><Alt>c' failed!",
        "Binding '<Ctrl><Alt>v' failed!", "Binding '<Ctrl><Alt>z' failed!"};
    struct Case
    {
        const char* what;
        std::vector<const char*> args;
        bool traced;   // WXTRACE names the hot keys' trace
    };
    const Case cases[] = {
        {"as a user starts it", {}, false},
        {"warnings made fatal", {"--g-fatal-warnings"}, false},
        {"hot keys traced", {}, true},
        {"hot keys traced, warnings made fatal", {"--g-fatal-warnings"}, true},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        long pid;
        {
            KivEnvOverride trace("WXTRACE", c.traced ? &mask : nullptr);
            pid = Start(c.args);
        }
        ASSERT_GT(pid, 0);
        const unsigned long window = OpenedWindow(m_screen, pid);
        if ( !window )
        {
            const int status = KivWaitExit(pid, 0);
            ADD_FAILURE() << "the program showed no window (exit status " << status << ")\n"
                          << KivReadBytes(ErrFile());
            continue;
        }
        KivSendDeleteWindow(window);
        EXPECT_EQ(KivWaitExit(pid, 20000), 0);

        const std::string err = KivReadBytes(ErrFile());
        const std::vector<std::string> lines = LinesWith(err, "Binding");
        EXPECT_EQ(LinesWith(err, "WARNING"), std::vector<std::string>{});
        if ( !c.traced )
        {
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(lines.size(), refusals.size()) << err;
        for ( size_t i = 0; i < refusals.size(); ++i )
            EXPECT_NE(lines[i].find(refusals[i]), std::string::npos) << lines[i];
    }
}
