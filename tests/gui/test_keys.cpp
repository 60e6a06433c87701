// The player's keyboard through real key presses (xdotool on the X server):
// the Z/X/C/V accelerators, the list's own keys and the system-wide hot keys.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"

#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <functional>
#include <initializer_list>
#include <vector>

using KeysTest = KivPlayerTest;

namespace
{
// Lock keys belong to the keyboard, not to a window, so the tests read Caps Lock and Num Lock from
// the default display's keymap.
GdkKeymap* Keymap()
{
    return gdk_keymap_get_for_display(gdk_display_get_default());
}

// Both the rows and the expected values are built here, so row 2 is "/music/Dir2/song2.mp3" on
// either side. The number is the row's place when it was filled in, which still names it after
// rows above it are deleted.
wxString PathOf(int row)
{
    return wxString::Format("/music/Dir%d/song%d.mp3", row, row);
}

// Rows "Dir0".. with their paths; no label starts with a letter the tests
// press, so the list's jump-to-label never moves the selection.
void FillRows(const KivDlgTestAccess& p, int count)
{
    // Old rows go first so that the numbers in the labels and paths match the row indexes again.
    p.List()->DeleteAllItems();
    for ( int row = 0; row < count; ++row )
        p.AppendRow(wxString::Format("Dir%d", row), wxString::Format("song%d.mp3", row), PathOf(row));
}

void SetFocusedRow(const KivDlgTestAccess& p, long row)
{
    // The mask names only the focus bit, so the selection made before this call stays as it was.
    p.List()->SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

std::vector<wxString> Paths(std::initializer_list<int> rows)
{
    std::vector<wxString> paths;
    for ( int row : rows )
        paths.push_back(PathOf(row));
    return paths;
}

// The history and the queue are lists; as vectors they compare directly with what Paths() returns.
std::vector<wxString> AsVector(const std::list<wxString>& l)
{
    return std::vector<wxString>(l.begin(), l.end());
}

// Every key event that reaches the list, as key-down of its main window and
// as list key-down, passed on unchanged.
class KeyProbe
{
public:
    // Key presses go to the control's inner main window, not to the wxListCtrl itself, so the
    // plain key-down is bound there and the list event on the control. The list must outlive the
    // probe.
    explicit KeyProbe(wxListCtrl* list)
        : m_list(list), m_main(list->GetMainWindowOfCompositeControl())
    {
        m_main->Bind(wxEVT_KEY_DOWN, &KeyProbe::OnKeyDown, this);
        m_list->Bind(wxEVT_LIST_KEY_DOWN, &KeyProbe::OnListKeyDown, this);
    }
    ~KeyProbe()
    {
        // Unbind needs the same event, method and object as Bind. A handler left bound would call
        // into a destroyed probe on the next key press.
        m_main->Unbind(wxEVT_KEY_DOWN, &KeyProbe::OnKeyDown, this);
        m_list->Unbind(wxEVT_LIST_KEY_DOWN, &KeyProbe::OnListKeyDown, this);
    }

    std::vector<int> keyDowns, listKeyDowns;

    size_t Count(const std::vector<int>& codes, int code) const
    {
        return std::count(codes.begin(), codes.end(), code);
    }

private:
    void OnKeyDown(wxKeyEvent& event)
    {
        keyDowns.push_back(event.GetKeyCode());
        // Without Skip the probe would swallow the key and the list would not act on it, so
        // arrows, Return and Delete would do nothing.
        event.Skip();
    }
    void OnListKeyDown(wxListEvent& event)
    {
        listKeyDowns.push_back(event.GetKeyCode());
        event.Skip();
    }

    wxListCtrl* m_list;
    wxWindow* m_main;
};

// Caps Lock on for the scope, and off again whatever the test does.
class CapsLockOn
{
public:
    // The key toggles, so this counts on Caps Lock being off beforehand. A constructor cannot hold
    // a fatal assertion, so the outcome is kept in "on" for the test to assert.
    CapsLockOn()
    {
        KivXdo({"key", "Caps_Lock"});
        on = KivWaitFor([] { return gdk_keymap_get_caps_lock_state(Keymap()) != FALSE; });
    }
    // Presses the toggle again and waits for the state to change, so that later key presses are
    // not sent with the lock still on. EXPECT is used because ASSERT returns a value-less return,
    // which a destructor cannot take.
    ~CapsLockOn()
    {
        KivXdo({"key", "Caps_Lock"});
        EXPECT_TRUE(KivWaitFor([] { return !gdk_keymap_get_caps_lock_state(Keymap()); }))
            << "Caps Lock stayed on";
    }
    bool on;
};

// Starts a row as activating it would, and waits until the back end plays it.
void PlayRow(const KivDlgTestAccess& p, int row)
{
    // The call count is noted first so that a "Play" left from an earlier row cannot end the wait.
    // The wait needs both a longer record and "Play" as its newest entry. A failure here leaves
    // only this helper; the calling test runs on.
    const size_t calls = KivFakeMediaState().calls.size();
    p.PlayIndex(row);
    ASSERT_TRUE(KivWaitFor([&] {
        const std::vector<wxString>& c = KivFakeMediaState().calls;
        return c.size() > calls && c.back() == "Play";
    })) << "row " << row << " did not start";
    KivYield();
}

// Nothing played yet, nothing loaded.
void StartOver(const KivDlgTestAccess& p, int rows)
{
    // Playback stops before the rows are replaced. A current row of -1 makes "next" mean row 0 and
    // "previous" mean the last row. The fake back end's record is not cleared, so callers compare
    // with a count they take afterwards.
    p.Click(ID_STOPBUTTON);
    KivYield();
    p.Playing() = false;
    FillRows(p, rows);
    p.History().clear();
    p.Queue().clear();
    p.CurrentRow() = -1;
}

// What the fake back end has been asked so far; any change means a handler ran.
size_t MediaRecord()
{
    return KivFakeMediaState().loads.size() + KivFakeMediaState().calls.size();
}
}

// Three presses walk through start, pause and resume: with no current row the first starts row 0,
// the second pauses it, and the third, under Caps Lock, must act as a plain x does.
TEST_F(KeysTest, InTheListXPlaysAndPausesWithoutTheListSeeingIt)
{
    KivDlgTestAccess p(dialog);
    FillRows(p, 3);
    KeyProbe probe(p.List());
    KivGiveFocus(p.List());

    KivXdo({"key", "x"});
    ASSERT_TRUE(KivWaitFor([&] { return p.Playing(); }));
    EXPECT_EQ(p.CurrentRow(), 0);
    EXPECT_TRUE(p.ShowsPauseFaces());
    EXPECT_EQ(KivFakeMediaState().loads, Paths({0}));

    KivXdo({"key", "x"});
    ASSERT_TRUE(KivWaitFor([&] { return !p.Playing(); }));
    EXPECT_FALSE(p.ShowsPauseFaces());
    EXPECT_EQ(KivFakeMediaState().calls.back(), "Pause");

    {
        CapsLockOn caps;
        ASSERT_TRUE(caps.on) << "Caps Lock did not come on";
        KivXdo({"key", "x"});
        EXPECT_TRUE(KivWaitFor([&] { return p.Playing(); })) << "X with Caps Lock on";
    }

    // Caps Lock itself does reach the list.
    EXPECT_EQ(probe.Count(probe.keyDowns, 'X'), 0u);
    // A key the accelerator takes must show up in neither record, so both are checked.
    EXPECT_EQ(probe.Count(probe.listKeyDowns, 'X'), 0u);
    EXPECT_EQ(p.List()->GetItemCount(), 3);
}

// Two rows are played first so that Z has somewhere to go: if it ran, the current row would leave
// 1 and the media record would grow.
TEST_F(KeysTest, ZWithShiftCtrlOrAltRunsNothing)
{
    KivDlgTestAccess p(dialog);
    FillRows(p, 3);
    PlayRow(p, 0);
    PlayRow(p, 1);
    const std::vector<wxString> history = AsVector(p.History());
    KeyProbe probe(p.List());
    KivGiveFocus(p.List());

    const size_t record = MediaRecord();
    for ( const char* keys : {"shift+z", "ctrl+z", "alt+z"} )
    {
        SCOPED_TRACE(keys);
        const size_t seen = probe.keyDowns.size();
        KivXdo({"key", keys});
        // The list sees the key only when the accelerator let it through.
        ASSERT_TRUE(KivWaitFor([&] { return probe.keyDowns.size() > seen; }));
        // A key-down event reports letters by their upper-case code whatever modifiers are held,
        // so all three combinations arrive as 'Z'.
        EXPECT_EQ(probe.keyDowns.back(), 'Z');
        EXPECT_EQ(p.CurrentRow(), 1);
        EXPECT_EQ(AsVector(p.History()), history);
        EXPECT_EQ(MediaRecord(), record);
    }
}

TEST_F(KeysTest, ArrowsMoveAndEnterOrSpaceActivateTheFirstSelectedRow)
{
    KivDlgTestAccess p(dialog);
    FillRows(p, 6);
    KeyProbe probe(p.List());
    KivGiveFocus(p.List());

    p.Select({0});
    SetFocusedRow(p, 0);
    KivXdo({"key", "Down"});
    ASSERT_TRUE(KivWaitFor([&] { return p.FocusedRow() == 1; })) << "Down did not move";
    EXPECT_EQ(p.Selected(), (std::vector<long>{1}));
    EXPECT_EQ(KivFakeMediaState().loads.size(), 0u);

    struct Case
    {
        const char* keys;
        int code;                 // what the list reports when it sees the key
        std::vector<long> selected;
        bool activates;           // row 2, the first selected
    };
    const Case cases[] = {
        {"Return", WXK_RETURN, {2, 4}, true},
        {"space", WXK_SPACE, {2, 4}, true},
        {"KP_Enter", WXK_NUMPAD_ENTER, {2, 4}, true},
        {"shift+Return", WXK_RETURN, {2, 4}, false},
        {"shift+space", WXK_SPACE, {2, 4}, false},
        {"Return", WXK_RETURN, {}, false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << c.keys << " with " << c.selected.size() << " selected");
        p.Select(c.selected);
        SetFocusedRow(p, 4);
        p.CurrentRow() = -1;
        const size_t loads = KivFakeMediaState().loads.size();
        const size_t seen = probe.Count(probe.listKeyDowns, c.code);
        KivXdo({"key", c.keys});
        if ( c.activates )
        {
            ASSERT_TRUE(KivWaitFor([&] { return KivFakeMediaState().loads.size() > loads; }));
            EXPECT_EQ(KivFakeMediaState().loads.back(), PathOf(2));
            EXPECT_EQ(p.CurrentRow(), 2);
            EXPECT_EQ(p.Selected(), c.selected);
            EXPECT_EQ(p.FocusedRow(), 4);
        }
        else
        {
            ASSERT_TRUE(KivWaitFor([&] { return probe.Count(probe.listKeyDowns, c.code) > seen; }));
            KivYield();
            EXPECT_EQ(KivFakeMediaState().loads.size(), loads);
            EXPECT_EQ(p.CurrentRow(), -1);
        }
    }
}

// The accelerators also win over an open label editor: z and x run as commands and must not be
// typed into the text.
TEST_F(KeysTest, LabelEditorLettersRunTheirCommands)
{
    KivDlgTestAccess p(dialog);
    FillRows(p, 3);
    KivGiveFocus(p.List());
    p.List()->EditLabel(1);
    wxTextCtrl* editor = p.List()->GetEditControl();
    ASSERT_TRUE(editor != nullptr);
    KivGiveFocus(editor);

    // Z with nothing played yet falls back to the row above the top: the last.
    KivXdo({"key", "z"});
    ASSERT_TRUE(KivWaitFor([&] { return p.Playing(); }));
    EXPECT_EQ(p.CurrentRow(), 2);
    EXPECT_EQ(KivFakeMediaState().loads, Paths({2}));
    KivXdo({"key", "x"});
    ASSERT_TRUE(KivWaitFor([&] { return !p.Playing(); }));
    EXPECT_EQ(KivFakeMediaState().calls.back(), "Pause");

    // Getting the same control back shows that the editor stayed open through both commands.
    ASSERT_EQ(p.List()->GetEditControl(), editor) << "the editor closed";
    EXPECT_EQ(editor->GetValue(), "Dir1");
    // True cancels the edit, so the row must keep the label "Dir1".
    p.List()->EndEditLabel(true);
    KivYield();
    EXPECT_EQ(p.List()->GetItemText(1), "Dir1");
}

// Each case starts from six fresh rows with row 0 playing, sends one key, then compares rows,
// selection, queue and Queue cells with the table. The playback checks at the end are the same for
// every case.
TEST_F(KeysTest, ListKeys)
{
    KivDlgTestAccess p(dialog);
    struct Case
    {
        const char* what;
        std::vector<long> selected;     // of rows 0-5, before the key
        const char* hold;               // modifiers held down through the press
        const char* key;
        int code;                       // what the list reports
        int presses;
        std::vector<int> queuedBefore;  // rows already in the queue
        std::vector<int> rowsAfter;     // the rows left, by their first number
        std::vector<long> selectedAfter;
        std::vector<int> queueAfter;
        std::vector<const char*> cellsAfter;  // Queue cells of the rows left
    };
    // The same numbers in two types: "all" is for selections, which are long, and "six" for lists
    // of rows, which are int.
    const std::vector<long> all{0, 1, 2, 3, 4, 5};
    const std::vector<int> six{0, 1, 2, 3, 4, 5};
    const std::vector<const char*> noCells(6, "");
    // Insert queues only the first selected row, so {2, 5} queues 2. Pressed twice on row 3 it
    // queues that path twice, and the cell ends as "2", the later number replacing "1". "Delete
    // all" starts with row 4 queued and expects its path to stay in the queue after the row is
    // gone.
    const Case cases[] = {
        {"Ctrl+A", {3}, "ctrl", "a", 'A', 1, {}, six, all, {}, noCells},
        {"Ctrl+Shift+A", {}, "ctrl+shift", "a", 'A', 1, {}, six, all, {}, noCells},
        {"A", {3}, nullptr, "a", 'A', 1, {}, six, {3}, {}, noCells},
        {"Delete", {1, 2, 4}, nullptr, "Delete", WXK_DELETE, 1, {}, {0, 3, 5}, {}, {}, {"", "", ""}},
        {"keypad Delete", {1, 2, 4}, nullptr, "KP_Delete", WXK_NUMPAD_DELETE, 1, {}, {0, 3, 5}, {}, {}, {"", "", ""}},
        {"Delete all", all, nullptr, "Delete", WXK_DELETE, 1, {4}, {}, {}, {4}, {}},
        {"Delete none", {}, nullptr, "Delete", WXK_DELETE, 1, {}, six, {}, {}, noCells},
        {"Insert twice", {3}, nullptr, "Insert", WXK_INSERT, 2, {}, six, {3}, {3, 3}, {"", "", "", "2", "", ""}},
        {"Insert", {2, 5}, nullptr, "Insert", WXK_INSERT, 1, {}, six, {2, 5}, {2}, {"", "", "1", "", "", ""}},
        {"keypad Insert", {2, 5}, nullptr, "KP_Insert", WXK_NUMPAD_INSERT, 1, {}, six, {2, 5}, {2}, {"", "", "1", "", "", ""}},
        {"Insert none", {}, nullptr, "Insert", WXK_INSERT, 1, {}, six, {}, {}, noCells},
    };
    ASSERT_FALSE(gdk_keymap_get_num_lock_state(Keymap())) << "the keypad keys need Num Lock off";
    KivGiveFocus(p.List());

    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        // Row 0 plays; whatever the key does, playback goes on.
        StartOver(p, 6);
        PlayRow(p, 0);
        for ( int row : c.queuedBefore )
            p.Queue().push_back(PathOf(row));
        p.Select(c.selected);
        // Taken after row 0 has started, so any later growth comes from the key under test.
        const size_t record = MediaRecord();
        // A new probe for each case starts counting at zero, which is why press i can wait for
        // exactly i + 1 events.
        KeyProbe probe(p.List());

        if ( c.hold )
            KivXdo({"keydown", c.hold});
        for ( int i = 0; i < c.presses; ++i )
        {
            KivXdo({"key", c.key});
            // The Control key is read live, so it stays down until the list
            // has seen the press.
            EXPECT_TRUE(KivWaitFor([&] { return probe.Count(probe.listKeyDowns, c.code) == size_t(i + 1); }))
                << "the list did not see " << c.key;
        }
        // The check in the loop is an EXPECT so that a lost key press still gets here. Returning
        // early would leave the modifier held down for whatever runs next.
        if ( c.hold )
            KivXdo({"keyup", c.hold});
        KivYield();

        std::vector<wxString> dirs, paths;
        for ( int row : c.rowsAfter )
        {
            dirs.push_back(wxString::Format("Dir%d", row));
            paths.push_back(PathOf(row));
        }
        EXPECT_EQ(p.Column(KivDlg::COL_DIRECTORY), dirs);
        EXPECT_EQ(p.Column(KivDlg::COL_PATH), paths);
        EXPECT_EQ(p.Selected(), c.selectedAfter);
        std::vector<wxString> queue;
        for ( int row : c.queueAfter )
            queue.push_back(PathOf(row));
        EXPECT_EQ(AsVector(p.Queue()), queue);
        EXPECT_EQ(p.Column(KivDlg::COL_QUEUE), std::vector<wxString>(c.cellsAfter.begin(), c.cellsAfter.end()));

        // This holds in "Delete all" too: the current row stays 0 and the file stays loaded
        // although the list is empty.
        EXPECT_EQ(p.CurrentRow(), 0);
        EXPECT_EQ(AsVector(p.History()), Paths({0}));
        EXPECT_EQ(MediaRecord(), record);
        EXPECT_EQ(KivFakeMediaState().loaded, PathOf(0));
        EXPECT_EQ(KivFakeMediaState().state, wxMEDIASTATE_PLAYING);
        EXPECT_TRUE(p.Playing());
    }
}

