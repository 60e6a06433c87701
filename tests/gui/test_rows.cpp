// Library rows: the duplicate test and Add Folder on real folders.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"
#include "player/files/KivSettingsFile.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/timer.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using RowsTest = KivPlayerTest;

TEST_F(RowsTest, DuplicateTest)
{
    KivDlgTestAccess p(dialog);
    struct Step
    {
        const char* label;
        const char* path;
        bool appended;
    };
    const Step steps[] = {
        {"first path", "/m/Album/01 a.mp3", true},
        {"same path again", "/m/Album/01 a.mp3", false},
        {"same label, other folder", "/n/Album/01 a.mp3", true},
        {"same label and name, third folder", "/o/Album/01 a.mp3", true},
        {"each same-label row is compared", "/n/Album/01 a.mp3", false},
        {"path differing only in letter case", "/m/album/01 a.mp3", true},
        {"label in other case, same path as an existing row", "/m/ALBUM/01 a.mp3", true},
        {"file in the root: empty label", "/x.mp3", true},
        {"file in the root again", "/x.mp3", false},
        {"label that only begins like another", "/m/Al/01 a.mp3", true},
    };
    int rows = 0;
    for ( const Step& s : steps )
    {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(p.AddFile(s.path), s.appended);
        rows += s.appended ? 1 : 0;
        EXPECT_EQ(p.List()->GetItemCount(), rows);
    }
    EXPECT_EQ(p.Column(KivDlg::COL_DIRECTORY)[5], "");
    EXPECT_EQ(p.Column(KivDlg::COL_QUEUE), std::vector<wxString>(rows, wxString()));
}

TEST_F(RowsTest, EditedLabelsAndLetterCase)
{
    KivDlgTestAccess p(dialog);
    ASSERT_TRUE(p.AddFile("/m/Album/a.mp3"));
    ASSERT_TRUE(p.AddFile("/m/Other/b.mp3"));

    // The label is searched without regard to case...
    p.List()->SetCell(0, KivDlg::COL_DIRECTORY, "ALBUM");
    EXPECT_FALSE(p.AddFile("/m/Album/a.mp3"));
    // ...but a label edited to other text no longer finds its path.
    p.List()->SetCell(1, KivDlg::COL_DIRECTORY, "Renamed");
    EXPECT_TRUE(p.AddFile("/m/Other/b.mp3"));
    EXPECT_EQ(p.Column(KivDlg::COL_PATH),
              (std::vector<wxString>{"/m/Album/a.mp3", "/m/Other/b.mp3", "/m/Other/b.mp3"}));
}

namespace
{
wxString Touch(const wxString& folder, const wxString& relative)
{
    const wxString path = folder + "/" + relative;
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
    KivWriteBytes(path, std::string());
    return path;
}

// After a command that left files out: the rows it listed, and the one
// warning that says how many it left out.
void ExpectLeftOut(const KivLogCapture& log, const std::vector<wxString>& listed,
                   const std::vector<wxString>& rows, const char* warning)
{
    EXPECT_EQ(rows, listed);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Messages()[0].Contains(warning)) << log.Messages()[0];
}

long IndexOf(const std::vector<wxString>& paths, const wxString& path)
{
    auto it = std::find(paths.begin(), paths.end(), path);
    return it == paths.end() ? -1 : it - paths.begin();
}
}

