// The real GTK file dialogs of the player, driven by real keystrokes: which
// files they offer, and what a save writes for the name the user typed.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"

#include <wx/filename.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using FileDialogTest = KivPlayerTest;

namespace
{
// The shown GTK top-level window of this kind (file chooser, message box).
GtkWindow* ShownWindow(GType type)
{
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for ( GList* l = all; l; l = l->next )
    {
        if ( G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) )
            found = GTK_WINDOW(l->data);
    }
    g_list_free(all);
    return found;
}

unsigned long XidOf(GtkWindow* window)
{
    return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
}

bool ViewableOnTheServer(GtkWindow* window)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XSync(display, False);
    XWindowAttributes a;
    return XGetWindowAttributes(display, XidOf(window), &a) && a.map_state == IsViewable;
}

// No window manager gives a new dialog the focus: the test does, once the X
// server shows the dialog (GTK counts it mapped a little earlier).
void Focus(GtkWindow* window)
{
    ASSERT_TRUE(KivWaitFor([&] { return ViewableOnTheServer(window); }, 3000));
    KivXdo({"windowfocus", "--sync", wxString::Format("%lu", XidOf(window))});
    KivWaitFor([&] { return gtk_window_is_active(window) != 0; }, 2000);
}

// What the user does in one dialog: run once, when a window of its kind shows.
struct Step
{
    GType type;
    std::function<void(GtkWindow*)> act;
};

// Runs the command with this menu id and plays the steps in the modal
// dialogs it opens. A dialog that no step expects, or a step whose dialog
// never comes, is closed as the window manager would, so the command ends;
// returns how many steps ran.
size_t RunWithDialogs(const KivDlgTestAccess& p, int id, const std::vector<Step>& steps)
{
    size_t next = 0;
    bool busy = false;
    int idleTicks = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if ( busy )
            return;
        busy = true;
        if ( next < steps.size() )
        {
            if ( GtkWindow* w = ShownWindow(steps[next].type) )
            {
                steps[next++].act(w);
                idleTicks = 0;
            }
        }
        if ( ++idleTicks > 200 )
        {
            // Nothing for 10 s: give up on every dialog still shown.
            for ( GType type : {GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_TYPE_MESSAGE_DIALOG} )
                if ( GtkWindow* w = ShownWindow(type) )
                    KivSendDeleteWindow(XidOf(w));
        }
        busy = false;
    });
    poll.Start(50);
    p.Menu(id);
    poll.Stop();
    return next;
}

wxString CurrentName(GtkWindow* chooser)
{
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    const wxString text = wxString::FromUTF8(name ? name : "");
    g_free(name);
    return text;
}

// Types a file name into the save dialog as a user does, and presses Enter.
Step TypeName(const wxString& name)
{
    return {GTK_TYPE_FILE_CHOOSER_DIALOG, [name](GtkWindow* w) {
        Focus(w);
        KivXdo({"type", "--delay", "30", name});
        // GTK may complete the name in place from the files it lists; a
        // user takes the completion away before pressing Enter.
        KivWaitFor([&] { return CurrentName(w).StartsWith(name); }, 3000);
        if ( CurrentName(w) != name )
            KivXdotoolKey("Delete");
        EXPECT_TRUE(KivWaitFor([&] { return CurrentName(w) == name; }, 3000))
            << "the dialog holds \"" << CurrentName(w) << "\"";
        // An Enter that comes while the entry still weighs a completion is
        // taken by the completion; the user presses it again.
        auto gone = [w] { return !gtk_widget_get_mapped(GTK_WIDGET(w)); };
        for ( int press = 0; press < 5 && !gone(); ++press )
        {
            KivXdotoolKey("Return");
            KivWaitFor(gone, 1000);
        }
        EXPECT_TRUE(gone()) << "Enter did not close the save dialog";
    }};
}

// Answers the player's question about replacing a file (GTK's own asks the
// same words, untitled): Enter takes its default, Replace.
Step Answer(bool replace, wxString* question)
{
    return {GTK_TYPE_MESSAGE_DIALOG, [replace, question](GtkWindow* w) {
        EXPECT_STREQ(gtk_window_get_title(w), "Save Playlist as ...") << "not the player's question";
        EXPECT_EQ(ShownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG), nullptr) << "asked inside the file dialog";
        gchar* text = nullptr;
        gchar* secondary = nullptr;
        g_object_get(w, "text", &text, "secondary-text", &secondary, nullptr);
        *question = wxString::FromUTF8(text ? text : "") + "\n" + wxString::FromUTF8(secondary ? secondary : "");
        g_free(text);
        g_free(secondary);
        Focus(w);
        KivXdotoolKey(replace ? "Return" : "alt+c");
    }};
}

// Notes which file names the dialog's own filter lets through, then cancels it.
Step Offered(const std::vector<std::string>& names, std::vector<std::string>* offered,
             wxString* filterName)
{
    return {GTK_TYPE_FILE_CHOOSER_DIALOG, [=](GtkWindow* w) {
        GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
        ASSERT_TRUE(filter != nullptr);
        *filterName = wxString::FromUTF8(gtk_file_filter_get_name(filter));
        for ( const std::string& name : names )
        {
            GtkFileFilterInfo info = {};
            info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
            const std::string full = "/m/" + name;
            info.filename = full.c_str();
            info.display_name = name.c_str();
            if ( gtk_file_filter_filter(filter, &info) )
                offered->push_back(name);
        }
        KivSendDeleteWindow(XidOf(w));
    }};
}

