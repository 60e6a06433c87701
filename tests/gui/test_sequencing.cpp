// Which row plays next and how it starts, and what the player does with the
// media control's notifications, its timer ticks and the two sliders; on the
// fake back end, so refusals, lengths and ends of files come on demand.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace
{
// The slider test sends each of these to both sliders in turn, so a handler bound to only some
// scroll types fails under the trace of the type it leaves out.
const wxEventType ScrollTypes[] = {
    wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP,
    wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED,
};

// Gives each row number its own path, so loads, refusals, queue entries and history can all be
// compared by path. Row 2 is "/music/d2/s2.mp3".
wxString PathOf(int row)
{
    return wxString::Format("/music/d%d/s%d.mp3", row, row);
}

// Must agree with the "d%d" and "s%d" cells that AddRows fills in, since the window title is
// compared with this text once a row plays. A player that has played nothing shows plain "VEMO".
wxString TitleOf(int row)
{
    return wxString::Format("VEMO - d%d - s%d", row, row);
}

// A reference to the shared state, so writing to refused, lengths, position or volume through it
// changes what the tests see from the back end.
KivFakeMedia& Fake()
{
    return KivFakeMediaState();
}

class SequencingTest : public KivPlayerTest
{
protected:
    // Built afresh from dialog on each call, so it still reaches the right player after a test
    // closes the dialog and opens another.
    KivDlgTestAccess P() const { return KivDlgTestAccess(dialog); }

    void AddRows(int count)
    {
        // Numbering goes on from the present count, which keeps row i paired with PathOf(i) as
        // long as the list held only such rows. A second call with 2 after a first with 3 adds
        // rows 3 and 4.
        const int first = P().List()->GetItemCount();
        for ( int row = first; row < first + count; ++row )
            P().AppendRow(wxString::Format("d%d", row), wxString::Format("s%d", row), PathOf(row));
    }

    // A fresh list of count rows whose refused rows the back end refuses,
    // with no history.
    void ResetRows(int count, const std::set<int>& refused = {})
    {
        // Paths repeat from case to case, so a refusal left over from an earlier case would hit
        // the same row number here. The load record, the queue, the current row and the playing
        // flag are not touched; cases that depend on them set them after this call.
        P().List()->DeleteAllItems();
        P().History().clear();
        Fake().refused.clear();
        AddRows(count);
        for ( int row : refused )
            Fake().refused.insert(PathOf(row));
    }

    wxString Cell(long row, int column) const { return P().List()->GetItemText(row, column); }

    // What a double click or Enter on a row sends.
    void Activate(long row)
    {
        // ProcessEvent runs the handler before it returns, so the loads can be checked straight
        // after the call.
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated.m_itemIndex = row;
        activated.SetEventObject(P().List());
        P().List()->GetEventHandler()->ProcessEvent(activated);
    }

    void Tick()
    {
        // An event made from the player's own timer carries that timer's id and object, so it
        // reaches the same handler as a real tick without waiting out the interval.
        wxTimerEvent tick(*P().Timer());
        dialog->GetEventHandler()->ProcessEvent(tick);
    }

    void Scroll(wxSlider* slider, wxEventType type)
    {
        // SetValue on a wxSlider sends no event, so a test first sets the value and then calls
        // this to play the user's part. The event carries the value the slider has at that moment.
        wxScrollEvent moved(type, slider->GetId(), slider->GetValue());
        moved.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(moved);
    }

    void SendMedia(wxEventType type)
    {
        // Only the notification is sent; the fake's state stays as it was, which lets a test look
        // at the handler alone.
        wxMediaEvent event(type, ID_MEDIACTRL);
        event.SetEventObject(P().Media());
        P().Media()->GetEventHandler()->ProcessEvent(event);
    }

    // Starts a row and waits until the player has heard it play.
    void PlayAndWait(int row)
    {
        // A failed ASSERT leaves only this helper, not the calling test, though the failure is
        // still recorded.
        ASSERT_TRUE(P().PlayAndWait(row));
        ASSERT_EQ(Fake().loaded, PathOf(row));
    }

    // Keeps the order given, so comparing the result with the loads checks the order of play as
    // well as the rows.
    std::vector<wxString> Paths(std::initializer_list<int> rows) const
    {
        std::vector<wxString> paths;
        for ( int row : rows )
            paths.push_back(PathOf(row));
        return paths;
    }
};
}

