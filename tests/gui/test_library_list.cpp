// The library list holds its rows itself. Whatever commands run, it must
// show the rows, cells, selection and focus a plain list control filled row
// by row shows; label edits made with real keys must reach its rows; and no
// cell, however long or whatever its bytes, is drawn whole. Real clicks and
// keys select what they select in a plain list, also after the player has
// selected the row it plays by itself.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"
#include "KivWalkOrder.h"
#include "player/files/KivLineReader.h"
#include "player/files/KivPlaylistFile.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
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

namespace
{
// Rows afresh, nothing playing, played or queued.
void FreshSongs(const KivDlgTestAccess& p, int count)
{
    p.Click(ID_STOPBUTTON);
    p.List()->DeleteAllItems();
    FillSongs(p, count);
    p.Queue().clear();
    p.History().clear();
    p.CurrentRow() = -1;
    KivYield();
}

std::string Rows(const std::vector<long>& rows)
{
    std::string text = "{";
    for ( long row : rows )
        text += (text.size() > 1 ? " " : "") + std::to_string(row);
    return text + "}";
}

std::string Joined(const std::vector<wxString>& texts)
{
    std::string joined;
    for ( const wxString& text : texts )
        joined += text.utf8_string() + "\n";
    return joined;
}

// Waits for the selection and focus and checks that they stay.
void ExpectSelection(const KivDlgTestAccess& p, const std::vector<long>& selected, long focused)
{
    KivWaitFor([&] { return p.Selected() == selected && p.FocusedRow() == focused; });
    KivYield();
    EXPECT_EQ(Rows(p.Selected()), Rows(selected));
    EXPECT_EQ(p.FocusedRow(), focused);
}
}

// Row 0 started with a double click, playback has moved on to row 1 by
// itself: the player has selected row 1 while the focus stayed on row 0. A
// plain click, or a right click with any keys held, on a row that is not
// selected then leaves that row alone selected, as in a list the user alone
// has clicked. Ctrl and Shift add to the selection, a click on the row
// played keeps it alone, and a click below the rows clears the selection.
TEST_F(LibraryListTest, AClickAfterThePlayersOwnPickSelectsWhatItSelectsAnywhere)
{
    KivDlgTestAccess p(dialog);
    struct Case
    {
        const char* what;
        bool endOfFile;     // playback moved on at the end of the file, else by V
        long row;           // clicked; -1 below the rows
        wxMouseButton button;
        int modifiers;
        std::vector<long> selected;
        long focused;
    };
    const wxMouseButton left = wxMOUSE_BTN_LEFT, right = wxMOUSE_BTN_RIGHT;
    const Case cases[] = {
        {"click", false, 3, left, wxMOD_NONE, {3}, 3},
        {"click after the end of a file", true, 3, left, wxMOD_NONE, {3}, 3},
        {"right click", false, 4, right, wxMOD_NONE, {4}, 4},
        {"right click after the end of a file", true, 2, right, wxMOD_NONE, {2}, 2},
        {"Ctrl+right click", false, 3, right, wxMOD_CONTROL, {3}, 3},
        {"click on the row played", true, 1, left, wxMOD_NONE, {1}, 1},
        {"Ctrl+click", false, 3, left, wxMOD_CONTROL, {1, 3}, 3},
        {"Shift+click", true, 3, left, wxMOD_SHIFT, {0, 1, 2, 3}, 3},
        {"click below the rows", false, -1, left, wxMOD_NONE, {}, 0},
        // Last: a click where the next case starts would make a double click.
        {"click on the row started", false, 0, left, wxMOD_NONE, {0}, 0},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        FreshSongs(p, 5);
        p.DoubleClickThenMoveOn(0, c.endOfFile);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Rows(p.Selected()), Rows({1}));
        ASSERT_EQ(p.FocusedRow(), 0);

        KivClickRow(p.List(), c.row, c.button, 1, c.modifiers);
        ExpectSelection(p, c.selected, c.focused);
        EXPECT_EQ(p.CurrentRow(), 1);
    }
}

