// The real program as a user starts it: GTK has nothing to complain about
// while it opens, shows the search bar, opens its menus and closes; its
// button faces read the same on a light and on a dark theme; and as a second
// copy, whose hot keys are held already, it says nothing either.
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

#include <algorithm>
#include <cstdlib>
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

    // One pixel's colour, for a 24-bit TrueColor screen such as Xvfb's.
    wxColour Colour(const wxPoint& at)
    {
        const std::vector<unsigned long> p = Pixels(wxRect(at, wxSize(1, 1)));
        if ( p.empty() )
            return wxColour();
        return wxColour((p[0] >> 16) & 0xff, (p[0] >> 8) & 0xff, p[0] & 0xff);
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

    // Starts the program and waits for its window titled "VEMO"; a failure
    // gives the exit status and what the program printed.
    ::testing::AssertionResult StartInWindow(const std::vector<const char*>& args, long& pid,
                                             unsigned long& window)
    {
        window = 0;
        pid = Start(args);
        if ( pid <= 0 )
            return ::testing::AssertionFailure() << "the program did not start";
        window = OpenedWindow(m_screen, pid);
        if ( window )
            return ::testing::AssertionSuccess();
        const int status = KivWaitExit(pid, 0);
        return ::testing::AssertionFailure() << "the program showed no window titled VEMO (exit status "
                                             << status << ")\n" << KivReadBytes(ErrFile());
    }

    wxString ErrFile() const { return m_folder + "/stderr.txt"; }

    wxString m_program;
    wxString m_folder;
    Screen m_screen;
};
}

TEST_F(ProgramOutputTest, GtkStaysQuietThroughTheWindowsAndMenus)
{
    long pid;
    unsigned long window;
    ASSERT_TRUE(StartInWindow({}, pid, window));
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
    EXPECT_EQ(KivGtkComplaints(KivReadBytes(ErrFile())), std::vector<std::string>{});
}

namespace
{
// A transport button on screen: where its 32x32 face starts inside the 34x34
// button, and pixels well inside its symbol, in face coordinates.
struct FaceOnScreen
{
    const char* name;
    wxPoint face;
    std::vector<wxPoint> symbol;
};

bool NearWhite(const wxColour& c)
{
    return std::min({c.Red(), c.Green(), c.Blue()}) >= 215;
}

bool Near(const wxColour& a, const wxColour& b)
{
    return std::abs(a.Red() - b.Red()) <= 16 && std::abs(a.Green() - b.Green()) <= 16
        && std::abs(a.Blue() - b.Blue()) <= 16;
}

std::string Describe(const wxColour& c)
{
    return wxString::Format("(%d,%d,%d)", c.Red(), c.Green(), c.Blue()).ToStdString();
}
}

TEST_F(ProgramOutputTest, FacesShowWhiteSymbolsAndThePanelAtTheirCornersOnEveryTheme)
{
    const std::vector<wxPoint> playSymbol{{16, 16}, {14, 12}};
    const std::vector<wxPoint> pauseSymbol{{11, 16}, {20, 16}};
    for ( const char* theme : {"", "Adwaita:dark"} )
    {
        SCOPED_TRACE(*theme ? theme : "the default theme");
        const wxString value(theme);
        KivEnvOverride gtkTheme("GTK_THEME", *theme ? &value : nullptr);
        long pid;
        unsigned long window;
        ASSERT_TRUE(StartInWindow({}, pid, window));
        const wxPoint origin = m_screen.Origin(window);
        std::vector<FaceOnScreen> faces{
            {"previous", origin + wxPoint(9 + 1, 3 + 1), {{19, 16}, {10, 16}}},
            {"play", origin + wxPoint(48 + 1, 3 + 1), playSymbol},
            {"stop", origin + wxPoint(90 + 1, 3 + 1), {{16, 16}}},
            {"next", origin + wxPoint(131 + 1, 3 + 1), {{12, 16}, {21, 16}}},
        };
        FaceOnScreen& play = faces[1];
        // The panel itself, left of the first button.
        auto panelColour = [&] { return m_screen.Colour(origin + wxPoint(4, 20)); };
        auto faceColour = [&](const FaceOnScreen& f) { return m_screen.Colour(f.face + wxPoint(4, 16)); };

        // What the buttons show against the panel right now; empty when every
        // symbol is white and every corner shows the panel.
        auto faults = [&] {
            std::string found;
            const wxColour panel = panelColour();
            for ( const FaceOnScreen& f : faces )
            {
                for ( const wxPoint& p : f.symbol )
                    if ( !NearWhite(m_screen.Colour(f.face + p)) )
                        found += std::string(" ") + f.name + " symbol " + Describe(m_screen.Colour(f.face + p));
                for ( const wxPoint& p : {wxPoint(0, 0), wxPoint(31, 0), wxPoint(0, 31), wxPoint(31, 31)} )
                    if ( !Near(m_screen.Colour(f.face + p), panel) )
                        found += std::string(" ") + f.name + " corner " + Describe(m_screen.Colour(f.face + p))
                            + " on the panel's " + Describe(panel);
            }
            return found;
        };
        auto expectFaces = [&](const char* state) {
            SCOPED_TRACE(state);
            std::string found;
            KivWaitFor([&] { found = faults(); return found.empty(); }, 5000);
            EXPECT_EQ(found, "");
        };

        // Off the window; no --sync, which waits for a motion that never
        // comes when the pointer is already there from the last round.
        auto moveAway = [] { KivXdo({"mousemove", "1000", "760"}); };
        moveAway();
        expectFaces("the label faces");
        const wxColour previousLabel = faceColour(faces[0]);
        const wxColour playLabel = faceColour(play);

        const wxPoint previousCentre = faces[0].face + wxPoint(16, 16);
        KivXdo({"mousemove", "--sync", wxString::Format("%d", previousCentre.x),
                wxString::Format("%d", previousCentre.y)});
        EXPECT_TRUE(KivWaitFor([&] { return faceColour(faces[0]) != previousLabel; }, 5000))
            << "the previous button shows no hover face";
        expectFaces("the previous button's hover face");

        // With nothing listed, play still switches to the Pause faces; the
        // pointer stays over the button, so its hover face shows first.
        play.symbol = pauseSymbol;
        const wxPoint gap = play.face + wxPoint(16, 16);
        ClickAt(gap);
        EXPECT_TRUE(KivWaitFor([&] {
            return !NearWhite(m_screen.Colour(gap)) && faceColour(play) != playLabel;
        }, 5000)) << "the play button shows no hovered Pause face";
        expectFaces("the Pause faces' hover face");

        moveAway();
        EXPECT_TRUE(KivWaitFor([&] { return faceColour(play) == playLabel; }, 5000))
            << "the play button stays hovered";
        expectFaces("the Pause faces' label face");

        KivSendDeleteWindow(window);
        EXPECT_EQ(KivWaitExit(pid, 20000), 0);
    }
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
        unsigned long window;
        KivEnvOverride trace("WXTRACE", c.traced ? &mask : nullptr);
        const ::testing::AssertionResult opened = StartInWindow(c.args, pid, window);
        if ( !opened )
        {
            ADD_FAILURE() << opened.message();
            continue;
        }
        KivSendDeleteWindow(window);
        EXPECT_EQ(KivWaitExit(pid, 20000), 0);

        const std::string err = KivReadBytes(ErrFile());
        const std::vector<std::string> lines = KivLinesWith(err, "Binding");
        EXPECT_EQ(KivLinesWith(err, "WARNING"), std::vector<std::string>{});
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