TEST_F(SequencingTest, RefusedRowsArePassedOverInListOrder)
{
    // loads lists every row asked for, the refused ones included, and its last entry is the one
    // that plays. With 3 rows and row 2 refused, activating row 2 loads 2 and then wraps to 0.
    struct Case { int rows; std::set<int> refused; int activated; std::vector<int> loads; };
    const Case cases[] = {
        {3, {1}, 1, {1, 2}},
        {3, {2}, 2, {2, 0}},
        {4, {1, 2, 3}, 1, {1, 2, 3, 0}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.activated);
        ResetRows(c.rows, c.refused);
        Fake().loads.clear();
        // Cleared so that the check for true below shows that this run set the flag.
        P().Playing() = false;

        Activate(c.activated);

        std::vector<wxString> expected;
        for ( int row : c.loads )
            expected.push_back(PathOf(row));
        EXPECT_EQ(Fake().loads, expected);
        const int played = c.loads.back();
        EXPECT_EQ(P().CurrentRow(), played);
        // Refused rows must leave no trace in the history; only the row that played is entered.
        EXPECT_EQ(P().History(), std::list<wxString>{PathOf(played)});
        EXPECT_EQ(dialog->GetTitle(), TitleOf(played));
        EXPECT_EQ(P().Selected(), std::vector<long>{played});
        EXPECT_TRUE(P().Playing());
        EXPECT_TRUE(P().ShowsPauseFaces());
        P().DeselectRow(-1);
    }
}

TEST_F(SequencingTest, SequentialNextAndPreviousWrap)
{
    // A current row outside the list still gives a valid one. Next takes (current + 1) modulo the
    // row count, so 7 with 3 rows gives 8 % 3 = 2. Previous goes to the last row from 0 and from
    // -1 alike, which is row 4 of 5.
    struct Case { int rows; int current; bool next; int played; };
    const Case cases[] = {
        {3, -1, true, 0}, {3, 0, true, 1}, {3, 2, true, 0}, {3, 7, true, 2},
        {5, 0, false, 4}, {5, -1, false, 4}, {5, 3, false, 2},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, from " << c.current
                                        << (c.next ? " next" : " previous"));
        P().List()->DeleteAllItems();
        AddRows(c.rows);
        Fake().loads.clear();
        P().CurrentRow() = c.current;
        if ( c.next )
            P().PlayNext();
        else
            P().PlayPrevious();
        EXPECT_EQ(P().CurrentRow(), c.played);
        EXPECT_EQ(Fake().loads, Paths({c.played}));
    }
}

TEST_F(SequencingTest, QueueComesFirstAndItsCellsCountDown)
{
    AddRows(3);
    // A is row 2, queued first; B is row 0; row 1 holds a cell left higher.
    P().Queue() = {PathOf(2), PathOf(0)};
    // The queue is assigned directly, so the cells that show the places have to be filled in by
    // hand to match it.
    P().List()->SetCell(2, KivDlg::COL_QUEUE, "1");
    P().List()->SetCell(0, KivDlg::COL_QUEUE, "2");
    P().List()->SetCell(1, KivDlg::COL_QUEUE, "3");

    P().PlayNext();

    EXPECT_EQ(Fake().loads, Paths({2}));
    EXPECT_EQ(P().CurrentRow(), 2);
    EXPECT_EQ(Cell(2, KivDlg::COL_QUEUE), "");
    EXPECT_EQ(Cell(0, KivDlg::COL_QUEUE), "1");
    // Cells count down by what they show, not by what is in the queue: row 1 is not queued, yet
    // its 3 becomes 2.
    EXPECT_EQ(Cell(1, KivDlg::COL_QUEUE), "2");
    EXPECT_EQ(P().Queue(), std::list<wxString>{PathOf(0)});
}

