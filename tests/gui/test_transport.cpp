// Play/pause, stop, next and previous, each given both ways the user gives
// it: a real mouse click on its button and its item of the play menu.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Gives the transport commands to the real dialog and compares what the player shows with what a
// fake media backend recorded. Each TransportTest case runs twice, once per Way: Give turns a
// Command into a mouse click on a button or into a menu event and then lets the queued events run.
// The tests put rows in the grid, bring the player into a state with PlayAndWait, give a command,
// and look at the current row, selection, history and recorded loads. The backend's record is
// shared, and some tests clear part of it to see only what the next command does.
enum Command { PlayPause, Stop, Next, Previous };
// Both arrays are indexed by Command and must keep its order: Next is 2 and picks ID_NEXTBUTTON
// here and ID_MNU_NEXT below.
const int Buttons[] = {ID_PLAYBUTTON, ID_STOPBUTTON, ID_NEXTBUTTON, ID_PREVIOUSBUTTON};
const int MenuItems[] = {ID_MNU_PLAYPAUSE, ID_MNU_STOP, ID_MNU_NEXT, ID_MNU_PREVIOUS};

enum class Way { Button, Menu };

wxString PathOf(int row)
{
    return wxString::Format("/music/d%d/s%d.mp3", row, row);
}

KivFakeMedia& Fake()
{
    return KivFakeMediaState();
}

bool Called(const char* call)
{
    return std::find(Fake().calls.begin(), Fake().calls.end(), call) != Fake().calls.end();
}

class TransportTest : public KivPlayerTest, public ::testing::WithParamInterface<Way>
{
protected:
    KivDlgTestAccess P() const { return KivDlgTestAccess(dialog); }

    void AddRows(int count)
    {
        for ( int row = 0; row < count; ++row )
            P().AppendRow(wxString::Format("d%d", row), wxString::Format("s%d", row), PathOf(row));
    }

    // Gives the command and lets what it queued run.
    bool Give(Command command)
    {
        // The menu way returns true without a check of its own; only the click can get lost and
        // give false.
        if ( GetParam() == Way::Menu )
        {
            P().Menu(MenuItems[command]);
            KivYield();
            return true;
        }
        wxWindow* button = dialog->FindWindow(Buttons[command]);
        int clicks = 0;
        // Skip passes the click on to the dialog's own handler. Without it the click would be
        // counted but the command would not run.
        auto count = [&clicks](wxCommandEvent& e) { ++clicks; e.Skip(); };
        button->Bind(wxEVT_BUTTON, count);
        wxUIActionSimulator sim;
        const wxRect r = button->GetScreenRect();
        // The pointer goes to the middle of the button, and the yield lets the button notice it
        // before the click comes.
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        KivYield();
        sim.MouseClick();
        const bool clicked = KivWaitFor([&clicks] { return clicks > 0; }, 3000);
        // The handler refers to the local clicks, so it must be gone before this function returns.
        // Unbind needs the same functor object that was bound.
        button->Unbind(wxEVT_BUTTON, count);
        KivYield();
        return clicked;
    }

    // Starts a row and waits until the player has heard it play.
    void PlayAndWait(int row)
    {
        // A failed ASSERT ends this helper only; the calling test goes on from there.
        ASSERT_TRUE(P().PlayAndWait(row));
        ASSERT_TRUE(P().Playing());
    }

    std::list<wxString> Paths(std::initializer_list<int> rows) const
    {
        std::list<wxString> paths;
        for ( int row : rows )
            paths.push_back(PathOf(row));
        return paths;
    }
};

INSTANTIATE_TEST_SUITE_P(ButtonAndMenu, TransportTest, ::testing::Values(Way::Button, Way::Menu),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Button ? "Button" : "Menu";
                         });
}

using TransportMenuTest = KivPlayerTest;

TEST_F(TransportMenuTest, PlayMenuHoldsTheTransportItems)
{
    KivDlgTestAccess p(dialog);
    const char* labels[] = {"Play/Pause", "Stop", "Next", "Previous"};
    for ( int i = 0; i < 4; ++i )
    {
        wxMenuItem* item = p.PlayMenu()->FindItem(MenuItems[i]);
        ASSERT_TRUE(item != nullptr) << MenuItems[i];
        EXPECT_EQ(item->GetItemLabelText(), labels[i]);
    }
}

