// The player on our GStreamer back end with real mp3 files made for the test:
// what the user hears and sees from activating a row to the end of the list.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"

#include <wx/filename.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Starting a file through the real pipeline takes well under this here.
const int StartTimeoutMs = 5000;

// Opens a new player on the real back end around each test and closes it afterwards. The helpers
// build on each other: Mp3 makes a file, Add lists it, Activate starts a row, and PlayingNamed
// waits until the pipeline has got there, since the sound starts in the background.
class RealPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(KivMediaBackendName(), "KivGstMediaBackend")
            << "another test left its back end selected";
        // The last part of this path comes back in the window title, which PlayingNamed compares,
        // so the name must be the same in both places.
        m_folder = KivTempDir() + "/tunes";
        ASSERT_TRUE(wxFileName::Mkdir(m_folder));
        dialog = KivOpenPlayer();
    }

    void TearDown() override { KivClosePlayer(dialog); }

    KivDlgTestAccess P() const { return KivDlgTestAccess(dialog); }

    wxString Mp3(const wxString& name, double seconds) { return KivMakeMp3(m_folder, name, seconds); }

    void Add(const wxString& path) { ASSERT_TRUE(P().AddFile(path)) << path; }

    // Stands in for a double click. ProcessEvent runs the handlers before it returns, so what they
    // do directly can be checked at once.
    void Activate(long row)
    {
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated.m_itemIndex = row;
        activated.SetEventObject(P().List());
        P().List()->GetEventHandler()->ProcessEvent(activated);
    }

    // Takes the name without its ending: for one.mp3 the title must read "VEMO - tunes - one". The
    // title, the player's own flag and the back end's state must agree in the same poll, so a
    // title alone is not enough.
    bool PlayingNamed(const wxString& name)
    {
        return KivWaitFor([&] {
            return dialog->GetTitle() == "VEMO - tunes - " + name && P().Playing()
                && P().Media()->GetState() == wxMEDIASTATE_PLAYING;
        }, StartTimeoutMs);
    }

    // Setting a slider from code sends no scroll event, so a test calls SetValue first and this
    // then sends the release of the thumb with the value it finds.
    void Scroll(wxSlider* slider)
    {
        wxScrollEvent moved(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), slider->GetValue());
        moved.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(moved);
    }

    KivDlg* dialog = nullptr;
    wxString m_folder;
};
}

TEST_F(RealPlaybackTest, ActivatingARowPlaysItAndNamesIt)
{
    const wxString one = Mp3("one.mp3", 1.6);
    Add(one);
    Activate(0);

    ASSERT_TRUE(PlayingNamed("one")) << dialog->GetTitle();
    const wxFileOffset length = P().Media()->Length();
    // An mp3 holds whole frames and the encoder adds some padding, so the length is near 1600 ms,
    // not exactly that.
    EXPECT_NEAR(double(length), 1600.0, 200.0);
    EXPECT_EQ(P().PositionSlider()->GetMin(), 0);
    // The slider counts whole seconds, rounded down: about 1600 ms gives a maximum of 1.
    EXPECT_EQ(P().PositionSlider()->GetMax(), int(length / 1000));
    EXPECT_EQ(P().History(), std::list<wxString>{one});
    EXPECT_EQ(P().Selected(), std::vector<long>{0});
    EXPECT_TRUE(P().ShowsPauseFaces());
    EXPECT_TRUE(P().Timer()->IsRunning());
}

TEST_F(RealPlaybackTest, EndOfFilePlaysOnPassingOverWhatCannotPlay)
{
    const wxString one = Mp3("one.mp3", 1.0);
    const wxString text = m_folder + "/words.mp3";
    // This file exists and has the right ending; its contents are what cannot play. The row before
    // it, gone.mp3, has no file at all.
    KivWriteBytes(text, "not a sound at all\n");
    const wxString two = Mp3("two.mp3", 1.0);
    Add(one);
    Add(m_folder + "/gone.mp3");
    Add(text);
    Add(two);

    Activate(0);
    ASSERT_TRUE(PlayingNamed("one"));
    // Nothing is pressed here: the end of one.mp3 must lead past rows 1 and 2 to row 3 by itself.
    ASSERT_TRUE(PlayingNamed("two")) << dialog->GetTitle();
    EXPECT_EQ(P().CurrentRow(), 3);
    // Newest first, and the two rows that could not play have left no entry.
    EXPECT_EQ(P().History(), (std::list<wxString>{two, one}));
    EXPECT_EQ(P().Selected(), std::vector<long>{3});
}