TEST_F(SequencingTest, QueuedPathListedTwicePlaysTheUpperRow)
{
    // The rows end up as d0, d1, d1, d0. The queue holds paths, not row numbers, so each entry is
    // looked up from the top: row 0 rather than 3, then row 1 rather than 2.
    AddRows(2);
    P().AppendRow("d1", "s1", PathOf(1));
    P().AppendRow("d0", "s0", PathOf(0));
    P().Queue() = {PathOf(0), PathOf(1)};
    P().PlayNext();
    EXPECT_EQ(P().CurrentRow(), 0);
    P().PlayNext();
    EXPECT_EQ(P().CurrentRow(), 1);
    EXPECT_EQ(Fake().loads, Paths({0, 1}));
}

TEST_F(SequencingTest, QueuedPathNoLongerListedIsUsedUpAndPlaysNothing)
{
    // After it, sequential order goes on from the row count.
    struct Case { int rows; int thenPlays; };
    for ( const Case& c : {Case{3, 1}, Case{1, 0}} )
    {
        SCOPED_TRACE(c.rows);
        P().List()->DeleteAllItems();
        AddRows(c.rows);
        P().Queue() = {"/music/gone/deleted.mp3"};
        // The unlisted path holds the first place, so row 0 shows the second and must move up to 1
        // when that path is used up.
        P().List()->SetCell(0, KivDlg::COL_QUEUE, "2");
        Fake().loads.clear();
        P().Playing() = false;
        const wxString title = dialog->GetTitle();

        P().PlayNext();

        EXPECT_TRUE(P().Queue().empty());
        EXPECT_EQ(Cell(0, KivDlg::COL_QUEUE), "1");
        // The row count stands for "not found", and the next step is taken from there: with 3 rows
        // (3 + 1) % 3 = 1, with a single row (1 + 1) % 1 = 0.
        EXPECT_EQ(P().CurrentRow(), c.rows);
        EXPECT_TRUE(Fake().loads.empty());
        EXPECT_EQ(dialog->GetTitle(), title);
        EXPECT_TRUE(P().Playing());
        EXPECT_TRUE(P().ShowsPauseFaces());

        P().PlayNext();
        EXPECT_EQ(P().CurrentRow(), c.thenPlays);
        EXPECT_EQ(Fake().loads, Paths({c.thenPlays}));
    }
}

TEST_F(SequencingTest, EmptyListWithAQueue)
{
    P().Queue() = {PathOf(0), PathOf(1)};

    // On an empty list PlayNext returns without touching the queue, the current row or the flag.
    // PlayPrevious does take the front entry, and the current row becomes the row count, here 0.
    P().PlayNext();
    EXPECT_EQ(P().Queue().size(), 2u);
    EXPECT_EQ(P().CurrentRow(), -1);
    EXPECT_FALSE(P().Playing());

    P().PlayPrevious();
    EXPECT_EQ(P().Queue(), std::list<wxString>{PathOf(1)});
    EXPECT_EQ(P().CurrentRow(), 0);
    EXPECT_TRUE(Fake().loads.empty());
    EXPECT_TRUE(P().Playing());
    EXPECT_TRUE(P().ShowsPauseFaces());
    EXPECT_EQ(dialog->GetTitle(), "VEMO");
}

TEST_F(SequencingTest, PlayIndexAddsToTheSelection)
{
    AddRows(4);
    // Playing row 1 must leave the user's own selection of 0 and 3 standing and only add to it.
    P().Select({0, 3});
    P().PlayIndex(1);
    EXPECT_EQ(P().Selected(), (std::vector<long>{0, 1, 3}));
}