// A row started with a double click, playback moved on to the next row by
// itself: the player has selected that row while the focus stayed on the row
// started. A plain key that moves the focus then leaves the row it lands on
// alone selected, as it does anywhere; a key that cannot move changes
// nothing, Ctrl moves the focus alone and Shift adds the rows from the row
// started.
TEST_F(KeysTest, APlainMoveAfterThePlayersOwnPickSelectsTheNewRowAlone)
{
    KivDlgTestAccess p(dialog);
    struct Case
    {
        const char* keys;
        bool endOfFile;     // playback moved on at the end of the file, else by V
        long started;       // the row double-clicked; the next one plays
        std::vector<long> selected;
        long focused;
    };
    // No two cases in a row start at the same row, or the second double
    // click would join the first.
    const Case cases[] = {
        {"Up", false, 2, {1}, 1},
        {"Home", true, 0, {0}, 0},
        {"Up", true, 1, {0}, 0},
        {"Down", false, 2, {3}, 3},
        {"End", true, 0, {4}, 4},
        {"Home", true, 2, {0}, 0},
        {"End", false, 1, {4}, 4},
        {"Prior", false, 2, {0}, 0},
        {"Prior", true, 0, {0}, 0},
        {"Next", true, 2, {4}, 4},
        {"Next", false, 1, {4}, 4},
        {"KP_Up", false, 2, {1}, 1},
        {"KP_End", false, 0, {4}, 4},
        {"KP_Home", true, 2, {0}, 0},
        {"KP_Next", false, 1, {4}, 4},
        {"alt+End", false, 2, {4}, 4},
        {"Up", false, 0, {1}, 0},
        {"ctrl+Up", false, 2, {3}, 1},
        {"ctrl+End", true, 1, {2}, 4},
        {"shift+Up", false, 2, {1, 2, 3}, 1},
        {"shift+End", true, 0, {0, 1, 2, 3, 4}, 4},
        {"Down", true, 1, {2}, 2},
        {"Down", false, 4, {0}, 4},
        {"KP_Down", true, 2, {3}, 3},
        {"End", true, 4, {4}, 4},
        {"Up", true, 2, {1}, 1},
        {"Next", false, 4, {4}, 4},
    };
    ASSERT_FALSE(gdk_keymap_get_num_lock_state(Keymap())) << "the keypad keys need Num Lock off";

    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << c.keys << " from row " << c.started
                                        << (c.endOfFile ? " after the end of a file" : " after V"));
        StartOver(p, 5);
        p.DoubleClickThenMoveOn(c.started, c.endOfFile);
        ASSERT_FALSE(HasFatalFailure());
        const long played = (c.started + 1) % 5;
        ASSERT_EQ(p.Selected(), std::vector<long>{played});
        ASSERT_EQ(p.FocusedRow(), c.started);
        KeyProbe probe(p.List());

        KivXdo({"key", c.keys});
        ASSERT_TRUE(KivWaitFor([&] { return !probe.listKeyDowns.empty(); })) << "the list did not see the key";
        KivWaitFor([&] { return p.Selected() == c.selected && p.FocusedRow() == c.focused; });
        KivYield();
        EXPECT_EQ(p.Selected(), c.selected);
        EXPECT_EQ(p.FocusedRow(), c.focused);
        EXPECT_EQ(p.CurrentRow(), played);
        EXPECT_EQ(KivFakeMediaState().loaded, PathOf(played));
    }
}

