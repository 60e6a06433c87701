// The real program as a user starts it: GTK has nothing to complain about
// while it opens, shows the search bar, opens its menus and closes.
#include "KivTestSupport.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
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

// The program's own window titled "VEMO", once the X server shows it.
unsigned long OpenedWindow(Screen& screen)
{
    unsigned long found = 0;
    KivWaitFor([&] {
        for ( unsigned long w : KivFindWindows("VEMO") )
            if ( screen.Viewable(w) )
                found = w;
        return found != 0;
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
    const unsigned long window = OpenedWindow(m_screen);
    if ( !window )
    {
        KivWaitExit(pid, 0);
        FAIL() << "the program showed no window titled VEMO";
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
    EXPECT_EQ(KivGtkComplaints(KivReadBytes(ErrFile())), std::vector<std::string>{});
}