TEST_F(SequencingTest, RandomReachesEveryRowWithNextAndPrevious)
{
    P().Random()->SetValue(true);
    for ( int rows : {2, 8} )
    {
        for ( bool next : {true, false} )
        {
            SCOPED_TRACE(testing::Message() << rows << (next ? " next" : " previous"));
            P().List()->DeleteAllItems();
            AddRows(rows);
            std::set<int> seen;
            // Sequential order would step by one each time.
            bool leftTheOrder = false;
            // The loop ends as soon as all rows have come up and one draw has broken the sequence;
            // 2000 only bounds it if that never happens. With 2 rows, breaking the sequence means
            // drawing the same row twice running.
            for ( int draw = 0; draw < 2000 && (seen.size() < size_t(rows) || !leftTheOrder); ++draw )
            {
                const int before = P().CurrentRow();
                if ( next )
                    P().PlayNext();
                else
                    P().PlayPrevious();
                const int row = P().CurrentRow();
                ASSERT_GE(row, 0);
                ASSERT_LT(row, rows);
                seen.insert(row);
                // The row that sequential play would have chosen: after row 7 of 8 comes 0, and
                // before row 0 comes 7.
                const int sequential = next ? (before + 1) % rows : (before > 0 ? before - 1 : rows - 1);
                // The first draw does not count, because the row before it belongs to the previous
                // case and its list.
                if ( draw > 0 && row != sequential )
                    leftTheOrder = true;
            }
            EXPECT_EQ(seen.size(), size_t(rows));
            EXPECT_TRUE(leftTheOrder);
        }
    }
}

TEST_F(SequencingTest, RandomTakesTheQueueFirst)
{
    AddRows(8);
    P().Random()->SetValue(true);
    // Both directions take the queue from its front, so PlayPrevious gets row 5 and PlayNext then
    // gets row 3.
    P().Queue() = {PathOf(5), PathOf(3)};
    P().PlayPrevious();
    EXPECT_EQ(P().CurrentRow(), 5);
    P().PlayNext();
    EXPECT_EQ(P().CurrentRow(), 3);
    EXPECT_EQ(Fake().loads, Paths({5, 3}));
}

TEST_F(SequencingTest, RandomOrderDiffersBetweenRuns)
{
    // Run once on each of two players. Were the draws even, 32 of them over 8 rows would agree by
    // chance once in 8 to the power 32, so equal lists mean that the second player repeated the
    // first one's sequence.
    auto draws = [&] {
        P().Random()->SetValue(true);
        AddRows(8);
        std::vector<int> rows;
        for ( int i = 0; i < 32; ++i )
        {
            P().PlayNext();
            rows.push_back(P().CurrentRow());
        }
        return rows;
    };
    const std::vector<int> first = draws();
    KivClosePlayer(dialog);
    // Assigning the new player to the fixture's dialog is what makes P() inside the lambda reach
    // it.
    dialog = KivOpenPlayer();
    EXPECT_NE(draws(), first);
}

TEST_F(SequencingTest, EveryRowRefusedStopsAfterOnePass)
{
    struct Case { int rows; bool random; };
    const Case cases[] = {{1, false}, {3, false}, {8, false}, {1, true}, {2, true}, {8, true}, {200, true}};
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << c.rows << (c.random ? " random" : " in order"));
        P().Random()->SetValue(c.random);
        ResetRows(c.rows);
        // Something must play first, so that there is a title and a history entry which the failed
        // run has to leave alone.
        PlayAndWait(0);
        const wxString title = dialog->GetTitle();
        ASSERT_EQ(title, TitleOf(0));

        for ( int row = 0; row < c.rows; ++row )
            Fake().refused.insert(PathOf(row));
        Fake().loads.clear();
        P().PlayNext();

        // Each row tried once, in order or at random.
        EXPECT_EQ(Fake().loads.size(), size_t(c.rows));
        // Random order cannot be predicted, so both lists are sorted before comparing. Duplicates
        // survive the sort, so a row tried twice in place of another still shows up. The
        // comparison is by text, which puts d10 before d2, but that is the same on both sides.
        std::vector<wxString> sorted = Fake().loads;
        std::sort(sorted.begin(), sorted.end());
        std::vector<wxString> all;
        for ( int row = 0; row < c.rows; ++row )
            all.push_back(PathOf(row));
        std::sort(all.begin(), all.end());
        EXPECT_EQ(sorted, all);
        EXPECT_FALSE(P().Playing());
        EXPECT_FALSE(P().ShowsPauseFaces());
        EXPECT_EQ(dialog->GetTitle(), title);
        EXPECT_TRUE(Fake().loaded.empty());
        // The one entry is row 0 from PlayAndWait; none of the refusals adds another.
        EXPECT_EQ(P().History().size(), 1u);
        KivYield();
    }
}