TEST_F(RowsTest, AddFolderWalksSubfoldersFirstAndTakesHiddenFiles)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const wxString own = Touch(root, "own.mp3");
    const wxString a1 = Touch(root, "A/a1.mp3");
    const wxString deep = Touch(root, "A/Deep/deep.mp3");
    const wxString b1 = Touch(root, "B/b1.mp3");
    const wxString hidden = Touch(root, "B/.hidden.mp3");
    const wxString inHidden = Touch(root, ".secret/s.mp3");
    Touch(root, "A/notes.txt");
    Touch(root, "Empty/cover.jpg");
    Touch(root, "B/song.mp3.txt");

    p.AddFolder(root);
    const std::vector<wxString> paths = p.Column(KivDlg::COL_PATH);
    ASSERT_EQ(paths.size(), 6u);
    for ( const wxString& f : {own, a1, deep, b1, hidden, inHidden} )
        EXPECT_NE(IndexOf(paths, f), -1) << f;

    // A folder's own files come after everything below it.
    EXPECT_EQ(IndexOf(paths, own), 5);
    EXPECT_LT(IndexOf(paths, deep), IndexOf(paths, a1));
    // Each subfolder is walked in full before the next.
    EXPECT_EQ(std::abs(IndexOf(paths, deep) - IndexOf(paths, a1)), 1);
    EXPECT_EQ(std::abs(IndexOf(paths, b1) - IndexOf(paths, hidden)), 1);

    // Cells by the file-name rule.
    const long row = IndexOf(paths, hidden);
    EXPECT_EQ(p.List()->GetItemText(row, KivDlg::COL_DIRECTORY), "B");
    EXPECT_EQ(p.List()->GetItemText(row, KivDlg::COL_NAME), ".hidden");

    // The same folder again adds nothing; a missing folder adds nothing.
    p.AddFolder(root);
    p.AddFolder(root + "/NoSuchFolder");
    p.AddFolder(root + "/Empty");
    EXPECT_EQ(p.Column(KivDlg::COL_PATH), paths);
}

TEST_F(RowsTest, AddFolderAfterAddFilesOfTheSameFile)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const wxString file = Touch(root, "Album/01.mp3");
    ASSERT_TRUE(p.AddFile(file));
    p.AddFolder(root);
    EXPECT_EQ(p.List()->GetItemCount(), 1);
}

namespace
{
std::vector<wxString> Sorted(std::vector<wxString> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

void MakeLink(const wxString& target, const wxString& path)
{
    ASSERT_EQ(symlink(KivBytesOf(target).c_str(), KivBytesOf(path).c_str()), 0) << path;
}

wxString SettingsFile()
{
    KivSettingsLocation where;
    EXPECT_TRUE(KivLocateSettings(where));
    return where.file;
}

// The GTK file chooser on screen; wxWidgets does not count its file and
// folder dialogs among its top-level windows.
GtkWidget* ShownChooser()
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for ( GList* w = windows; w; w = w->next )
        if ( GTK_IS_FILE_CHOOSER(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) )
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// A GTK chooser answered as a user would, driven by a timer, since the test
// itself waits inside ShowModal: each tick a subclass moves it on, and once
// it is ready Open is pressed; after 5 s it cancels, so a failure never
// leaves the dialog open.
class ChooserAnswer : public wxTimer
{
public:
    ChooserAnswer() { Start(20); }

    bool Answered() const { return m_answered; }

    void Notify() override
    {
        GtkWidget* widget = ShownChooser();
        if ( ++m_ticks > 250 )
        {
            Stop();
            if ( widget )
                gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
            return;
        }
        if ( !widget || !Ready(GTK_FILE_CHOOSER(widget)) )
            return;
        Stop();
        m_answered = true;
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    }

protected:
    // One step towards the answer; true once Open may be pressed.
    virtual bool Ready(GtkFileChooser* chooser) = 0;

private:
    int m_ticks = 0;
    bool m_answered = false;
};

// The file dialog: it is sent to folder, and every file there is selected
// (Ctrl+A).
class FileChooserAnswer : public ChooserAnswer
{
public:
    FileChooserAnswer(const wxString& folder, size_t files) : m_folder(folder), m_files(files) {}

protected:
    bool Ready(GtkFileChooser* chooser) override
    {
        if ( !m_opened )
        {
            gtk_file_chooser_set_current_folder(chooser, KivBytesOf(m_folder).c_str());
            m_opened = true;
            return false;
        }
        // The folder loads in the background: select again until all are in.
        gtk_file_chooser_select_all(chooser);
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        const size_t count = g_slist_length(chosen);
        g_slist_free_full(chosen, g_free);
        return count == m_files;
    }

private:
    wxString m_folder;
    size_t m_files;
    bool m_opened = false;
};

// The folder dialog: it is sent to folder, and Open is pressed once it
// shows that folder.
class FolderChooserAnswer : public ChooserAnswer
{
public:
    explicit FolderChooserAnswer(const wxString& folder) : m_folder(KivBytesOf(folder)) {}

protected:
    bool Ready(GtkFileChooser* chooser) override
    {
        gchar* shown = gtk_file_chooser_get_current_folder(chooser);
        const bool there = shown && m_folder == shown;
        g_free(shown);
        if ( !there )
            gtk_file_chooser_set_current_folder(chooser, m_folder.c_str());
        return there;
    }

private:
    std::string m_folder;
};
}

TEST_F(RowsTest, AddFolderTakesEveryLetterCaseAndRegularFilesOnly)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const wxString lower = Touch(root, "a.mp3");
    const wxString upper = Touch(root, "B.MP3");
    const wxString mixed = Touch(root, "sub/c.Mp3");
    ASSERT_EQ(mkfifo(KivBytesOf(root + "/fifo.mp3").c_str(), 0644), 0);
    MakeLink("nowhere.mp3", root + "/dangling.mp3");
    MakeLink("/dev/null", root + "/device.mp3");
    MakeLink("a.mp3", root + "/link.mp3");