// The same steps, then a key of the list acts on the row clicked alone.
TEST_F(LibraryListTest, KeysAfterAClickOnAnotherRowActOnThatRowAlone)
{
    KivDlgTestAccess p(dialog);
    struct Case
    {
        const char* what;
        bool endOfFile;
        const char* key;
        std::vector<int> rowsAfter;   // by their first numbers
        int playing;                  // the row that plays afterwards
        std::vector<int> queue;
    };
    const std::vector<int> five{0, 1, 2, 3, 4};
    const Case cases[] = {
        {"Delete", false, "Delete", {0, 1, 2, 4}, 1, {}},
        {"Delete after the end of a file", true, "Delete", {0, 1, 2, 4}, 1, {}},
        {"Return", false, "Return", five, 3, {}},
        {"Return after the end of a file", true, "Return", five, 3, {}},
        {"Insert", false, "Insert", five, 1, {3}},
        {"Insert after the end of a file", true, "Insert", five, 1, {3}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        FreshSongs(p, 5);
        p.DoubleClickThenMoveOn(0, c.endOfFile);
        ASSERT_FALSE(HasFatalFailure());
        KivClickRow(p.List(), 3);
        ASSERT_TRUE(KivWaitFor([&] { return p.FocusedRow() == 3; })) << "the click did not reach the list";
        const size_t loads = KivFakeMediaState().loads.size();

        KivXdo({"key", c.key});
        std::vector<wxString> paths, queue;
        for ( int row : c.rowsAfter )
            paths.push_back(SongPath(row));
        for ( int row : c.queue )
            queue.push_back(SongPath(row));
        const wxString playing = SongPath(c.playing);
        const bool loaded = c.playing != 1;
        KivWaitFor([&] {
            return p.Column(KivDlg::COL_PATH) == paths && std::vector<wxString>(p.Queue().begin(), p.Queue().end()) == queue
                && KivFakeMediaState().loaded == playing && KivFakeMediaState().loads.size() == loads + (loaded ? 1 : 0);
        });
        KivYield();
        EXPECT_EQ(Joined(p.Column(KivDlg::COL_PATH)), Joined(paths));
        EXPECT_EQ(Joined({p.Queue().begin(), p.Queue().end()}), Joined(queue));
        EXPECT_EQ(KivFakeMediaState().loaded.utf8_string(), playing.utf8_string());
        EXPECT_EQ(KivFakeMediaState().loads.size(), loads + (loaded ? 1 : 0)) << "rows loaded since the click";
        EXPECT_EQ(p.List()->Cell(3, KivDlg::COL_QUEUE), queue.empty() ? "" : "1");
        EXPECT_EQ(p.List()->Cell(1, KivDlg::COL_QUEUE), "");
    }
}

namespace
{
// What reaches a list from its rows' window: button and key releases, drags
// begun.
class InputSeen
{
public:
    explicit InputSeen(wxListCtrl* list) : m_list(list)
    {
        m_list->Bind(wxEVT_LEFT_UP, &InputSeen::OnMouse, this);
        m_list->Bind(wxEVT_RIGHT_UP, &InputSeen::OnMouse, this);
        m_list->Bind(wxEVT_KEY_UP, &InputSeen::OnKey, this);
        m_list->Bind(wxEVT_LIST_BEGIN_DRAG, &InputSeen::OnDrag, this);
    }
    ~InputSeen()
    {
        m_list->Unbind(wxEVT_LEFT_UP, &InputSeen::OnMouse, this);
        m_list->Unbind(wxEVT_RIGHT_UP, &InputSeen::OnMouse, this);
        m_list->Unbind(wxEVT_KEY_UP, &InputSeen::OnKey, this);
        m_list->Unbind(wxEVT_LIST_BEGIN_DRAG, &InputSeen::OnDrag, this);
    }

    int releases = 0;
    std::vector<int> keysUp;
    std::vector<long> drags;

private:
    void OnMouse(wxMouseEvent& event)
    {
        ++releases;
        event.Skip();
    }
    void OnKey(wxKeyEvent& event)
    {
        keysUp.push_back(event.GetKeyCode());
        event.Skip();
    }
    void OnDrag(wxListEvent& event)
    {
        drags.push_back(event.GetIndex());
        event.Skip();
    }

    wxListCtrl* m_list;
};

// A plain report list of its own, in a window of its own beside the player.
class PlainListWindow
{
public:
    explicit PlainListWindow(wxListCtrl* like)
        : frame(new wxFrame(nullptr, wxID_ANY, "plain list", wxPoint(0, 0), wxSize(430, 220))),
          list(new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_EDIT_LABELS))
    {
        for ( int column = 0; column < like->GetColumnCount(); ++column )
        {
            wxListItem heading;
            heading.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
            like->GetColumn(column, heading);
            list->InsertColumn(column, heading.GetText(), wxLIST_FORMAT_LEFT, like->GetColumnWidth(column));
        }
        for ( long row = 0; row < like->GetItemCount(); ++row )
        {
            list->InsertItem(row, like->GetItemText(row, 0));
            for ( int column = 1; column < like->GetColumnCount(); ++column )
                list->SetItem(row, column, like->GetItemText(row, column));
        }
        frame->Show();
        KivWaitFor([this] { return frame->IsShownOnScreen(); });
        KivYield();
    }
    ~PlainListWindow()
    {
        frame->Destroy();
        KivYield();
    }

    wxFrame* frame;
    wxListCtrl* list;
};

struct ListInput
{
    const char* what;
    long row = -2;           // clicked, -1 below the rows; -2 none
    wxMouseButton button = wxMOUSE_BTN_LEFT;
    int modifiers = wxMOD_NONE;
    long dragFrom = -1;      // pressed, then moved with the button down
    const char* key = nullptr;
    int code = 0;            // the key's code as the list reports it
};

// Sends the input to the list, which has the focus, and waits until the
// list has seen it end.
void Send(wxListCtrl* list, const ListInput& input)
{
    InputSeen seen(list);
    if ( input.key )
    {
        KivXdo({"key", input.key});
        ASSERT_TRUE(KivWaitFor([&] {
            return std::find(seen.keysUp.begin(), seen.keysUp.end(), input.code) != seen.keysUp.end();
        })) << "the list did not see " << input.key;
    }
    else if ( input.dragFrom >= 0 )
    {
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(input.dragFrom, rect, wxLIST_RECT_LABEL));
        const wxPoint from = list->ClientToScreen(wxPoint(rect.x + 8, rect.y + rect.height / 2));
        // Each move on its own, or the toolkit would merge them into one.
        wxUIActionSimulator sim;
        sim.MouseMove(from);
        KivYield();
        sim.MouseDown();
        KivYield();
        for ( int step = 1; step <= 4; ++step )
        {
            sim.MouseMove(from + wxPoint(3 * step, 8 * step));
            KivYield();
        }
        sim.MouseUp();
        ASSERT_TRUE(KivWaitFor([&] { return seen.releases > 0; })) << "the list did not see the release";
        EXPECT_EQ(seen.drags, std::vector<long>{input.dragFrom}) << "the drag began elsewhere or not at all";
    }
    else
    {
        KivClickRow(list, input.row, input.button, 1, input.modifiers);
        ASSERT_TRUE(KivWaitFor([&] { return seen.releases > 0; })) << "the list did not see the click";
    }
    KivYield();
}