TEST_F(SequencingTest, RandomPassesOverRefusedRowsUntilOneOfTheRestPlays)
{
    // Each try must end with the playable row playing; a bound that counted
    // refusals instead of rows stopped many of them with nothing playing.
    struct Case { const char* label; int rows; std::set<int> refused; int playable; bool endOfFile; int tries; };
    const Case cases[] = {
        {"2 rows, row 0 refused, row 0 activated", 2, {0}, 1, false, 200},
        {"3 rows, 2 refused, end of the playable file", 3, {0, 2}, 1, true, 300},
        {"5 rows, 4 refused, end of the playable file", 5, {0, 1, 3, 4}, 2, true, 300},
    };
    P().Random()->SetValue(true);
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        ResetRows(c.rows, c.refused);
        // Finish needs a file that is playing, so these cases start the playable row first.
        if ( c.endOfFile )
            PlayAndWait(c.playable);
        int stopped = 0;
        for ( int i = 0; i < c.tries; ++i )
        {
            // The record of loads grows over all tries, so this marks where the current one
            // begins. The wait below needs it too: the file still playing from the previous try
            // would otherwise satisfy the condition at once.
            const size_t loads = Fake().loads.size();
            if ( c.endOfFile )
                Fake().Finish();
            else
                Activate(*c.refused.begin());
            // The run is over once something plays or nothing is loaded.
            ASSERT_TRUE(KivWaitFor([&] {
                return Fake().loads.size() > loads
                    && (Fake().loaded.empty() || (Fake().state == wxMEDIASTATE_PLAYING && P().Playing()));
            })) << "try " << i;
            if ( Fake().loaded != PathOf(c.playable) )
            {
                // Counted rather than asserted, so that the final message tells how many tries
                // ended with nothing playing. The playable row is started again because the next
                // try may need a file to finish.
                ++stopped;
                PlayAndWait(c.playable);
                continue;
            }
            // No row was tried twice before the playable one came.
            std::set<wxString> tried(Fake().loads.begin() + loads, Fake().loads.end());
            EXPECT_EQ(tried.size(), Fake().loads.size() - loads) << "try " << i;
            EXPECT_EQ(P().CurrentRow(), c.playable);
            EXPECT_EQ(dialog->GetTitle(), TitleOf(c.playable));
        }
        EXPECT_EQ(stopped, 0) << "of " << c.tries << " tries";
    }
}