    p.AddFolder(root);
    const std::vector<wxString> paths = p.Column(KivDlg::COL_PATH);
    EXPECT_EQ(Sorted(paths), Sorted({lower, upper, mixed, root + "/link.mp3"}));
    EXPECT_EQ(IndexOf(paths, mixed), 0);
    // The file-name rule as before: only the extension's case was new.
    const long row = IndexOf(paths, upper);
    ASSERT_NE(row, -1);
    EXPECT_EQ(p.List()->GetItemText(row, KivDlg::COL_NAME), "B");
    EXPECT_EQ(p.List()->GetItemText(0, KivDlg::COL_NAME), "c");
    EXPECT_EQ(p.List()->GetItemText(0, KivDlg::COL_DIRECTORY), "sub");
}

// An album's tracks come in by number, whatever order the file system keeps
// them in: the files are made in a shuffled order, and the folder is chosen
// in the real folder dialog of "Add Folder".
TEST_F(RowsTest, AddFolderListsEachFolderInNameOrder)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const std::vector<wxString> folders = {"Bonus", "disc 1", "Disc 2", "Disc 10"};
    const std::vector<wxString> files = {"Intro.mp3",    "Track 1.mp3",  "Track 2.mp3",
                                         "Track 3.mp3",  "track 05.mp3", "Track 9.mp3",
                                         "Track 10.mp3", "Track 11.mp3", "Track 20.mp3",
                                         "Track 100.mp3"};
    std::vector<wxString> expected;
    for ( const wxString& folder : folders )
        for ( const wxString& file : files )
            expected.push_back(root + "/" + folder + "/" + file);
    std::vector<wxString> made = expected;
    std::shuffle(made.begin(), made.end(), std::mt19937(20));
    for ( const wxString& path : made )
        Touch(root, path.Mid(root.length() + 1));

    FolderChooserAnswer answer(root);
    p.Menu(ID_MNU_ADDFOLDER);
    ASSERT_TRUE(answer.Answered()) << "the folder dialog did not take the folder";
    EXPECT_EQ(p.Column(KivDlg::COL_PATH), expected);
    EXPECT_EQ(p.Column(KivDlg::COL_DIRECTORY)[39], "Disc 10");
    EXPECT_EQ(p.Column(KivDlg::COL_NAME)[39], "Track 100");
}