TEST_F(RealPlaybackTest, PauseSeekVolumeAndResume)
{
    Add(Mp3("one.mp3", 2.0));
    Activate(0);
    ASSERT_TRUE(PlayingNamed("one"));

    P().Menu(ID_MNU_PLAYPAUSE);
    ASSERT_TRUE(KivWaitFor([&] { return P().Media()->GetState() == wxMEDIASTATE_PAUSED; }));
    EXPECT_FALSE(P().Playing());
    EXPECT_FALSE(P().ShowsPauseFaces());

    ASSERT_GE(P().PositionSlider()->GetMax(), 1);
    P().PositionSlider()->SetValue(1);
    Scroll(P().PositionSlider());
    // Slider position 1 means 1000 ms. The player is paused, so the position holds still and a
    // margin of 50 ms will do.
    EXPECT_TRUE(KivWaitFor([&] { return std::abs(P().Media()->Tell() - 1000) <= 50; }))
        << P().Media()->Tell();

    P().VolumeSlider()->SetValue(30);
    Scroll(P().VolumeSlider());
    EXPECT_NEAR(P().Media()->GetVolume(), 0.30, 1e-6);

    P().Menu(ID_MNU_PLAYPAUSE);
    ASSERT_TRUE(KivWaitFor([&] { return P().Media()->GetState() == wxMEDIASTATE_PLAYING && P().Playing(); }));
    // Resumed where it was sought to, not from the start.
    EXPECT_GE(P().Media()->Tell(), 950);
    // The next tick shows the volume the control holds.
    P().VolumeSlider()->SetValue(0);
    // The slider went to 0 without a scroll event, so the volume is still about 0.30 and the tick
    // must bring the slider back. 29 also passes, as 0.30 may come back a trifle low and be
    // rounded down.
    EXPECT_TRUE(KivWaitFor([&] { return P().VolumeSlider()->GetValue() >= 29; }, 3000));
}

TEST_F(RealPlaybackTest, AFileCutShortWhilePlayingEndsAndTheNextRowPlays)
{
    const wxString one = Mp3("one.mp3", 2.0);
    const wxString two = Mp3("two.mp3", 1.0);
    Add(one);
    Add(two);
    Activate(0);
    ASSERT_TRUE(PlayingNamed("one"));
    // The file loses its contents under the open stream, as when it is
    // overwritten or its disk goes away.
    ASSERT_EQ(truncate(one.fn_str(), 0), 0);
    ASSERT_TRUE(PlayingNamed("two")) << dialog->GetTitle();
    EXPECT_EQ(P().CurrentRow(), 1);
}

TEST_F(RealPlaybackTest, WhatIsNoRegularFileIsPassedOverWithoutWaiting)
{
    // Each bad row is followed by a good one, which must play. A FIFO opened
    // by mistake would wait for a writer with the event loop stopped.
    enum Kind { Fifo, LinkToFifo, LinkToZero, Folder };
    struct Case { const char* label; Kind kind; };
    const Case cases[] = {
        {"a FIFO", Fifo},
        {"a link to a FIFO", LinkToFifo},
        {"/dev/zero through a link", LinkToZero},
        {"a folder named x.mp3", Folder},
    };
    const wxString fifo = m_folder + "/fifo.mp3";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0644), 0);
    KivFifoRescue rescue({fifo});
    const wxString good = Mp3("good.mp3", 2.0);
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        // The list, the history and the current row start afresh, so that in each case the bad
        // file is row 0 and the good one row 1.
        P().List()->DeleteAllItems();
        P().History().clear();
        P().CurrentRow() = -1;
        wxString bad = m_folder + "/x.mp3";
        switch ( c.kind )
        {
            case Fifo:
                bad = fifo;
                break;
            case LinkToFifo:
                // Clears away an x.mp3 left by an earlier case. There may be none yet, so the
                // result is not checked. A link is removed itself, not its target.
                wxRemoveFile(bad);
                ASSERT_EQ(symlink(fifo.fn_str(), bad.fn_str()), 0);
                break;
            case LinkToZero:
                wxRemoveFile(bad);
                ASSERT_EQ(symlink("/dev/zero", bad.fn_str()), 0);
                break;
            case Folder:
                wxRemoveFile(bad);
                ASSERT_TRUE(wxFileName::Mkdir(bad));
                break;
        }
        Add(bad);
        Add(good);

        // Through the event loop, as a double click comes; a timer that keeps
        // ticking shows that the loop keeps answering.
        int ticks = 0;
        wxTimer alive;
        alive.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
        alive.Start(10);
        // On the heap because wxQueueEvent takes ownership and deletes the event once it has been
        // handled.
        wxListEvent* activated = new wxListEvent(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated->m_itemIndex = 0;
        activated->SetEventObject(P().List());
        wxQueueEvent(P().List()->GetEventHandler(), activated);

        ASSERT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
        EXPECT_TRUE(KivWaitFor([&] { return ticks >= 3; }));
        EXPECT_EQ(P().CurrentRow(), 1);
        EXPECT_EQ(P().History(), std::list<wxString>{good});
        EXPECT_FALSE(rescue.Rescued()) << "the player waited on a FIFO";
    }
}

