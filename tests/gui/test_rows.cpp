// Library rows: the duplicate test and Add Folder on real folders.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"

#include <wx/filename.h>

#include <gtest/gtest.h>

#include <algorithm>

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
