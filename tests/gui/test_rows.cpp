// Library rows: the duplicate test and Add Folder on real folders.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"

#include <wx/filename.h>

#include <gtest/gtest.h>

#include <algorithm>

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
    p.List()->SetItemText(0, "ALBUM");
    EXPECT_FALSE(p.AddFile("/m/Album/a.mp3"));
    // ...but a label edited to other text no longer finds its path.
    p.List()->SetItemText(1, "Renamed");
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
    const std::vector<wxString> paths = p.Column(KivDlg::COL_PATH);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.back(), own);
    EXPECT_NE(IndexOf(paths, z), -1);
    // A's file came once, by whichever road the walk took first.
    const long viaA = IndexOf(paths, x);
    const long viaB = IndexOf(paths, root + "/B/sideways/x.mp3");
    EXPECT_TRUE((viaA == -1) != (viaB == -1)) << paths[0] << " " << paths[1];
}