TEST_P(TransportTest, PlayPauseWithAnEmptyList)
{
    ASSERT_TRUE(Give(PlayPause));
    // With nothing to load the command still switches the playing flag and the pause faces on, and
    // the second one switches them off again.
    EXPECT_TRUE(P().Playing());
    EXPECT_TRUE(P().ShowsPauseFaces());
    EXPECT_TRUE(Fake().loads.empty());

    ASSERT_TRUE(Give(PlayPause));
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(P().ShowsPauseFaces());
    EXPECT_EQ(Fake().state, wxMEDIASTATE_STOPPED);
}

TEST_P(TransportTest, PlayPauseWhenEveryRowIsRefusedShowsNothingPlays)
{
    AddRows(3);
    for ( int row = 0; row < 3; ++row )
        Fake().refused.insert(PathOf(row));
    ASSERT_TRUE(Give(PlayPause));
    // Each of the three rows is tried once and then the search ends, instead of going round the
    // list without end.
    EXPECT_EQ(Fake().loads.size(), 3u);
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(P().ShowsPauseFaces());
    EXPECT_EQ(dialog->GetTitle(), "VEMO");
}

TEST_P(TransportTest, PauseThenResumeGoesOnWithTheSameFile)
{
    AddRows(2);
    PlayAndWait(0);
    ASSERT_TRUE(Give(PlayPause));
    EXPECT_EQ(Fake().state, wxMEDIASTATE_PAUSED);
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(P().ShowsPauseFaces());

    // Cleared after the pause, so the first call recorded is the first one the resume makes. A
    // plain "Play" with the load count still 1 shows that the file was not loaded again.
    Fake().calls.clear();
    ASSERT_TRUE(Give(PlayPause));
    ASSERT_FALSE(Fake().calls.empty());
    EXPECT_EQ(Fake().calls.front(), "Play");
    EXPECT_EQ(Fake().loads.size(), 1u);
    EXPECT_EQ(Fake().state, wxMEDIASTATE_PLAYING);
    EXPECT_TRUE(P().Playing());
    EXPECT_TRUE(P().ShowsPauseFaces());
}

TEST_P(TransportTest, StopDeselectsTheCurrentRowAndPlayPauseThenStartsTheNext)
{
    AddRows(3);
    PlayAndWait(1);
    P().Select({0, 1, 2});
    // The flag is the stop notification's business, not the command's.
    bool stopArrived = false, playingWhenItArrived = false;
    auto onStop = [&](wxMediaEvent& e) {
        stopArrived = true;
        playingWhenItArrived = P().Playing();
        e.Skip();
    };
    // wxWidgets asks the handler bound last first, so this one sees the flag before the dialog's
    // own stop handler changes it; its Skip then lets that one run.
    dialog->Bind(wxEVT_MEDIA_STOP, onStop);
    const bool given = Give(Stop);
    KivWaitFor([&] { return stopArrived; });
    dialog->Unbind(wxEVT_MEDIA_STOP, onStop);
    // The asserts wait until after the Unbind: leaving earlier would keep a handler bound that
    // refers to dead locals.
    ASSERT_TRUE(given);
    ASSERT_TRUE(stopArrived);
    EXPECT_TRUE(playingWhenItArrived);
    EXPECT_FALSE(P().Playing());
    EXPECT_EQ(P().Selected(), (std::vector<long>{0, 2}));
    EXPECT_FALSE(P().ShowsPauseFaces());
    EXPECT_EQ(Fake().state, wxMEDIASTATE_STOPPED);

    ASSERT_TRUE(Give(PlayPause));
    EXPECT_EQ(Fake().loads.back(), PathOf(2));
    EXPECT_EQ(P().CurrentRow(), 2);
    EXPECT_TRUE(P().Playing());
    EXPECT_TRUE(P().ShowsPauseFaces());
}

