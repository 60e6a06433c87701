// The library list holds its rows itself. Whatever commands run, it must
// show the rows, cells, selection and focus a plain list control filled row
// by row shows; label edits made with real keys must reach its rows; and no
// cell, however long or whatever its bytes, is drawn whole.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"
#include "KivWalkOrder.h"
#include "player/files/KivLineReader.h"
#include "player/files/KivPlaylistFile.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

using LibraryListTest = KivPlayerTest;

namespace
{
// A plain report list filled and changed the way the list control's own
// calls do it, one row at a time: the reference the library list must match.
class PlainLibrary
{
public:
    explicit PlainLibrary(wxWindow* parent)
        : m_list(new wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 200),
                                wxLC_REPORT | wxLC_EDIT_LABELS))
    {
        for ( const char* heading : {"Directory", "Name", "Path", "Queue"} )
            m_list->InsertColumn(m_list->GetColumnCount(), heading);
    }
    ~PlainLibrary() { m_list->Destroy(); }

    wxListCtrl* List() const { return m_list; }

    void Append(const wxString& directory, const wxString& name, const wxString& path)
    {
        const long row = m_list->InsertItem(m_list->GetItemCount(), directory);
        m_list->SetItem(row, KivDlg::COL_NAME, name, -1);
        m_list->SetItem(row, KivDlg::COL_PATH, path, -1);
    }

    // Every row whose whole label matches, letter case aside, then the exact
    // path. (The toolkit's own FindItem never finds an empty label, where
    // the duplicate test does.)
    bool Listed(const wxString& directory, const wxString& path) const
    {
        for ( long row = 0; row < m_list->GetItemCount(); ++row )
        {
            if ( m_list->GetItemText(row, KivDlg::COL_DIRECTORY).CmpNoCase(directory) == 0
                 && m_list->GetItemText(row, KivDlg::COL_PATH) == path )
                return true;
        }
        return false;
    }

    void AppendUnlisted(const wxString& directory, const wxString& name, const wxString& path)
    {
        if ( !Listed(directory, path) )
            Append(directory, name, path);
    }

    void AddFile(const wxString& path)
    {
        AppendUnlisted(KivCutDirectory(path), KivCutName(path), path);
    }

    // wxDir's files, in the order Add Folder lists them.
    void AddFolder(const wxString& folder)
    {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.mp3", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        std::vector<std::string> paths;
        for ( const wxString& file : files )
            paths.push_back(KivBytesOf(file));
        for ( const std::string& file : KivInWalkOrder(KivBytesOf(folder), paths) )
        {
            const KivRowCells cells = KivFileNameCells(KivTextOf(file));
            AppendUnlisted(cells.directory, cells.name, cells.path);
        }
    }

    void LoadPlaylist(const wxString& file)
    {
        KivLineReader reader(file);
        wxString line;
        if ( !reader.Next(line) || !KivIsPlaylistHeader(line) )
            return;
        while ( reader.Next(line) )
            if ( !line.empty() )
                AddFile(line);
    }

    void SelectAll()
    {
        for ( long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_DONTCARE); row != -1;
              row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_DONTCARE) )
            m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    void DeleteSelected()
    {
        for ( long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
              row = m_list->GetNextItem(row - 1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
            m_list->DeleteItem(row);
    }

    void QueueFirstSelected()
    {
        const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if ( row == -1 )
            return;
        m_list->SetItem(row, KivDlg::COL_QUEUE, wxString::Format("%d", ++m_queued), -1);
    }

private:
    wxListCtrl* m_list;
    int m_queued = 0;
};

struct ListState
{
    std::vector<std::array<wxString, 4>> rows;
    std::vector<long> selected;
    long focused = -1;
};

ListState StateOf(wxListCtrl* list, const std::function<wxString(long, int)>& cell)
{
    ListState s;
    for ( long row = 0; row < list->GetItemCount(); ++row )
        s.rows.push_back({cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3)});
    for ( long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
          row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
        s.selected.push_back(row);
    s.focused = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    return s;
}

// Edits a row's label in the control's own editor, then accepts or cancels.
void EditLabel(wxListCtrl* list, long row, const wxString& text, bool cancel)
{
    list->EditLabel(row);
    wxTextCtrl* editor = list->GetEditControl();
    ASSERT_TRUE(editor != nullptr) << "no editor for row " << row;
    editor->SetValue(text);
    list->EndEditLabel(cancel);
    KivYield();
}

// A tree of a few folders, two of them sharing a name, and a hidden file.
wxString MakeTree()
{
    const wxString root = KivTempDir();
    const char* const files[] = {"A/Album/one.mp3", "A/Album/two.mp3", "B/Album/one.mp3",
                                 "B/Album/.hidden.mp3", "B/Disc/three", "C/x.y/four.mp3", "five.mp3"};
    for ( const char* file : files )
    {
        const wxString path = root + "/" + file;
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        KivWriteBytes(path, "");
    }
    return root;
}

wxString MakePlaylist(const std::vector<wxString>& paths)
{
    wxString text = wxString(KivPlaylistHeader) + "\n";
    for ( const wxString& path : paths )
        text += path + "\n";
    const wxString file = KivTempDir() + "/list.vepl";
    KivWriteBytes(file, KivBytesOf(text));
    return file;
}
}