// A link into the chosen folder is no second road to its files: they come
// in under their own path, and adding their folder later adds nothing. A
// link that leads outside still brings its files.
TEST_F(RowsTest, AddFolderTakesFilesBehindLinksIntoItUnderTheirOwnPath)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const wxString outside = KivTempDir();
    const wxString own = Touch(root, "Album/a.mp3");
    Touch(outside, "o.mp3");
    MakeLink("Album", root + "/0 shortcut");
    MakeLink(outside, root + "/Z external");

    p.AddFolder(root);
    const std::vector<wxString> rows = {own, root + "/Z external/o.mp3"};
    EXPECT_EQ(p.Column(KivDlg::COL_PATH), rows);
    EXPECT_EQ(p.List()->GetItemText(0, KivDlg::COL_DIRECTORY), "Album");
    p.AddFolder(root + "/Album");
    EXPECT_EQ(p.Column(KivDlg::COL_PATH), rows);
}

TEST_F(RowsTest, AddFolderWalksLinksIntoLoopsOnce)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    const wxString own = Touch(root, "y.mp3");
    const wxString x = Touch(root, "A/x.mp3");
    const wxString z = Touch(root, "B/z.mp3");
    // wxDir's walk listed each file 41 times with one such link and did not
    // come back within a minute with two.
    MakeLink("..", root + "/A/up");
    MakeLink("..", root + "/B/up");
    MakeLink("../A", root + "/B/sideways");

    p.AddFolder(root);
    // A's file comes once and under its own path: the link beside it leads
    // into the chosen folder.
    EXPECT_EQ(p.Column(KivDlg::COL_PATH), (std::vector<wxString>{x, z, own}));
}

// A name with a line feed would come back from the settings file as two
// rows, the second a relative path; it is left out and the user told once.
TEST_F(RowsTest, AddFolderLeavesOutAPathWithALineFeed)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    Touch(root, "new\nline.mp3");
    const wxString ok = Touch(root, "ok.mp3");
    {
        KivLogCapture log;
        p.AddFolder(root);
        ExpectLeftOut(log, {ok}, p.Column(KivDlg::COL_PATH), "Warning: 1 file was not added");
    }
    const wxString settings = SettingsFile();
    KivClosePlayer(dialog);
    EXPECT_EQ(KivReadBytes(settings), "0\n" + KivBytesOf(ok) + "\n");
}

TEST_F(RowsTest, AddFolderLineBreaksInFoldersAndInsideNames)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    Touch(root, "two\nlines/in.mp3");
    Touch(root, "x\n.mp3");
    // A carriage return inside a name survives a line file.
    const wxString kept = Touch(root, "a\rb.mp3");
    {
        KivLogCapture log;
        p.AddFolder(root);
        ExpectLeftOut(log, {kept}, p.Column(KivDlg::COL_PATH), "Warning: 2 files were not added");
    }
    {
        // Every command that leaves files out says so; one that leaves
        // nothing out says nothing.
        KivLogCapture log;
        p.AddFolder(root + "/two\nlines/..");
        EXPECT_EQ(log.Messages().size(), 1u);
        const wxString plain = KivTempDir();
        Touch(plain, "plain.mp3");
        p.AddFolder(plain);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    const std::vector<wxString> rows = p.Column(KivDlg::COL_PATH);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], kept);
    // What the settings file carries comes back whole.
    const wxString appData = wxGetenv("APPDATA");
    KivClosePlayer(dialog);
    dialog = KivOpenPlayer(appData);
    EXPECT_EQ(KivDlgTestAccess(dialog).Column(KivDlg::COL_PATH), rows);
}

TEST_F(RowsTest, AddFilesLeavesOutAPathWithALineFeed)
{
    KivDlgTestAccess p(dialog);
    const wxString root = KivTempDir();
    Touch(root, "new\nline.mp3");
    const wxString ok = Touch(root, "ok.mp3");
    KivLogCapture log;
    FileChooserAnswer answer(root, 2);
    p.Menu(ID_MNU_ADDFILES);
    ASSERT_TRUE(answer.Answered()) << "the file dialog did not take both files";
    ExpectLeftOut(log, {ok}, p.Column(KivDlg::COL_PATH), "Warning: 1 file was not added");
}