namespace
{
// Another program in front: a frame of our own with a text box that has
// the X focus while the hot keys are pressed.
class OtherWindow
{
public:
    // The frame has to be on screen before its text box is given the focus. The focus must then
    // stay there, or the key presses would test the player's own window instead.
    OtherWindow()
        : frame(new wxFrame(nullptr, wxID_ANY, "elsewhere", wxPoint(0, 0), wxSize(300, 100))),
          text(new wxTextCtrl(frame, wxID_ANY))
    {
        frame->Show();
        KivWaitFor([this] { return frame->IsShownOnScreen(); });
        KivGiveFocus(text);
    }
    ~OtherWindow()
    {
        // Destroy only schedules the deletion of a top-level window. The text box goes with the
        // frame as its child.
        frame->Destroy();
        KivYield();
    }

    // Members are initialised in the order they are declared, and the text box needs the frame as
    // its parent, so the frame must stay first.
    wxFrame* frame;
    wxTextCtrl* text;
};

// "done" must be false before the press, or the wait ends at once and proves nothing. A failure
// ends this helper but not the calling test.
void PressHotKey(const char* keys, const std::function<bool()>& done)
{
    KivXdo({"key", keys});
    ASSERT_TRUE(KivWaitFor(done)) << keys << " did not arrive";
    KivYield();
}
}