namespace
{
// Whether an mp3 carries the frame that states its length (Xing or Info).
bool HasLengthHeader(const wxString& path)
{
    const std::string head = KivReadBytes(path).substr(0, 2048);
    return head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos;
}
}

TEST_F(RealPlaybackTest, ThePositionRangeIsTheWholeLengthWithOrWithoutAHeader)
{
    // 60.5 s: the whole seconds stay 60 for any rounding of the frames.
    const double seconds = 60.5;
    struct Case { const char* label; std::vector<const char*> lame; bool header; };
    // -V asks LAME for a variable rate, -b for a constant one, and -t leaves the header out.
    // Without the header the length has to be found another way, and the slider must still reach
    // 60.
    const Case cases[] = {
        {"variable rate with its header", {"-V", "0"}, true},
        {"variable rate without it", {"-V", "0", "-t"}, false},
        // At 32 kbit/s a frame is too small for the header; 128 holds it.
        {"constant rate with its header", {"-b", "128"}, true},
        {"constant rate without it", {"-b", "128", "-t"}, false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString path = KivMakeMp3(m_folder, wxString(c.label) + ".mp3", seconds, c.lame);
        ASSERT_EQ(HasLengthHeader(path), c.header);
        Add(path);
        const int row = P().List()->GetItemCount() - 1;
        Activate(row);
        ASSERT_TRUE(PlayingNamed(c.label)) << dialog->GetTitle();
        EXPECT_EQ(P().PositionSlider()->GetMax(), int(seconds));
        EXPECT_NEAR(double(P().Media()->Length()), seconds * 1000, 1000);
        // The end is where the slider's end says: a seek near it still plays.
        P().PositionSlider()->SetValue(int(seconds) - 5);
        // 60 - 5 gives 55, so the seek must reach 55000 ms, with about 5 s left to play while the
        // checks run.
        Scroll(P().PositionSlider());
        EXPECT_TRUE(KivWaitFor([&] { return P().Media()->Tell() >= (int(seconds) - 5) * 1000; }));
        EXPECT_EQ(P().CurrentRow(), row);
        EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_PLAYING);
    }
}

TEST_F(RealPlaybackTest, ARunOfMissingFilesEndsOnTheFileThatPlaysOrStops)
{
    const int missing = 2000;
    for ( bool goodAtTheEnd : {true, false} )
    {
        SCOPED_TRACE(goodAtTheEnd ? "a good file at the end" : "every file missing");
        P().List()->DeleteAllItems();
        for ( int row = 0; row < missing; ++row )
            P().AppendRow("gone", wxString::Format("s%d", row),
                          wxString::Format("%s/gone/s%d.mp3", m_folder, row));
        const wxString good = Mp3("good.mp3", 2.0);
        if ( goodAtTheEnd )
            Add(good);
        // Whatever the title is now, in the second round perhaps still that of good.mp3, a run
        // that plays nothing must leave it as it was.
        const wxString title = dialog->GetTitle();
        P().CurrentRow() = -1;

        Activate(0);
        if ( goodAtTheEnd )
        {
            ASSERT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
            EXPECT_EQ(P().CurrentRow(), missing);
        }
        else
        {
            // No waiting here: by the time Activate returns, the whole run of 2000 rows must have
            // been tried and the player stopped.
            EXPECT_FALSE(P().Playing());
            EXPECT_FALSE(P().ShowsPauseFaces());
            EXPECT_EQ(dialog->GetTitle(), title);
            EXPECT_EQ(P().CurrentRow(), missing - 1);
            EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_STOPPED);
        }
    }
}
