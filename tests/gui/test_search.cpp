// The search bar: finding rows by text in their Directory or Name cell,
// showing and hiding the bar with real keys and clicks, and its layout.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"
#include "KivUnicodeCType.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using SearchTest = KivPlayerTest;

namespace
{
// The values index ActionNames, so both lists must keep the same order: ActionNames[NEXT] is
// "Next". A new action needs a name at the matching place.
enum Action { ENTER, NEXT, PREV };
const char* const ActionNames[] = {"Enter", "Next", "Prev"};

// The strings are UTF-8 bytes and have to go through wxString::FromUTF8 before they are compared
// or shown, because one directory holds accented letters.
struct Row
{
    const char* dir;
    const char* name;
    const char* path;
};

// "rock" stands in rows 0 (Directory), 2 (Directory) and 4 (Name, in
// capitals); "music" only in the paths.
const Row Rows[] = {
    {"Rock", "alpha.mp3", "/music/Rock/alpha.mp3"},
    {"Jazz", "Beta Song.mp3", "/music/Jazz/Beta Song.mp3"},
    {"rock live", "gamma.mp3", "/music/rock live/gamma.mp3"},
    {"Pop", "delta.mp3", "/music/Pop/delta.mp3"},
    {"Classic", "ROCKY.mp3", "/music/Classic/ROCKY.mp3"},
    {"\xC3\x89t\xC3\xA9", "omega.mp3", "/music/\xC3\x89t\xC3\xA9/omega.mp3"},
};

// Appends the table in order, so list row n is Rows[n] only if the list was empty before. The
// tests rely on this for their row numbers; a row appended afterwards becomes row 6.
void AddRows(const KivDlgTestAccess& p)
{
    for ( const Row& r : Rows )
        p.AppendRow(wxString::FromUTF8(r.dir), wxString::FromUTF8(r.name),
                    wxString::FromUTF8(r.path));
}

// Runs one search as its control would: Enter in the box, or a click of
// "Next" or "Prev".
void Search(const KivDlgTestAccess& p, Action action, const wxString& text)
{
    // ChangeValue, unlike SetValue, sends no text event, so whatever happens next comes from the
    // action alone and not from the text changing.
    p.FindText()->ChangeValue(text);
    if ( action == ENTER )
    {
        // An event built by hand has no source, so the box is set as its object. ProcessEvent runs
        // the handler before it returns; nothing is queued here.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, ID_FINDTEXTEDIT);
        enter.SetEventObject(p.FindText());
        p.FindText()->GetEventHandler()->ProcessEvent(enter);
    }
    else
    {
        p.Click(action == NEXT ? ID_FINDNEXTBUTTON : ID_FINDPREVBUTTON);
    }
    // Lets events that the search left pending run before the caller looks at the selection, the
    // focus or the player.
    KivYield();
}

// Clicks a control with the real mouse.
void MouseClick(wxWindow* control)
{
    // The simulator works in screen coordinates, hence GetScreenRect rather than GetRect. The
    // yield between move and click lets the pointer's arrival be handled before the button goes
    // down.
    wxUIActionSimulator sim;
    const wxRect r = control->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    KivYield();
    sim.MouseClick(wxMOUSE_BTN_LEFT);
    KivYield();
}

using Rows_t = std::vector<long>;
}