// Puts the working directory back: the save dialog moves it.
class KeepWorkingDirectory
{
public:
    KeepWorkingDirectory() : m_cwd(wxGetCwd()) {}
    ~KeepWorkingDirectory() { wxSetWorkingDirectory(m_cwd); }

private:
    wxString m_cwd;
};

const std::string OldBytes = "VEMO Playlist\n/m/old.mp3\n";
const std::string NewBytes = "VEMO Playlist\n/m/a.mp3\n";
}

TEST_F(FileDialogTest, SaveGivesABareNameTheExtensionAndAsksBeforeReplacing)
{
    KivDlgTestAccess p(dialog);
    ASSERT_TRUE(p.AddFile("/m/a.mp3"));
    KeepWorkingDirectory keep;
    struct Case
    {
        const char* label;
        const char* typed;
        const char* existing;   // a file there before, holding OldBytes
        int answer;             // -1: no question; 0: "no"; 1: "yes"
        const char* written;    // the file that then holds NewBytes, or nullptr
    };
    const Case cases[] = {
        {"bare name", "mylist", nullptr, -1, "mylist.vepl"},
        {"name with .vepl", "a.vepl", nullptr, -1, "a.vepl"},
        {"other extension", "list.txt", nullptr, -1, "list.txt"},
        {"leading dot only", ".hidden", nullptr, -1, ".hidden.vepl"},
        {"bare name whose playlist exists, replaced", "mylist", "mylist.vepl", 1, "mylist.vepl"},
        {"bare name whose playlist exists, kept", "mylist", "mylist.vepl", 0, nullptr},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString folder = KivTempDir();
        ASSERT_TRUE(wxSetWorkingDirectory(folder));
        if ( c.existing )
            KivWriteBytes(folder + "/" + c.existing, OldBytes);
        wxString question;
        std::vector<Step> steps{TypeName(c.typed)};
        if ( c.answer >= 0 )
            steps.push_back(Answer(c.answer == 1, &question));
        EXPECT_EQ(RunWithDialogs(p, ID_MNU_SAVEPLAYLIST, steps), steps.size());

        std::vector<std::string> expected;
        if ( c.written )
            expected.push_back(c.written);
        if ( c.existing && (!c.written || std::string(c.written) != c.existing) )
            expected.push_back(c.existing);
        std::vector<std::string> names = KivFolderNames(folder);
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        if ( c.written )
        {
            EXPECT_EQ(KivReadBytes(folder + "/" + c.written), NewBytes);
        }
        if ( c.existing && c.answer == 0 )
        {
            EXPECT_EQ(KivReadBytes(folder + "/" + c.existing), OldBytes) << "\"no\" writes nothing";
        }
        if ( c.answer >= 0 )
        {
            const wxString name = wxFileName(folder).GetFullName();
            EXPECT_EQ(question, wxString::FromUTF8("A file named “mylist.vepl” already exists.  "
                                                   "Do you want to replace it?\n"
                                                   "The file already exists in “")
                                    + name + wxString::FromUTF8("”.  Replacing it will overwrite its contents."));
        }
    }
}

TEST_F(FileDialogTest, FiltersOfferTheirFilesInAnyLetterCase)
{
    KivDlgTestAccess p(dialog);
    KeepWorkingDirectory keep;
    ASSERT_TRUE(wxSetWorkingDirectory(KivTempDir()));
    const std::vector<std::string> names = {"a.mp3", "B.MP3", "c.Mp3", "UP.VEPL", "d.vepl",
                                            "e.Vepl", "f.txt", "mp3", "g.mp3.txt", "h.vep"};
    struct Case
    {
        int id;
        const char* shown;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {ID_MNU_ADDFILES, "mp3 files(*mp3)", {"a.mp3", "B.MP3", "c.Mp3"}},
        {ID_MNU_LOADPLAYLIST, "VEMO Playlist(*.vepl)", {"UP.VEPL", "d.vepl", "e.Vepl"}},
        {ID_MNU_SAVEPLAYLIST, "VEMO Playlist(*.vepl)", {"UP.VEPL", "d.vepl", "e.Vepl"}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> offered;
        wxString filterName;
        EXPECT_EQ(RunWithDialogs(p, c.id, {Offered(names, &offered, &filterName)}), 1u);
        EXPECT_EQ(filterName, c.shown) << "the user reads the filter as before";
        EXPECT_EQ(offered, c.offered);
    }
    EXPECT_EQ(p.List()->GetItemCount(), 0);
}

TEST_F(FileDialogTest, AddFilesTakesEveryMp3TheDialogLists)
{
    KivDlgTestAccess p(dialog);
    KeepWorkingDirectory keep;
    const wxString folder = KivTempDir();
    ASSERT_TRUE(wxSetWorkingDirectory(folder));
    for ( const char* name : {"a.mp3", "B.MP3", "c.Mp3", "d.txt", "e.vepl"} )
        KivWriteBytes(folder + "/" + name, "x");
    const Step selectAll{GTK_TYPE_FILE_CHOOSER_DIALOG, [](GtkWindow* w) {
        Focus(w);
        // The dialog lists the folder's files once it has read it.
        auto count = [w] {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(w));
            const guint n = g_slist_length(files);
            g_slist_free_full(files, g_free);
            return n;
        };
        EXPECT_TRUE(KivWaitFor([&] { KivXdotoolKey("ctrl+a"); return count() == 3; }, 5000))
            << "the dialog selected " << count() << " files";
        KivXdotoolKey("Return");
    }};
    EXPECT_EQ(RunWithDialogs(p, ID_MNU_ADDFILES, {selectAll}), 1u);
    std::vector<wxString> names = p.Column(KivDlg::COL_NAME);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<wxString>{"B", "a", "c"}));
}