TEST_F(KeysTest, HotKeysDriveThePlayerFromAnotherWindow)
{
    KivDlgTestAccess p(dialog);
    struct Case
    {
        const char* what;
        std::vector<int> played;   // rows started before, in order
        bool paused;               // paused after them
        std::vector<long> selected;
        const char* keys;
        int currentAfter;
        std::vector<long> selectedAfter;
        bool playingAfter;
        const char* lastCall;      // the back end's last call after the key
    };
    // With rows 1 and 2 played, Z returns to 1; with row 1 playing, V goes on to 2. With nothing
    // played, X starts row 0 and Z wraps round to row 5. A row that starts ends up as the only one
    // selected, pause and resume clear {1, 3}, and stop takes row 1 out of {1, 3, 4}.
    const Case cases[] = {
        {"X pauses", {1}, false, {1, 3}, "ctrl+alt+x", 1, {}, false, "Pause"},
        {"X resumes", {1}, true, {1, 3}, "ctrl+alt+x", 1, {}, true, "Play"},
        {"X starts the next row", {}, false, {3, 4}, "ctrl+alt+x", 0, {0}, true, "Play"},
        {"C stops", {1}, false, {1, 3, 4}, "ctrl+alt+c", 1, {3, 4}, false, "Stop"},
        {"V", {1}, false, {1, 3, 4}, "ctrl+alt+v", 2, {2}, true, "Play"},
        {"Z", {1, 2}, false, {0, 2, 4}, "ctrl+alt+z", 1, {1}, true, "Play"},
        {"Z falls back", {}, false, {0, 4}, "ctrl+alt+z", 5, {5}, true, "Play"},
    };
    OtherWindow other;

    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.what);
        StartOver(p, 6);
        for ( int row : c.played )
            PlayRow(p, row);
        // The play button pauses a row that is playing, which gives "X resumes" its starting
        // point.
        if ( c.paused )
        {
            p.Click(ID_PLAYBUTTON);
            ASSERT_TRUE(KivWaitFor([] { return KivFakeMediaState().state == wxMEDIASTATE_PAUSED; }));
        }
        p.Select(c.selected);
        KivYield();

        const size_t record = MediaRecord();
        // Any new load or call shows that the key arrived, whichever command it runs.
        PressHotKey(c.keys, [&] { return MediaRecord() > record; });
        EXPECT_EQ(p.CurrentRow(), c.currentAfter);
        EXPECT_EQ(p.Selected(), c.selectedAfter);
        // Starting a row records its load as well as its "Play", so the first change may come
        // before the command is finished. The flag and the last call are therefore waited for
        // together.
        EXPECT_TRUE(KivWaitFor([&] {
            return p.Playing() == c.playingAfter && KivFakeMediaState().calls.back() == c.lastCall;
        })) << "Playing " << p.Playing() << ", last call " << KivFakeMediaState().calls.back();
        EXPECT_EQ(p.ShowsPauseFaces(), c.playingAfter);
    }
    // An empty box shows that the hot keys were not passed on as typing, and the focus check shows
    // that no command pulled the focus to the player.
    EXPECT_EQ(other.text->GetValue(), "");
    EXPECT_EQ(wxWindow::FindFocus(), other.text);
}