TEST_F(SearchTest, EachSearchFromASelection)
{
    KivDlgTestAccess p(dialog);
    AddRows(p);
    // Declared outside the loop so that it lives through all the cases, the accented ones
    // included. Without the locale those cases would prove nothing, so the test stops here.
    KivUnicodeCType unicode;
    ASSERT_TRUE(unicode.Set()) << "no C.UTF-8 locale";
    struct Case
    {
        const char* what;
        const char* text;
        // Rows selected before the search; an empty list means that nothing is selected.
        Rows_t before;
        Action action;
        // The whole selection afterwards, not just a row it must contain: a match replaces even a
        // multiple selection by one row, and a search without a match leaves all of it.
        Rows_t after;
    };
    // The start is the lowest selected row and the search never wraps. With {1, 3, 5} selected,
    // Next for "rock" looks from row 2 on and stops there; with {3, 5}, Prev looks from row 2
    // upwards and stops there too. Empty text matches every row, so from {2, 4} Next gives 3 and
    // Prev gives 1. "rockalpha" would match row 0 if its two cells were joined. In the last
    // accented case the plain T differs only in case, so it is the accented letters that must
    // prevent a match.
    const Case cases[] = {
        {"Enter starts at the top whatever is selected", "rock", {4}, ENTER, {0}},
        {"capitals find small letters", "ROCK", {}, ENTER, {0}},
        {"small letters find capitals", "rocky", {}, ENTER, {4}},
        {"spaces count", "beta song", {}, ENTER, {1}},
        {"nothing is trimmed", " alpha", {3}, ENTER, {3}},
        {"an accented capital finds only itself", "\xC3\x89t\xC3\xA9", {}, ENTER, {5}},
        {"an accented capital does not find its small form", "\xC3\xA9T\xC3\x89", {3}, ENTER, {3}},
        {"the Path column is not searched", "music", {1}, ENTER, {1}},
        {"a text across the two cells finds nothing", "rockalpha", {2}, ENTER, {2}},
        {"Next with nothing selected starts at the top", "rock", {}, NEXT, {0}},
        {"Next from a match goes to the following one", "rock", {0}, NEXT, {2}},
        {"Next with the last match selected changes nothing", "rock", {4}, NEXT, {4}},
        {"Prev with the first match selected changes nothing", "rock", {0}, PREV, {0}},
        {"Prev with nothing selected starts at the last row", "rock", {}, PREV, {4}},
        {"a single match already selected: Next", "jazz", {1}, NEXT, {1}},
        {"a single match already selected: Prev", "jazz", {1}, PREV, {1}},
        {"several selected: Next starts from the lowest", "rock", {1, 3, 5}, NEXT, {2}},
        {"several selected: Prev starts from the lowest", "rock", {3, 5}, PREV, {2}},
        {"no match keeps the selection: Enter", "zzz", {1, 3}, ENTER, {1, 3}},
        {"no match keeps the selection: Next", "zzz", {1, 3}, NEXT, {1, 3}},
        {"no match keeps the selection: Prev", "zzz", {3, 5}, PREV, {3, 5}},
        {"empty text: Enter selects row 0", "", {3}, ENTER, {0}},
        {"empty text: Next selects the row after the start", "", {2, 4}, NEXT, {3}},
        {"empty text: Prev selects the row before the start", "", {2, 4}, PREV, {1}},
        {"empty text: Next with nothing selected", "", {}, NEXT, {0}},
        {"empty text: Prev with nothing selected", "", {}, PREV, {5}},
        {"empty text: Next from the last row", "", {5}, NEXT, {5}},
        {"empty text: Prev from the first row", "", {0}, PREV, {0}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(wxString::Format("%s: %s \"%s\"", c.what, ActionNames[c.action],
                                      wxString::FromUTF8(c.text)));
        p.Select(c.before);
        // Read after Select, so that only a change made by the search itself can fail the
        // comparison below. A list keeps its focused row apart from its selected rows.
        const long focused = p.FocusedRow();
        Search(p, c.action, wxString::FromUTF8(c.text));
        EXPECT_EQ(p.Selected(), c.after);
        EXPECT_EQ(p.FocusedRow(), focused) << "a search set the focused row";
        EXPECT_EQ(p.FindText()->GetValue(), wxString::FromUTF8(c.text));
    }
}

TEST_F(SearchTest, EnterThenNextToTheLastMatchThenPrevBackUp)
{
    KivDlgTestAccess p(dialog);
    AddRows(p);
    // Row 3 lies between the matches 2 and 4, so a first step that lands on row 0 shows that Enter
    // ignores the selection.
    p.Select({3});
    struct Step
    {
        Action action;
        long selected;
    };
    // Nothing is selected anew between steps: each search starts from the row the one before it
    // left. The fourth step stays on 4 and the seventh on 0, the two ends, and the last one shows
    // that Next still moves on after Prev was stopped at the top.
    const Step steps[] = {
        {ENTER, 0}, {NEXT, 2}, {NEXT, 4}, {NEXT, 4},
        {PREV, 2}, {PREV, 0}, {PREV, 0}, {NEXT, 2},
    };
    int i = 0;
    for ( const Step& s : steps )
    {
        SCOPED_TRACE(wxString::Format("step %d: %s", i++, ActionNames[s.action]));
        Search(p, s.action, "rock");
        EXPECT_EQ(p.Selected(), Rows_t{s.selected});
    }
}

// Empty text matches any row, which makes it the case where a search could try to select a row 0
// that does not exist.
TEST_F(SearchTest, EmptyListChangesNothing)
{
    KivDlgTestAccess p(dialog);
    for ( Action action : {ENTER, NEXT, PREV} )
    {
        for ( const char* text : {"", "rock"} )
        {
            SCOPED_TRACE(wxString::Format("%s \"%s\"", ActionNames[action], text));
            Search(p, action, text);
            EXPECT_EQ(p.List()->GetItemCount(), 0);
            EXPECT_TRUE(p.Selected().empty());
        }
    }
}

TEST_F(SearchTest, EditedDirectoryLabelIsSearchedAsEdited)
{
    KivDlgTestAccess p(dialog);
    AddRows(p);
    p.List()->SetCell(3, KivDlg::COL_DIRECTORY, "Renamed");
    // Row 1 matches neither text, so finding it still selected means that the search found
    // nothing. "pop" must miss although row 3's path still contains "Pop".
    p.Select({1});
    Search(p, ENTER, "pop");
    EXPECT_EQ(p.Selected(), Rows_t{1});
    Search(p, ENTER, "renamed");
    EXPECT_EQ(p.Selected(), Rows_t{3});
}

TEST_F(SearchTest, MatchIsScrolledIntoView)
{
    KivDlgTestAccess p(dialog);
    const long count = 120;
    for ( long row = 0; row < count; ++row )
    {
        // The remainder is 7 for rows 7, 57 and 107 only. The names are in small letters and the
        // search text in capitals, so letter case is crossed here as well.
        const wxString name = wxString::Format("%s%ld.mp3", row % 50 == 7 ? "needle" : "song", row);
        p.AppendRow("Dir", name, "/m/Dir/" + name);
    }
    KivYield();
    const int perPage = p.List()->GetCountPerPage();
    ASSERT_GT(perPage, 0);
    // The matches are 50 rows apart. With fewer than 50 rows to a page no two of them fit on one,
    // so every step after the first has to scroll.
    ASSERT_LT(perPage, 50) << "the list shows too many rows for the test to scroll";
    ASSERT_EQ(p.List()->GetTopItem(), 0);

    // Matches at rows 7, 57 and 107: each must end up entirely inside the
    // list's client area.
    struct Step
    {
        Action action;
        long selected;
    };
    const Step steps[] = {{ENTER, 7}, {NEXT, 57}, {NEXT, 107}, {PREV, 57}, {PREV, 7}};
    for ( const Step& s : steps )
    {
        SCOPED_TRACE(wxString::Format("%s to %ld", ActionNames[s.action], s.selected));
        Search(p, s.action, "NEEDLE");
        ASSERT_EQ(p.Selected(), Rows_t{s.selected});
        // The list may scroll only after the search has returned, so the position is waited for.
        // Visible rows run from top up to, but not including, top plus the page count: with top 50
        // and 20 to a page, rows 50 to 69.
        ASSERT_TRUE(KivWaitFor([&] {
            const long top = p.List()->GetTopItem();
            return top <= s.selected && s.selected < top + p.List()->GetCountPerPage();
        })) << "top item " << p.List()->GetTopItem();
        // Checks in pixels what the row numbers above only suggest: a row cut off at the upper or
        // lower edge would not be contained in the client area.
        wxRect item;
        ASSERT_TRUE(p.List()->GetItemRect(s.selected, item));
        const wxRect client(wxPoint(0, 0), p.List()->GetClientSize());
        EXPECT_TRUE(client.Contains(item)) << item.y << "+" << item.height << " in "
                                           << client.height;
    }
}

TEST_F(SearchTest, SearchTouchesNeitherPlaybackNorFocus)
{
    KivDlgTestAccess p(dialog);
    AddRows(p);
    // The queue gets an entry so that a search which emptied or advanced it would show; an empty
    // queue could hide that.
    p.Queue().push_back(wxString::FromUTF8(Rows[3].path));
    p.PlayIndex(1);
    p.Playing() = true;
    ASSERT_TRUE(KivWaitFor([] { return KivFakeMediaState().state == wxMEDIASTATE_PLAYING; }));
    // The focus is put on the list, away from the search controls, so that a search which takes it
    // for the box or a button is noticed.
    p.List()->SetFocus();
    ASSERT_TRUE(KivWaitFor([&] { return wxWindow::FindFocus() == p.List(); }))
        << "the list did not take the focus";

    // These are copies, taken once playback has settled and before the first search. References
    // would follow any change and the comparisons below could not fail.
    const int current = p.CurrentRow();
    const std::list<wxString> queue = p.Queue();
    const std::list<wxString> history = p.History();
    const std::vector<wxString> loads = KivFakeMediaState().loads;
    const std::vector<wxString> calls = KivFakeMediaState().calls;
    const wxString title = dialog->GetTitle();
    for ( Action action : {ENTER, NEXT, NEXT, PREV} )
    {
        SCOPED_TRACE(ActionNames[action]);
        Search(p, action, "rock");
        EXPECT_EQ(wxWindow::FindFocus(), p.List());
    }
    // Proves that the searches really ran: Enter selects 0, the two Next go to 2 and 4, and Prev
    // returns to 2. Otherwise the unchanged state below would mean little.
    EXPECT_EQ(p.Selected(), Rows_t{2});
    EXPECT_EQ(p.CurrentRow(), current);
    EXPECT_EQ(p.Queue(), queue);
    EXPECT_EQ(p.History(), history);
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(KivFakeMediaState().state, wxMEDIASTATE_PLAYING);
    EXPECT_EQ(KivFakeMediaState().loads, loads);
    EXPECT_EQ(KivFakeMediaState().calls, calls);
    EXPECT_EQ(dialog->GetTitle(), title);
}

// The bar driven as a user would: clicks of "Find", keys typed into the box,
// the letter keys and a hot key.
TEST_F(SearchTest, BarTakesTheLetterKeysWhileShown)
{
    KivDlgTestAccess p(dialog);
    AddRows(p);
    p.AppendRow("Saxophone", "x.mp3", "/music/Saxophone/x.mp3");
    wxWindow* find = dialog->FindWindow(ID_FINDBUTTON);
    ASSERT_TRUE(find != nullptr);

    // What the dialog's table makes of each plain letter.
    auto command = [&](int key) {
        // No modifier is set, so only entries for the bare key can match; the Ctrl+Alt hot key is
        // not covered by this lookup.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        return dialog->GetAcceleratorTable()->GetCommand(event);
    };
    auto expectTransportTable = [&] {
        // The assertion leaves only this lambda, which keeps the lookups below from running on a
        // table that is not valid.
        ASSERT_TRUE(dialog->GetAcceleratorTable()->IsOk());
        const int keys[][2] = {{'Z', ID_PREVIOUSBUTTON}, {'X', ID_PLAYBUTTON},
                               {'C', ID_STOPBUTTON}, {'V', ID_NEXTBUTTON}};
        for ( const auto& k : keys )
            EXPECT_EQ(command(k[0]), k[1]) << char(k[0]);
    };
    expectTransportTable();

    MouseClick(find);
    ASSERT_TRUE(KivWaitFor([&] { return p.SearchPanel()->IsShown(); })) << "the bar did not show";
    ASSERT_TRUE(KivWaitFor([&] { return wxWindow::FindFocus() == p.FindText(); }))
        << "the focus is not in the search box";
    // An empty accelerator table is not "Ok" in wxWidgets. With no entries left, a letter is no
    // longer turned into a command and can reach the box.
    EXPECT_FALSE(dialog->GetAcceleratorTable()->IsOk());

    // x is typed into the box and runs nothing.
    KivXdotoolKey("x");
    ASSERT_TRUE(KivWaitFor([&] { return p.FindText()->GetValue() == "x"; }))
        << "box holds \"" << p.FindText()->GetValue() << "\"";
    EXPECT_FALSE(p.Playing());
    EXPECT_TRUE(KivFakeMediaState().loads.empty());

    // Enter in the box runs the search: Saxophone's row is the first with an x.
    p.Select({2});
    KivXdotoolKey("Return");
    ASSERT_TRUE(KivWaitFor([&] { return p.Selected() == Rows_t{6}; }))
        << "Enter did not search";
    EXPECT_EQ(wxWindow::FindFocus(), p.FindText());
    EXPECT_FALSE(p.Playing());
    EXPECT_TRUE(KivFakeMediaState().loads.empty());

    // Hiding and showing keep the text and the selection.
    MouseClick(find);
    ASSERT_TRUE(KivWaitFor([&] { return !p.SearchPanel()->IsShown(); })) << "the bar did not hide";
    expectTransportTable();
    EXPECT_EQ(p.FindText()->GetValue(), "x");
    EXPECT_EQ(p.Selected(), Rows_t{6});
    MouseClick(find);
    ASSERT_TRUE(KivWaitFor([&] { return p.SearchPanel()->IsShown(); }));
    ASSERT_TRUE(KivWaitFor([&] { return wxWindow::FindFocus() == p.FindText(); }));
    EXPECT_FALSE(dialog->GetAcceleratorTable()->IsOk());
    EXPECT_EQ(p.FindText()->GetValue(), "x");
    EXPECT_EQ(p.Selected(), Rows_t{6});

    // The hot key works while the bar is shown.
    KivXdotoolKey("ctrl+alt+x");
    ASSERT_TRUE(KivWaitFor([&] { return p.Playing(); })) << "Ctrl+Alt+X did nothing";
    // Nothing had been loaded up to here, so the single load belongs to this key press.
    EXPECT_EQ(KivFakeMediaState().loads.size(), 1u);
    // Still one "x": had the hot key also been typed into the box, it would hold more.
    EXPECT_EQ(p.FindText()->GetValue(), "x");
    KivXdotoolKey("ctrl+alt+x");
    ASSERT_TRUE(KivWaitFor([&] { return !p.Playing(); })) << "Ctrl+Alt+X did not pause";

    // Hidden again, x drives the player.
    MouseClick(find);
    ASSERT_TRUE(KivWaitFor([&] { return !p.SearchPanel()->IsShown(); }));
    expectTransportTable();
    KivXdotoolKey("x");
    ASSERT_TRUE(KivWaitFor([&] { return p.Playing(); })) << "x did not reach the player";
    EXPECT_EQ(KivFakeMediaState().state, wxMEDIASTATE_PLAYING);
    // The box kept its text, so the key went to the player alone.
    EXPECT_EQ(p.FindText()->GetValue(), "x");
}

TEST_F(SearchTest, ListGivesUpExactlyTheBarsRow)
{
    KivDlgTestAccess p(dialog);
    // Larger than it opened, so that refitting the dialog would show.
    const wxSize opening = dialog->GetSize();
    const wxSize dialogSize(opening.x + 60, opening.y + 100);
    const int listHeight = p.List()->GetSize().y;
    dialog->SetSize(dialogSize);
    // The list takes up all of the added height. Waiting for that makes sure the rectangle read
    // below is the final one and not one from the middle of the layout.
    ASSERT_TRUE(KivWaitFor([&] { return p.List()->GetSize().y == listHeight + 100; }));
    ASSERT_EQ(dialog->GetSize(), dialogSize);
    const wxRect hidden = p.List()->GetRect();
    // 34 is the height of the bar and 2 * 5 the space that comes with it, 44 in all. The list's
    // top moves down by 44 and its height shrinks by 44, so its lower edge stays where it was.
    const int barRow = 34 + 2 * 5;
    struct Step
    {
        bool shown;
        wxRect list;
    };
    // Two full rounds, each compared with the same starting rectangle, so that a shift of even one
    // pixel per round would show.
    const Step steps[] = {
        {true, wxRect(hidden.x, hidden.y + barRow, hidden.width, hidden.height - barRow)},
        {false, hidden},
        {true, wxRect(hidden.x, hidden.y + barRow, hidden.width, hidden.height - barRow)},
        {false, hidden},
    };
    for ( const Step& s : steps )
    {
        SCOPED_TRACE(s.shown ? "shown" : "hidden");
        p.Click(ID_FINDBUTTON);
        // The whole rectangle is compared, so a list that moved without shrinking, or changed its
        // width, fails as well.
        ASSERT_TRUE(KivWaitFor([&] { return p.List()->GetRect() == s.list; }))
            << "list at " << p.List()->GetRect().y << " height " << p.List()->GetRect().height;
        EXPECT_EQ(p.SearchPanel()->IsShown(), s.shown);
        EXPECT_EQ(dialog->GetSize(), dialogSize);
        if ( s.shown )
        {
            EXPECT_EQ(p.SearchPanel()->GetSize().y, 34);
            // The bar begins exactly where the list's upper edge is while the bar is hidden.
            EXPECT_EQ(p.SearchPanel()->GetPosition().y, hidden.y);
        }
    }
}