TEST_P(TransportTest, StopAndNextBeforeAnythingPlayedClearEverySelection)
{
    AddRows(3);
    P().Select({0, 1, 2});
    ASSERT_TRUE(Give(Stop));
    // With no current row there is no single row to deselect, so the whole selection goes. After a
    // real start, as in the test above, only the current row goes.
    EXPECT_TRUE(P().Selected().empty());
    EXPECT_EQ(P().CurrentRow(), -1);
    EXPECT_FALSE(P().ShowsPauseFaces());

    P().Select({0, 1, 2});
    ASSERT_TRUE(Give(Next));
    // Only the row that next started is selected.
    EXPECT_EQ(P().Selected(), std::vector<long>{0});
    EXPECT_EQ(Fake().loads, std::vector<wxString>{PathOf(0)});
}

TEST_P(TransportTest, NextWithAnEmptyList)
{
    ASSERT_TRUE(Give(Next));
    EXPECT_EQ(Fake().state, wxMEDIASTATE_STOPPED);
    EXPECT_TRUE(Fake().loads.empty());
    EXPECT_EQ(P().CurrentRow(), -1);
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(P().ShowsPauseFaces());
}

TEST_P(TransportTest, PreviousWalksBackThroughTheHistory)
{
    AddRows(3);
    PlayAndWait(0);
    PlayAndWait(1);
    PlayAndWait(2);
    // The newest file stands first. Going back drops 2 and starts 1, and the result {1, 0} shows
    // that the restart does not enter 1 a second time.
    ASSERT_EQ(P().History(), Paths({2, 1, 0}));

    ASSERT_TRUE(Give(Previous));
    EXPECT_EQ(Fake().loads.back(), PathOf(1));
    EXPECT_EQ(P().CurrentRow(), 1);
    EXPECT_EQ(P().History(), Paths({1, 0}));
    const std::vector<long> selected = P().Selected();
    EXPECT_EQ(std::count(selected.begin(), selected.end(), 2L), 0);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), 1L), 1);
    // Waits until the player has heard the new file play; the next Play/Pause is meant to pause
    // it, not to meet a start still under way.
    ASSERT_TRUE(KivWaitFor([&] { return Fake().state == wxMEDIASTATE_PLAYING && P().Playing(); }));

    // Not playing: the file started last starts again.
    ASSERT_TRUE(Give(PlayPause));
    ASSERT_FALSE(P().Playing());
    Fake().loads.clear();
    ASSERT_TRUE(Give(Previous));
    EXPECT_EQ(Fake().loads, std::vector<wxString>{PathOf(1)});
    EXPECT_EQ(P().CurrentRow(), 1);
    EXPECT_EQ(P().History(), Paths({1, 0}));
}

TEST_P(TransportTest, PreviousToADeletedRowEmptiesTheHistory)
{
    AddRows(3);
    PlayAndWait(0);
    PlayAndWait(1);
    // Row 0 goes; the old row 1 is now row 0, while the Current row stays 1.
    P().List()->DeleteItem(0);
    P().Select({0, 1});
    Fake().calls.clear();

    ASSERT_TRUE(Give(Previous));
    // The history was {1, 0}, and path 0 no longer has a row. The old entries go and the row now
    // at the top starts, so the history holds just that file.
    EXPECT_EQ(P().CurrentRow(), 0);
    EXPECT_EQ(Fake().loads.back(), PathOf(1));
    EXPECT_EQ(P().History(), Paths({1}));
    EXPECT_EQ(P().Selected(), std::vector<long>{0});
    EXPECT_FALSE(Called("Stop"));
}

TEST_P(TransportTest, PreviousToAPathListedTwicePlaysTheTopmost)
{
    AddRows(2);
    // Rows 0 and 2 now share one path. The history keeps paths, not row numbers, so going back to
    // what row 2 played finds row 0 first.
    P().AppendRow("d0", "s0", PathOf(0));
    PlayAndWait(2);
    PlayAndWait(1);
    ASSERT_TRUE(Give(Previous));
    EXPECT_EQ(P().CurrentRow(), 0);
    EXPECT_EQ(Fake().loads.back(), PathOf(0));
}