TEST_F(SequencingTest, QueuedEntriesOfARefusedRowAreUsedUpAndDoNotEndTheRun)
{
    struct Case
    {
        const char* label;
        int rows;
        std::set<int> refused;
        std::list<int> queue;
        // Queue entries are worked off first, even for a row already refused, and do not use up
        // the other rows' chances: three entries for row 0 of two give loads 0, 0, 0 and then
        // still 1. In the last case the queued try of row 1 does count as its turn, so the run
        // ends after 1, 2, 0.
        std::vector<int> loads;
        int plays;  // -1: nothing plays
    };
    const Case cases[] = {
        {"queue [A, A], A refused, B fine", 2, {0}, {0, 0}, {0, 0, 1}, 1},
        {"queue [A, A, A] of two rows", 2, {0}, {0, 0, 0}, {0, 0, 0, 1}, 1},
        {"a refused entry, then the next row", 3, {1}, {1}, {1, 2}, 2},
        {"a refused entry with every row refused", 3, {0, 1, 2}, {1}, {1, 2, 0}, -1},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        ResetRows(c.rows, c.refused);
        P().Queue().clear();
        int place = 0;
        for ( int row : c.queue )
        {
            P().Queue().push_back(PathOf(row));
            // A row queued more than once keeps its last place: for [0, 0] the cell ends as 2, and
            // it must be empty after both entries are used.
            P().List()->SetItem(row, KivDlg::COL_QUEUE, wxString::Format("%d", ++place));
        }
        Fake().loads.clear();
        P().CurrentRow() = -1;
        P().Playing() = false;
        const wxString title = dialog->GetTitle();

        P().PlayNext();

        std::vector<wxString> expected;
        for ( int row : c.loads )
            expected.push_back(PathOf(row));
        EXPECT_EQ(Fake().loads, expected);
        EXPECT_TRUE(P().Queue().empty());
        // That many empty strings, which means that no row still shows a place in the queue.
        EXPECT_EQ(P().Column(KivDlg::COL_QUEUE), std::vector<wxString>(c.rows));
        if ( c.plays >= 0 )
        {
            EXPECT_EQ(Fake().loaded, PathOf(c.plays));
            EXPECT_EQ(P().CurrentRow(), c.plays);
            EXPECT_EQ(P().History(), std::list<wxString>{PathOf(c.plays)});
            EXPECT_TRUE(P().Playing());
        }
        else
        {
            EXPECT_TRUE(Fake().loaded.empty());
            EXPECT_TRUE(P().History().empty());
            EXPECT_FALSE(P().Playing());
            EXPECT_FALSE(P().ShowsPauseFaces());
            EXPECT_EQ(dialog->GetTitle(), title);
        }
        KivYield();
    }
}

// A back end that refuses every file and notes how deep in the stack each
// refusal was asked for.
class KivStackProbeBackend : public wxMediaBackendCommonBase
{
public:
    // Static because wxWidgets creates the back end itself from its class name, so the test has no
    // object to ask.
    static std::uintptr_t lowest, highest;
    static int loads;

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name) override
    {
        m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
        // The qualified name picks wxControl's plain window creation; an unqualified call would go
        // to the Create of wxMediaCtrl, which is what asks the back end for its control.
        return ctrl->wxControl::Create(parent, id, pos, size, style, validator, name);
    }

    bool Load(const wxString&) override
    {
        // The first load sets both bounds and later ones only widen them, so setting loads to 0 is
        // enough to begin a new measurement.
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        lowest = loads ? std::min(lowest, here) : here;
        highest = loads ? std::max(highest, here) : here;
        ++loads;
        return false;
    }

    bool Load(const wxURI&) override { return false; }
    double GetVolume() override { return 0.0; }

    // Run-time class information is what lets the media control find this class by the string
    // passed to KivSetMediaBackendName.
    wxDECLARE_DYNAMIC_CLASS(KivStackProbeBackend);
};

std::uintptr_t KivStackProbeBackend::lowest = 0;
std::uintptr_t KivStackProbeBackend::highest = 0;
int KivStackProbeBackend::loads = 0;

wxIMPLEMENT_DYNAMIC_CLASS(KivStackProbeBackend, wxMediaBackend);