// With no rows there is no load to wait for, so the wait is on the playing flag itself, which each
// press must flip.
TEST_F(KeysTest, HotKeyXWithAnEmptyListTogglesTheFlagAndFaces)
{
    KivDlgTestAccess p(dialog);
    OtherWindow other;
    PressHotKey("ctrl+alt+x", [&] { return p.Playing(); });
    EXPECT_TRUE(p.ShowsPauseFaces());
    PressHotKey("ctrl+alt+x", [&] { return !p.Playing(); });
    EXPECT_FALSE(p.ShowsPauseFaces());
    EXPECT_TRUE(KivFakeMediaState().loads.empty());
}

TEST_F(KeysTest, SecondCopyGetsNoHotKeys)
{
    wxString program;
    if ( !wxGetEnv("VEMO_PROGRAM", &program) || program.empty() )
        GTEST_SKIP() << "VEMO_PROGRAM is not set";

    KivDlgTestAccess p(dialog);
    // Both copies match the window search for "VEMO", so our own window's id is needed to tell the
    // other one apart.
    const unsigned long ours = KivXidOf(dialog);
    const wxString appData = KivTempDir();
    // Its own settings folder; the player open here has read its own already.
    wxSetEnv("APPDATA", appData);
    wxArrayString argv;
    argv.Add(program);
    const long pid = KivSpawn(argv);
    ASSERT_GT(pid, 0);
    unsigned long theirs = 0;
    const bool opened = KivWaitFor([&] {
        for ( unsigned long w : KivFindWindows("VEMO") )
            if ( w != ours )
                theirs = w;
        return theirs != 0;
    }, 20000);
    if ( !opened )
    {
        KivWaitExit(pid, 0);
        FAIL() << "the other copy did not open its window";
    }

    // Its hot keys were refused: every press still reaches us.
    OtherWindow other;
    // If the other copy had taken the key, our flag would not change. Two presses turn it on and
    // off again, ready for the last check.
    PressHotKey("ctrl+alt+x", [&] { return p.Playing(); });
    PressHotKey("ctrl+alt+x", [&] { return !p.Playing(); });

    KivSendDeleteWindow(theirs);
    EXPECT_EQ(KivWaitExit(pid, 20000), 0);
    // Pressed once more after the other copy has closed: its exit must not take our hot keys away.
    PressHotKey("ctrl+alt+x", [&] { return p.Playing(); });
}