TEST_F(LibraryListTest, RandomCommandsMatchAPlainListFilledRowByRow)
{
    KivDlgTestAccess p(dialog);
    KivLibraryList* ours = p.List();
    PlainLibrary plain(dialog);
    const wxString tree = MakeTree();
    const std::vector<wxString> paths = {
        "/music/Album/one.mp3", "/music/ALBUM/one.mp3", "/other/Album/one.mp3", "/music/Album/song",
        "/x.mp3", "/music/Vol.2/a.b.mp3", tree + "/A/Album/one.mp3", "/music/album/One.mp3",
    };
    const wxString playlist = MakePlaylist({paths[0], paths[2], "", paths[5], paths[0], tree + "/C/x.y/four.mp3"});
    const std::vector<wxString> labels = {"Album", "ALBUM", "Renamed", "", "x.y"};

    std::mt19937 engine(2024);
    auto pick = [&engine](size_t n) { return static_cast<size_t>(engine() % n); };
    for ( int step = 0; step < 400; ++step )
    {
        SCOPED_TRACE(step);
        const long count = ours->GetItemCount();
        const size_t what = pick(12);
        if ( what == 0 )
        {
            const wxString& path = paths[pick(paths.size())];
            p.AddFile(path);
            plain.AddFile(path);
        }
        else if ( what == 1 )
        {
            p.AddFolder(tree);
            plain.AddFolder(tree);
        }
        else if ( what == 2 )
        {
            p.LoadPlaylist(playlist);
            plain.LoadPlaylist(playlist);
        }
        else if ( what == 3 && count > 0 )
        {
            const long row = static_cast<long>(pick(count));
            const wxString label = labels[pick(labels.size())];
            const bool cancel = pick(4) == 0;
            EditLabel(ours, row, label, cancel);
            EditLabel(plain.List(), row, label, cancel);
        }
        else if ( what == 4 )
        {
            p.QueueFirstSelected();
            plain.QueueFirstSelected();
        }
        else if ( what == 5 )
        {
            p.SelectAllRows();
            plain.SelectAll();
        }
        else if ( what <= 7 )
        {
            p.DeleteSelectedRows();
            plain.DeleteSelected();
        }
        else if ( what == 11 && count > 0 )
        {
            // A Ctrl+click taking one row out of the selection.
            const long row = static_cast<long>(pick(count));
            for ( wxListCtrl* list : {static_cast<wxListCtrl*>(ours), plain.List()} )
                list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        }
        else if ( count > 0 )
        {
            // A new selection and focus, set on both alike.
            const long focus = static_cast<long>(pick(count));
            for ( wxListCtrl* list : {static_cast<wxListCtrl*>(ours), plain.List()} )
            {
                list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
                list->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            }
            for ( long row = 0; row < count; ++row )
                if ( pick(3) == 0 )
                    for ( wxListCtrl* list : {static_cast<wxListCtrl*>(ours), plain.List()} )
                        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        KivYield();

        const ListState mine = StateOf(ours, [&](long row, int column) { return ours->Cell(row, column); });
        const ListState theirs = StateOf(plain.List(), [&](long row, int column) {
            return plain.List()->GetItemText(row, column);
        });
        ASSERT_EQ(mine.rows.size(), theirs.rows.size());
        for ( size_t row = 0; row < mine.rows.size(); ++row )
            for ( int column = 0; column < 4; ++column )
                ASSERT_EQ(mine.rows[row][column].utf8_string(), theirs.rows[row][column].utf8_string())
                    << "row " << row << " column " << column;
        ASSERT_EQ(mine.selected, theirs.selected);
        ASSERT_EQ(mine.focused, theirs.focused);
        // What the control draws is what it holds, for text this short.
        for ( long row = 0; row < ours->GetItemCount(); ++row )
            for ( int column = 0; column < 4; ++column )
                ASSERT_EQ(ours->GetItemText(row, column).utf8_string(), mine.rows[row][column].utf8_string());
    }
}

namespace
{
wxString SongPath(int row)
{
    return wxString::Format("/music/Dir%d/song%d.mp3", row, row);
}

// Rows whose labels are what the cutting rule gives their paths, so adding a
// path again is a duplicate until its label changes.
void FillSongs(const KivDlgTestAccess& p, int count)
{
    for ( int row = 0; row < count; ++row )
        EXPECT_TRUE(p.AddFile(SongPath(row)));
}

void Focus(wxListCtrl* list, long row)
{
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    KivGiveFocus(list);
}

// A click on a row's label that is already the focused row: the slow second
// click the list answers with its editor.
void ClickLabel(wxListCtrl* list, long row)
{
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect, wxLIST_RECT_LABEL));
    const wxPoint at = list->ClientToScreen(wxPoint(rect.x + 8, rect.y + rect.height / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    KivYield();
    sim.MouseClick();
    KivYield();
}
}

// A slow second click opens the label's editor (the list has no key for it,
// as the native one has none); the text typed is kept after Return and
// dropped after Escape. The duplicate test then goes by the
// new label, and the settings file keeps every path.
TEST_F(LibraryListTest, LabelsEditedWithRealKeysReachTheRows)
{
    KivDlgTestAccess p(dialog);
    const wxString appData = [] { wxString value; wxGetEnv("APPDATA", &value); return value; }();
    KivLibraryList* list = p.List();
    FillSongs(p, 3);

    struct Case
    {
        const char* what;
        long row;
        const char* finish;
        const char* label;   // the row's label afterwards
    };
    const Case cases[] = {
        {"typing, Return", 1, "Return", "Edited"},
        {"typing, Escape", 2, "Escape", "Dir2"},
        {"typing, keypad Enter", 0, "KP_Enter", "Edited"},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        Focus(list, c.row);
        ASSERT_TRUE(KivWaitFor([&] { return wxWindow::FindFocus() == list->GetMainWindowOfCompositeControl()
                                            || wxWindow::FindFocus() == list; }));
        ClickLabel(list, c.row);
        ASSERT_TRUE(KivWaitFor([&] { return list->GetEditControl() != nullptr; })) << "no editor";
        wxTextCtrl* editor = list->GetEditControl();
        KivGiveFocus(editor);
        // The editor opens with its text selected, so typing replaces it.
        KivXdo({"type", "Edited"});
        ASSERT_TRUE(KivWaitFor([&] { return editor->GetValue() == "Edited"; })) << editor->GetValue();
        KivXdo({"key", c.finish});
        ASSERT_TRUE(KivWaitFor([&] { return list->GetEditControl() == nullptr; })) << "the editor stayed";
        KivYield();
        EXPECT_EQ(list->Cell(c.row, KivDlg::COL_DIRECTORY), c.label);
        EXPECT_EQ(list->GetItemText(c.row, KivDlg::COL_DIRECTORY), c.label);
        EXPECT_EQ(list->Cell(c.row, KivDlg::COL_PATH), SongPath(c.row));
    }
    EXPECT_EQ(p.Column(KivDlg::COL_DIRECTORY), (std::vector<wxString>{"Edited", "Edited", "Dir2"}));

    // Rows 0 and 1 are no longer found under their old labels; row 2 is.
    EXPECT_TRUE(p.AddFile(SongPath(1)));
    EXPECT_FALSE(p.AddFile(SongPath(2)));
    EXPECT_TRUE(p.AddFile(SongPath(0)));

    KivClosePlayer(dialog);
    std::string expected = "0\n";
    for ( int row : {0, 1, 2, 1, 0} )
        expected += KivBytesOf(SongPath(row)) + "\n";
    EXPECT_EQ(KivReadBytes(appData + "/VEMO/settings.vemo"), expected);
}

// The list and the title draw a bounded form of a cell: a long path as its
// start and end, bytes that are not UTF-8 as U+FFFD. The rows, the files and
// the media control get the text whole.
TEST_F(LibraryListTest, CellsAreDrawnBoundedAndWithoutEscapes)
{
    KivDlgTestAccess p(dialog);
    KivLibraryList* list = p.List();
    const wxString odd = KivTextOf("/m/\xff\xfe dir/song\x80.mp3");
    const wxString longPath = "/long/" + wxString('a', 4 * 1000 * 1000) + "/end.mp3";
    const wxString shownOdd = wxString::FromUTF8("\xef\xbf\xbd\xef\xbf\xbd dir");
    const wxString shownOddName = wxString::FromUTF8("song\xef\xbf\xbd");
    EXPECT_TRUE(p.AddFile(odd));
    EXPECT_TRUE(p.AddFile(longPath));

    EXPECT_EQ(list->GetItemText(0, KivDlg::COL_DIRECTORY), shownOdd);
    EXPECT_EQ(list->GetItemText(0, KivDlg::COL_NAME), shownOddName);
    EXPECT_EQ(list->Cell(0, KivDlg::COL_PATH), odd);
    const wxString drawn = list->GetItemText(1, KivDlg::COL_PATH);
    EXPECT_LE(drawn.length(), 300u);
    EXPECT_TRUE(drawn.StartsWith("/long/aaa"));
    EXPECT_TRUE(drawn.EndsWith("aaa/end.mp3"));
    EXPECT_LE(list->GetItemText(1, KivDlg::COL_DIRECTORY).length(), 300u);
    EXPECT_EQ(list->Cell(1, KivDlg::COL_PATH), longPath);
    // Painting both rows returns: nothing measures the long text whole.
    list->Refresh();
    list->Update();

    ASSERT_TRUE(p.PlayAndWait(0));
    EXPECT_EQ(KivFakeMediaState().loads.back(), odd);
    EXPECT_EQ(dialog->GetTitle(), "VEMO - " + shownOdd + " - " + shownOddName);
    ASSERT_TRUE(p.PlayAndWait(1));
    EXPECT_EQ(KivFakeMediaState().loads.back(), longPath);
    EXPECT_LE(dialog->GetTitle().length(), 700u);

    // The label editor opens with the drawn form; accepted as it opened, it
    // leaves the label whole. A label typed anew is taken as typed.
    const wxString label = list->Cell(1, KivDlg::COL_DIRECTORY);
    for ( long row : {0L, 1L} )
    {
        KivGiveFocus(list);
        list->EditLabel(row);
        ASSERT_TRUE(list->GetEditControl() != nullptr);
        list->EndEditLabel(false);
        KivYield();
    }
    EXPECT_EQ(list->Cell(0, KivDlg::COL_DIRECTORY), KivTextOf("\xff\xfe dir"));
    EXPECT_TRUE(list->Cell(1, KivDlg::COL_DIRECTORY) == label) << "the long label changed";
    EditLabel(list, 0, shownOdd, false);
    EXPECT_EQ(list->Cell(0, KivDlg::COL_DIRECTORY), KivTextOf("\xff\xfe dir"));
    EditLabel(list, 0, "plain", false);
    EXPECT_EQ(list->Cell(0, KivDlg::COL_DIRECTORY), "plain");

    const wxString file = KivTempDir() + "/both.vepl";
    p.SavePlaylist(file);
    EXPECT_EQ(KivReadBytes(file), "VEMO Playlist\n" + KivBytesOf(odd) + "\n" + KivBytesOf(longPath) + "\n");
}

// A carriage return, a tab or another control character in a name is drawn
// as U+FFFD, so its row stays on one line of its own, and so does the title;
// the rows and the settings file keep the character.
TEST_F(LibraryListTest, ControlCharactersAreDrawnAsReplacements)
{
    KivDlgTestAccess p(dialog);
    KivLibraryList* list = p.List();
    const wxString appData = [] { wxString value; wxGetEnv("APPDATA", &value); return value; }();
    const wxString r(wxUniChar(0xFFFD));
    struct Case
    {
        const char* what;
        wxString path;
        wxString directory;   // as drawn
        wxString name;        // as drawn
    };
    const Case cases[] = {
        {"carriage return in the name", "/m/dir/two\rlines.mp3", "dir", "two" + r + "lines"},
        {"tab and escape in the folder", "/m/a\tb\x1b[2J/song.mp3", "a" + r + "b" + r + "[2J", "song"},
        {"the last C0 control and NUL", wxString("/m/x/") + wxUniChar(0x1F) + wxUniChar(0) + ".mp3", "x", r + r},
    };
    for ( const Case& c : cases )
        ASSERT_TRUE(p.AddFile(c.path)) << c.what;

    auto withoutControls = [](const wxString& text) {
        for ( wxUniChar ch : text )
            if ( ch.GetValue() < 0x20 )
                return false;
        return true;
    };
    for ( long row = 0; row < long(WXSIZEOF(cases)); ++row )
    {
        const Case& c = cases[row];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list->GetItemText(row, KivDlg::COL_DIRECTORY), c.directory);
        EXPECT_EQ(list->GetItemText(row, KivDlg::COL_NAME), c.name);
        const wxString drawnPath = list->GetItemText(row, KivDlg::COL_PATH);
        EXPECT_TRUE(withoutControls(drawnPath)) << drawnPath;
        EXPECT_NE(drawnPath.Find(r), wxNOT_FOUND);
        EXPECT_EQ(drawnPath.length(), c.path.length());
        EXPECT_TRUE(list->Cell(row, KivDlg::COL_PATH) == c.path) << "the stored path changed";

        ASSERT_TRUE(p.PlayAndWait(int(row)));
        EXPECT_TRUE(KivFakeMediaState().loads.back() == c.path) << "the media control got another path";
        EXPECT_EQ(dialog->GetTitle(), "VEMO - " + c.directory + " - " + c.name);
    }

    // The label editor opens with the drawn form; accepted as it opened, it
    // leaves the tab in the label.
    KivGiveFocus(list);
    list->EditLabel(1);
    ASSERT_TRUE(list->GetEditControl() != nullptr);
    EXPECT_EQ(list->GetEditControl()->GetValue(), cases[1].directory);
    list->EndEditLabel(false);
    KivYield();
    EXPECT_TRUE(list->Cell(1, KivDlg::COL_DIRECTORY) == "a\tb\x1b[2J") << "the label changed";

    KivClosePlayer(dialog);
    std::string expected = "0\n";
    for ( const Case& c : cases )
        expected += KivBytesOf(c.path) + "\n";
    EXPECT_EQ(KivReadBytes(appData + "/VEMO/settings.vemo"), expected);
    EXPECT_NE(expected.find("two\rlines"), std::string::npos);
}