TEST(RefusedRun, ThousandsOfRefusedRowsStayAtOneStackDepth)
{
    // The name is kept and put back right after the dialog opens, so players opened later in the
    // same process get the usual back end.
    const wxString backend = KivMediaBackendName();
    KivSetMediaBackendName("KivStackProbeBackend");
    KivDlg* dialog = KivOpenPlayer();
    KivSetMediaBackendName(backend);
    KivDlgTestAccess p(dialog);

    const int rows = 5000;
    for ( int row = 0; row < rows; ++row )
        p.AppendRow(wxString::Format("d%d", row), wxString::Format("s%d", row), PathOf(row));
    KivStackProbeBackend::loads = 0;
    p.PlayIndex(0);

    // One load per row shows that the run neither stops early nor goes round again. The limit
    // below is 65536 bytes for 5000 loads, about 13 bytes each, which is less than nested calls
    // would need.
    EXPECT_EQ(KivStackProbeBackend::loads, rows);
    // A hand-over that nests would sink by a frame or more per refused row.
    EXPECT_LT(KivStackProbeBackend::highest - KivStackProbeBackend::lowest, 64u * 1024u);
    EXPECT_FALSE(p.Playing());
    EXPECT_FALSE(p.ShowsPauseFaces());
    EXPECT_EQ(dialog->GetTitle(), "VEMO");
    KivClosePlayer(dialog);
}

TEST_F(SequencingTest, LoadedSetsThePositionRangeAndStartsTheTimer)
{
    AddRows(1);
    // A value other than 0, so that the check after loading proves the slider was moved back.
    P().PositionSlider()->SetValue(5);
    EXPECT_FALSE(P().Timer()->IsRunning());
    PlayAndWait(0);
    EXPECT_EQ(P().PositionSlider()->GetMin(), 0);
    EXPECT_EQ(P().PositionSlider()->GetMax(), 205);
    EXPECT_EQ(P().PositionSlider()->GetValue(), 0);
    EXPECT_TRUE(P().Playing());
    // The timer must repeat, since each tick brings the sliders up to date only once.
    EXPECT_EQ(P().Timer()->GetInterval(), 1000);
    EXPECT_FALSE(P().Timer()->IsOneShot());
}

TEST_F(SequencingTest, TickFollowsTheMediaControl)
{
    AddRows(1);
    PlayAndWait(0);
    // Milliseconds are cut down to whole seconds, so 61999 shows as 61, and a volume of 0.5 shows
    // as 50. The preset 7 and 33 reveal what a tick leaves alone: both sliders when the flag is
    // off, and the volume when the control has stopped, while the position then goes to 0.
    struct Case { bool playing; wxMediaState state; long long ms; double volume; int position; int shownVolume; };
    const Case cases[] = {
        {true, wxMEDIASTATE_PLAYING, 61999, 0.5, 61, 50},
        {true, wxMEDIASTATE_PAUSED, 3000, 0.25, 3, 25},
        {false, wxMEDIASTATE_PLAYING, 61999, 0.5, 7, 33},
        {true, wxMEDIASTATE_STOPPED, 61999, 0.5, 0, 33},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << ", state " << c.state);
        P().PositionSlider()->SetValue(7);
        P().VolumeSlider()->SetValue(33);
        P().Playing() = c.playing;
        Fake().state = c.state;
        Fake().position = c.ms;
        Fake().volume = c.volume;
        Tick();
        EXPECT_EQ(P().PositionSlider()->GetValue(), c.position);
        EXPECT_EQ(P().VolumeSlider()->GetValue(), c.shownVolume);
    }
}

TEST_F(SequencingTest, EveryScrollOfTheSlidersSeeksOrSetsTheVolume)
{
    AddRows(1);
    PlayAndWait(0);
    P().PositionSlider()->SetValue(90);
    P().VolumeSlider()->SetValue(75);
    for ( wxEventType type : ScrollTypes )
    {
        SCOPED_TRACE(type);
        // Calls and volume are reset for each type, so what an earlier type achieved cannot pass
        // for this one. Position 90 is in seconds and seeks to 90000 ms; volume 75 becomes 0.75.
        Fake().calls.clear();
        Scroll(P().PositionSlider(), type);
        EXPECT_EQ(Fake().calls, std::vector<wxString>{"Seek 90000"});
        Fake().volume = 0.0;
        Scroll(P().VolumeSlider(), type);
        EXPECT_DOUBLE_EQ(Fake().volume, 0.75);
    }
}