struct Selection
{
    std::string selected;
    long focused;
};

Selection SelectionOf(wxListCtrl* list)
{
    std::vector<long> rows;
    for ( long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
          row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
        rows.push_back(row);
    return {Rows(rows), list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)};
}

void SetSelection(wxListCtrl* list, const std::vector<long>& selected, long focused)
{
    list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    for ( long row : selected )
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}
}

// Where no row is selected alone away from the focus, a real click, key or
// drag leaves the selection and focus a plain list control leaves.
TEST_F(LibraryListTest, ClicksKeysAndDragsSelectAsInAPlainList)
{
    KivDlgTestAccess p(dialog);
    FillSongs(p, 5);
    PlainListWindow plain(p.List());
    ASSERT_FALSE(plain.frame->GetScreenRect().Intersects(dialog->GetScreenRect()))
        << "the plain list's window covers the player";

    struct State
    {
        const char* what;
        std::vector<long> selected;
        long focused;
    };
    const State states[] = {
        {"two rows, the focused one among them", {1, 3}, 3},
        {"two rows, the focus on neither", {1, 3}, 0},
        {"one row, focused", {2}, 2},
    };
    const wxMouseButton right = wxMOUSE_BTN_RIGHT;
    const ListInput inputs[] = {
        {"click on row 4", 4},
        {"click on row 1", 1},
        {"right click on row 4", 4, right},
        {"right click on row 1", 1, right},
        {"Ctrl+click on row 4", 4, wxMOUSE_BTN_LEFT, wxMOD_CONTROL},
        {"Ctrl+click on row 1", 1, wxMOUSE_BTN_LEFT, wxMOD_CONTROL},
        {"Shift+click on row 4", 4, wxMOUSE_BTN_LEFT, wxMOD_SHIFT},
        {"Shift+click on row 0", 0, wxMOUSE_BTN_LEFT, wxMOD_SHIFT},
        {"click below the rows", -1},
        {"drag from row 1", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, 1},
        {"drag from row 0", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, 0},
        {"Down", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "Down", WXK_DOWN},
        {"Up", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "Up", WXK_UP},
        {"Home", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "Home", WXK_HOME},
        {"End", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "End", WXK_END},
        {"Page Up", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "Prior", WXK_PAGEUP},
        {"Page Down", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "Next", WXK_PAGEDOWN},
        {"Shift+Down", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "shift+Down", WXK_DOWN},
        {"Ctrl+Up", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "ctrl+Up", WXK_UP},
        {"a label's first letter", -2, wxMOUSE_BTN_LEFT, wxMOD_NONE, -1, "d", 'D'},
    };
    // One list after the other; no two clicks in a row fall on one place,
    // or they would be a double click.
    std::vector<Selection> after[2];
    wxListCtrl* const lists[2] = {p.List(), plain.list};
    for ( int which = 0; which < 2; ++which )
    {
        wxListCtrl* list = lists[which];
        KivGiveFocus(list);
        for ( const State& state : states )
            for ( const ListInput& input : inputs )
            {
                SCOPED_TRACE(testing::Message() << (which == 0 ? "library list, " : "plain list, ")
                                                << state.what << ", " << input.what);
                SetSelection(list, state.selected, state.focused);
                Send(list, input);
                ASSERT_FALSE(HasFatalFailure());
                ASSERT_TRUE(list->GetEditControl() == nullptr) << "an editor opened";
                after[which].push_back(SelectionOf(list));
            }
    }
    size_t at = 0;
    for ( const State& state : states )
        for ( const ListInput& input : inputs )
        {
            SCOPED_TRACE(testing::Message() << state.what << ", " << input.what);
            EXPECT_EQ(after[0][at].selected, after[1][at].selected);
            EXPECT_EQ(after[0][at].focused, after[1][at].focused);
            ++at;
        }
    EXPECT_TRUE(KivFakeMediaState().loads.empty()) << "a row was started";
}
