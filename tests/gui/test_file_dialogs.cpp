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
    // A question GTK asks from inside its file dialog runs a loop of its own
    // while the step that pressed Enter is still at work, and GLib runs no
    // timer again from inside its own callback: a second timer closes such
    // a question as the window manager would, so the step goes on and the
    // test sees the question instead of hanging.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if ( GtkWindow* chooser = ShownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG) )
            if ( GtkWindow* w = ShownWindow(GTK_TYPE_MESSAGE_DIALOG) )
                if ( gtk_window_get_transient_for(w) == chooser )
                    KivSendDeleteWindow(XidOf(w));
    });
    guard.Start(50);
    p.Menu(id);
    guard.Stop();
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

// The words of a message box: its text, a line break, its secondary text.
wxString QuestionOf(GtkWindow* box)
{
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(box, "text", &text, "secondary-text", &secondary, nullptr);
    const wxString question = wxString::FromUTF8(text ? text : "") + "\n"
                              + wxString::FromUTF8(secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    return question;
}

// Every message box that shows while alive, the player's and GTK's own
// alike: its title (GTK's own questions have none), then its words.
class QuestionsShown
{
public:
    QuestionsShown()
        : m_signal(g_signal_lookup("map", GTK_TYPE_WIDGET)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, OnMap, this, nullptr))
    {
    }
    ~QuestionsShown() { g_signal_remove_emission_hook(m_signal, m_hook); }
    const std::vector<std::string>& All() const { return m_shown; }

private:
    static gboolean OnMap(GSignalInvocationHint*, guint, const GValue* params, gpointer self)
    {
        GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
        if ( GTK_IS_MESSAGE_DIALOG(widget) )
        {
            const gchar* title = gtk_window_get_title(GTK_WINDOW(widget));
            const wxString shown = wxString::FromUTF8(title ? title : "(untitled)") + "\n"
                                   + QuestionOf(GTK_WINDOW(widget));
            static_cast<QuestionsShown*>(self)->m_shown.push_back(std::string(shown.utf8_str()));
        }
        return TRUE;
    }

    guint m_signal;
    gulong m_hook;
    std::vector<std::string> m_shown;
};

// Answers the player's question about replacing a file (GTK's own asks the
// same words, untitled): Enter takes its default, Replace.
Step Answer(bool replace)
{
    return {GTK_TYPE_MESSAGE_DIALOG, [replace](GtkWindow* w) {
        EXPECT_STREQ(gtk_window_get_title(w), "Save Playlist as ...") << "not the player's question";
        EXPECT_EQ(ShownWindow(GTK_TYPE_FILE_CHOOSER_DIALOG), nullptr) << "asked inside the file dialog";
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

// One question at most, the player's, about the file the save writes: GTK's
// own would ask about the name as typed, a file that may not be written.
TEST_F(FileDialogTest, SaveGivesABareNameTheExtensionAndAsksOnceBeforeReplacing)
{
    KivDlgTestAccess p(dialog);
    ASSERT_TRUE(p.AddFile("/m/a.mp3"));
    KeepWorkingDirectory keep;
    struct Case
    {
        const char* label;
        const char* typed;
        std::vector<std::string> existing;   // files there before, holding OldBytes
        const char* target;                  // the file the save writes
        const char* answer;                  // to the question about it: nullptr when none comes
    };
    const Case cases[] = {
        {"bare name", "mylist", {}, "mylist.vepl", nullptr},
        {"name with .vepl", "a.vepl", {}, "a.vepl", nullptr},
        {"other extension", "list.txt", {}, "list.txt", nullptr},
        {"leading dot only", ".hidden", {}, ".hidden.vepl", nullptr},
        {"bare name whose playlist exists, replaced", "mylist", {"mylist.vepl"}, "mylist.vepl", "Replace"},
        {"bare name whose playlist exists, kept", "mylist", {"mylist.vepl"}, "mylist.vepl", "Cancel"},
        {"name with .vepl that exists, replaced", "mylist.vepl", {"mylist.vepl"}, "mylist.vepl", "Replace"},
        {"other extension that exists, kept", "list.txt", {"list.txt"}, "list.txt", "Cancel"},
        {"bare name beside its playlist, replaced", "list2", {"list2", "list2.vepl"}, "list2.vepl", "Replace"},
        {"bare name beside its playlist, kept", "list2", {"list2", "list2.vepl"}, "list2.vepl", "Cancel"},
        {"name with .vepl beside the bare name, replaced", "list2.vepl", {"list2", "list2.vepl"},
         "list2.vepl", "Replace"},
        {"name with .vepl beside the bare name, kept", "list2.vepl", {"list2", "list2.vepl"},
         "list2.vepl", "Cancel"},
        {"bare name that exists alone", "list2", {"list2"}, "list2.vepl", nullptr},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString folder = KivTempDir();
        ASSERT_TRUE(wxSetWorkingDirectory(folder));
        for ( const std::string& name : c.existing )
            KivWriteBytes(folder + "/" + name, OldBytes);
        const bool replace = c.answer && std::string(c.answer) == "Replace";
        std::vector<Step> steps{TypeName(c.typed)};
        if ( c.answer )
            steps.push_back(Answer(replace));
        QuestionsShown questions;
        EXPECT_EQ(RunWithDialogs(p, ID_MNU_SAVEPLAYLIST, steps), steps.size());

        std::vector<std::string> expectedQuestions;
        if ( c.answer )
        {
            const std::string folderName(wxFileName(folder).GetFullName().utf8_str());
            expectedQuestions.push_back("Save Playlist as ...\n"
                                        "A file named \u201C" + std::string(c.target) + "\u201D already exists.  "
                                        "Do you want to replace it?\n"
                                        "The file already exists in \u201C" + folderName + "\u201D.  "
                                        "Replacing it will overwrite its contents.");
        }
        EXPECT_EQ(questions.All(), expectedQuestions);

        const bool written = !c.answer || replace;
        std::vector<std::string> expected = c.existing;
        if ( written && std::find(expected.begin(), expected.end(), c.target) == expected.end() )
            expected.push_back(c.target);
        std::vector<std::string> names = KivFolderNames(folder);
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        for ( const std::string& name : names )
        {
            const bool changed = written && name == c.target;
            EXPECT_EQ(KivReadBytes(folder + "/" + name), changed ? NewBytes : OldBytes) << name;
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