TEST_F(SequencingTest, EveryVolumeTheUserSetsSurvivesATick)
{
    AddRows(1);
    PlayAndWait(0);
    std::vector<int> moved;
    // The value goes to a fraction and back, and cutting off instead of rounding would lose steps:
    // 0.29 * 100 is 28.999999999999996 in a double, which would pull the slider from 29 to 28.
    for ( int v = 0; v <= 100; ++v )
    {
        P().VolumeSlider()->SetValue(v);
        Scroll(P().VolumeSlider(), wxEVT_SCROLL_THUMBRELEASE);
        Tick();
        if ( P().VolumeSlider()->GetValue() != v )
            moved.push_back(v);
    }
    EXPECT_TRUE(moved.empty()) << "the slider moved away from " << testing::PrintToString(moved);
}

TEST_F(SequencingTest, MediaOfTwoToTheThirtyFirstMillisecondsAndMore)
{
    struct Case { long long length; int max; };
    // The lengths lie just below, at and well above the limit of a signed 32-bit int. The slider
    // counts seconds, so even 3000000000 ms fits as 3000000.
    const Case cases[] = {{2147483647LL, 2147483}, {2147483648LL, 2147483}, {3000000000LL, 3000000}};
    AddRows(1);
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.length);
        Fake().lengths[PathOf(0)] = c.length;
        PlayAndWait(0);
        EXPECT_EQ(P().PositionSlider()->GetMax(), c.max);

        P().PositionSlider()->SetValue(c.max);
        Fake().calls.clear();
        Scroll(P().PositionSlider(), wxEVT_SCROLL_THUMBRELEASE);
        // The LL matters: 3000000 * 1000 does not fit in an int.
        EXPECT_EQ(Fake().calls, std::vector<wxString>{wxString::Format("Seek %lld", c.max * 1000LL)});

        Fake().position = c.length - 1;
        Tick();
        EXPECT_EQ(P().PositionSlider()->GetValue(), int((c.length - 1) / 1000));
    }
}

TEST_F(SequencingTest, EndOfFileDeselectsAndPlaysTheFollowingRow)
{
    AddRows(3);
    PlayAndWait(1);
    // Row 0 is selected but not playing, so it shows that only the finished row 1 is deselected
    // before row 2 is added.
    P().Select({0, 1});
    Fake().Finish();
    ASSERT_TRUE(KivWaitFor([] { return Fake().loads.back() == PathOf(2); }));
    EXPECT_EQ(P().Selected(), (std::vector<long>{0, 2}));
    EXPECT_EQ(P().CurrentRow(), 2);
    // The second Finish has to wait until row 2 is really playing; its load alone comes too early.
    ASSERT_TRUE(KivWaitFor([&] { return P().Playing() && Fake().state == wxMEDIASTATE_PLAYING; }));

    Fake().Finish();
    ASSERT_TRUE(KivWaitFor([] { return Fake().loads.back() == PathOf(0); }));
    EXPECT_EQ(P().CurrentRow(), 0);
    // Row 2 is deselected, and play wraps to row 0, which was selected already.
    EXPECT_EQ(P().Selected(), std::vector<long>{0});
}

TEST_F(SequencingTest, PlayAndStopNotificationsMoveThePlayingFlag)
{
    // A pause must leave the flag as it is, so it is sent with both values; a handler that always
    // set it to true would pass the first of those cases and fail the second.
    struct Case { wxEventType type; bool before; bool after; };
    const Case cases[] = {
        {wxEVT_MEDIA_PLAY, false, true},
        {wxEVT_MEDIA_STOP, true, false},
        {wxEVT_MEDIA_PAUSE, true, true},
        {wxEVT_MEDIA_PAUSE, false, false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.type);
        P().Playing() = c.before;
        SendMedia(c.type);
        EXPECT_EQ(P().Playing(), c.after);
    }
}