namespace
{
// Selected rows are held in ascending order, and "focused" is -1 when no row has the focus.
struct ListState
{
    std::vector<wxString> labels;
    std::vector<long> selected;
    long focused;
    // Used for the check that both lists start out equal. The results are compared field by field
    // instead, so that a failure shows which part differs.
    bool operator==(const ListState& o) const
    {
        return labels == o.labels && selected == o.selected && focused == o.focused;
    }
};

ListState StateOf(wxListCtrl* list)
{
    ListState s;
    for ( long row = 0; row < list->GetItemCount(); ++row )
        s.labels.push_back(list->GetItemText(row));
    for ( long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
          row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
        s.selected.push_back(row);
    s.focused = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    return s;
}
}

// Deleting the selected rows at once must leave what deleting the topmost
// selected row, again and again, leaves: the same rows, selection and focus.
TEST_F(KeysTest, DeletingSelectedRowsAtOnceMatchesOneAtATime)
{
    KivDlgTestAccess p(dialog);
    // The reference is an ordinary list control in the same dialog, which has its rows deleted one
    // by one through its own calls.
    wxListCtrl* plain = new wxListCtrl(dialog, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                                       wxLC_REPORT | wxLC_EDIT_LABELS);
    plain->InsertColumn(0, "Directory");
    // A fixed seed gives the same rounds on every run, so a failing round number can be
    // reproduced.
    std::mt19937 engine(3);
    for ( int round = 0; round < 40; ++round )
    {
        SCOPED_TRACE(round);
        // Runs from 1 to 12 rows and round again: round 0 has 1 row, round 11 has 12 and round 12
        // has 1.
        const int count = 1 + round % 12;
        p.List()->DeleteAllItems();
        plain->DeleteAllItems();
        for ( int row = 0; row < count; ++row )
        {
            p.AppendRow(wxString::Format("Dir%d", row), "n", PathOf(row));
            plain->InsertItem(row, wxString::Format("Dir%d", row));
        }
        // The focus is drawn apart from the selection, so it can fall on a row that is deleted or
        // on one that stays.
        const long focus = static_cast<long>(engine() % count);
        std::vector<long> selected;
        // Selects about two rows in three. A round may select none, and then deleting must change
        // nothing.
        for ( long row = 0; row < count; ++row )
            if ( engine() % 3 != 0 )
                selected.push_back(row);
        for ( wxListCtrl* list : {static_cast<wxListCtrl*>(p.List()), plain} )
        {
            list->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            for ( long row : selected )
                list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        // Without an equal start, a difference found below could not be put down to the deleting.
        ASSERT_TRUE(StateOf(p.List()) == StateOf(plain));

        p.DeleteSelectedRows();
        // After a delete the next row moves up into the same index, so the search resumes from row
        // - 1 to look at that index again. With 1, 2 and 4 selected it deletes index 1 twice, then
        // finds the old row 4 at index 2. For row 0 it resumes from -1, the start of the list.
        for ( long row = plain->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
              row = plain->GetNextItem(row - 1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
            plain->DeleteItem(row);
        const ListState fast = StateOf(p.List()), slow = StateOf(plain);
        EXPECT_EQ(fast.labels, slow.labels);
        EXPECT_EQ(fast.selected, slow.selected);
        EXPECT_EQ(fast.focused, slow.focused);
    }
    plain->Destroy();
}
