// The player on our GStreamer back end with real mp3 files made for the test:
// what the user hears and sees from activating a row to the end of the list.
#include "KivDlgTestAccess.h"
#include "KivStallingShare.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Starting a file through the real pipeline takes well under this here.
const int StartTimeoutMs = 5000;

// Each test gets its own player and its own temporary folder. Most tests act through P(), post
// list or scroll events as the controls would, then wait in PlayingNamed until title, player flag
// and back end agree.
class RealPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This comes first because the tests below judge real decoding. A failed ASSERT here skips
        // the test body, but gtest still runs TearDown, with dialog still null.
        ASSERT_EQ(KivMediaBackendName(), "KivGstMediaBackend")
            << "another test left its back end selected";
        // The folder's name is part of what the tests check: PlayingNamed looks for it in the
        // window title, so renaming it here breaks those waits.
        m_folder = KivTempDir() + "/tunes";
        ASSERT_TRUE(wxFileName::Mkdir(m_folder));
        dialog = KivOpenPlayer();
    }

    void TearDown() override { KivClosePlayer(dialog); }

    // Built anew at each call, so it follows the dialog member and holds no state between calls.
    KivDlgTestAccess P() const { return KivDlgTestAccess(dialog); }

    wxString Mp3(const wxString& name, double seconds) { return KivMakeMp3(m_folder, name, seconds); }

    // The list must accept the path even when no file is there, as with gone.mp3 below. A failed
    // ASSERT leaves only this helper, and the test body runs on.
    void Add(const wxString& path) { ASSERT_TRUE(P().AddFile(path)) << path; }

    // ProcessEvent runs the handler before it returns, so whatever the dialog does directly in
    // answer is done when Activate ends. The test with every file missing depends on that and
    // checks without a wait.
    void Activate(long row)
    {
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated.m_itemIndex = row;
        activated.SetEventObject(P().List());
        P().List()->GetEventHandler()->ProcessEvent(activated);
    }

    // Through the event loop, as a double click comes.
    void QueueActivate(long row)
    {
        // Made with new because wxQueueEvent takes ownership and deletes the event after it is
        // handled; an event on the stack would be gone by then.
        wxListEvent* activated = new wxListEvent(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated->m_itemIndex = row;
        activated->SetEventObject(P().List());
        wxQueueEvent(P().List()->GetEventHandler(), activated);
    }

    // Takes the file name without its extension: for tunes/one.mp3 it waits for the title "VEMO -
    // tunes - one". Title, player flag and back end state must hold in the same poll, so a title
    // set before the sound starts is not enough.
    bool PlayingNamed(const wxString& name)
    {
        return KivWaitFor([&] {
            return dialog->GetTitle() == "VEMO - tunes - " + name && P().Playing()
                && P().Media()->GetState() == wxMEDIASTATE_PLAYING;
        }, StartTimeoutMs);
    }

    // SetValue on a wxSlider sends no event, so a test sets the value first and then calls this to
    // deliver the release of the thumb with that value.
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
    // 1.6 s is 1600 ms, and the margin allows for the padding an mp3 encoder adds. The slider
    // counts whole seconds, rounded down: a length of 1650 gives a maximum of 1.
    EXPECT_NEAR(double(length), 1600.0, 200.0);
    EXPECT_EQ(P().PositionSlider()->GetMin(), 0);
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
    // This file exists and has an mp3 name but holds no audio, so it can fail only once its
    // contents are looked at; gone.mp3 fails because nothing is there.
    KivWriteBytes(text, "not a sound at all\n");
    const wxString two = Mp3("two.mp3", 1.0);
    Add(one);
    Add(m_folder + "/gone.mp3");
    Add(text);
    Add(two);

    Activate(0);
    ASSERT_TRUE(PlayingNamed("one"));
    // The test sends no command after row 0 starts, so the step to row 3 has to come from the end
    // of the first file.
    ASSERT_TRUE(PlayingNamed("two")) << dialog->GetTitle();
    EXPECT_EQ(P().CurrentRow(), 3);
    // The newest file comes first, and the two rows that could not play leave no entry.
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

    // The seek below goes to second 1, so the range has to reach that far.
    ASSERT_GE(P().PositionSlider()->GetMax(), 1);
    P().PositionSlider()->SetValue(1);
    Scroll(P().PositionSlider());
    // The slider holds seconds and Tell gives milliseconds, so 1 becomes 1000. The player is
    // paused, so the position can get there only by the seek.
    EXPECT_TRUE(KivWaitFor([&] { return std::abs(P().Media()->Tell() - 1000) <= 50; }))
        << P().Media()->Tell();

    P().VolumeSlider()->SetValue(30);
    Scroll(P().VolumeSlider());
    // The control runs in percent and the back end in fractions: 30 becomes 0.30.
    EXPECT_NEAR(P().Media()->GetVolume(), 0.30, 1e-6);

    P().Menu(ID_MNU_PLAYPAUSE);
    ASSERT_TRUE(KivWaitFor([&] { return P().Media()->GetState() == wxMEDIASTATE_PLAYING && P().Playing(); }));
    // Resumed where it was sought to, not from the start.
    EXPECT_GE(P().Media()->Tell(), 950);
    // The next tick shows the volume the control holds.
    P().VolumeSlider()->SetValue(0);
    // Without a call to Scroll the 0 never reaches the back end, whose volume stays at 0.30, so
    // the tick has to bring the control back up. 29 is accepted because turning the fraction into
    // a whole number may lose one step.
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
    // truncate empties the very file the stream holds open. Removing it would not do, since an
    // open descriptor can still read a removed file's data.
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
    // Made once, outside the loop, because mkfifo fails on a name that exists. The first case
    // lists it directly and the second through a link.
    const wxString fifo = m_folder + "/fifo.mp3";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0644), 0);
    KivFifoRescue rescue({fifo});
    const wxString good = Mp3("good.mp3", 2.0);
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        // The cases share one dialog, so list, history and current row are reset by hand. That
        // puts the bad file at row 0 and the good one at row 1 in each case.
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
                // x.mp3 may be left from the case before, and symlink and Mkdir both fail on a
                // name that is taken. Removing a link leaves its target alone, so the FIFO stays.
                // When there is nothing to remove, the result does not matter.
                wxRemoveFile(bad);
                ASSERT_EQ(symlink(fifo.fn_str(), bad.fn_str()), 0);
                break;
            case LinkToZero:
                wxRemoveFile(bad);
                // Reads from /dev/zero succeed without end, so a search for audio in it would
                // neither fail nor reach an end of file.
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
    // The frame stands at the start of the file, and looking at 2048 bytes only keeps a chance
    // match in later audio data from counting. LAME writes Xing for variable and Info for constant
    // rate.
    const std::string head = KivReadBytes(path).substr(0, 2048);
    return head.find("Xing") != std::string::npos || head.find("Info") != std::string::npos;
}
}

TEST_F(RealPlaybackTest, ThePositionRangeIsTheWholeLengthWithOrWithoutAHeader)
{
    // 60.5 s: the whole seconds stay 60 for any rounding of the frames.
    const double seconds = 60.5;
    struct Case { const char* label; std::vector<const char*> lame; bool header; };
    // The option -t tells lame to leave the header out. The header field is what the finished file
    // must show, and it is checked before playing so that a case really tests what its label says.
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
        // Rows from earlier cases stay listed, so the new file is the last row: 0 in the first
        // case, 3 in the fourth.
        const int row = P().List()->GetItemCount() - 1;
        Activate(row);
        ASSERT_TRUE(PlayingNamed(c.label)) << dialog->GetTitle();
        EXPECT_EQ(P().PositionSlider()->GetMax(), int(seconds));
        EXPECT_NEAR(double(P().Media()->Length()), seconds * 1000, 1000);
        // The end is where the slider's end says: a seek near it still plays.
        P().PositionSlider()->SetValue(int(seconds) - 5);
        // 60 - 5 seeks to second 55 and leaves about 5.5 s to play, so the checks below run before
        // the file can end by itself.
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
        // The folder "gone" is not created, so none of these paths can be opened. The rows go
        // straight into the list instead of through Add.
        for ( int row = 0; row < missing; ++row )
            P().AppendRow("gone", wxString::Format("s%d", row),
                          wxString::Format("%s/gone/s%d.mp3", m_folder, row));
        const wxString good = Mp3("good.mp3", 2.0);
        if ( goodAtTheEnd )
            Add(good);
        const wxString title = dialog->GetTitle();
        P().CurrentRow() = -1;

        Activate(0);
        if ( goodAtTheEnd )
        {
            // The missing files fill rows 0 to 1999, which puts the good one at row 2000.
            ASSERT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
            EXPECT_EQ(P().CurrentRow(), missing);
        }
        else
        {
            // There is no wait here: the whole run of rows must be over when Activate returns.
            // Nothing started, so the title is as before, and the current row rests on the last
            // one tried, 1999.
            EXPECT_FALSE(P().Playing());
            EXPECT_FALSE(P().ShowsPauseFaces());
            EXPECT_EQ(dialog->GetTitle(), title);
            EXPECT_EQ(P().CurrentRow(), missing - 1);
            EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_STOPPED);
        }
    }
}

namespace
{
// Apart from one load bound (3 s) for a file that cannot preroll, the window
// never waits for a read.
const long LoadBoundMs = 3500;
}

TEST_F(RealPlaybackTest, AFileWhoseReadsStallCostsTheLoadBoundOnceThenTheNextRowPlays)
{
    // The file is made in a folder of its own and played through the share, whose name "tunes"
    // keeps the title in the form PlayingNamed expects.
    KivStallingShare share(KivMakeHighRateMp3(KivTempDir(), "stalling.mp3", 5.0), "tunes");
    KIV_REQUIRE_STALLING_SHARE(share);
    // Stalling before the row is activated makes the load itself meet the blocked read. The next
    // test stalls only after playback has begun.
    share.Stall(true);
    const wxString good = Mp3("good.mp3", 5.0);
    Add(share.Path());
    Add(good);

    // Started after the files are made, so that the time spent encoding does not count as a gap.
    KivLoopWatch watch;
    QueueActivate(0);
    ASSERT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
    const std::vector<long> gaps = watch.LongGaps();
    // One gap is the load giving up. A second would mean the window waited again, for instance
    // while letting go of the stalled file.
    ASSERT_EQ(gaps.size(), 1u) << watch.Describe();
    EXPECT_LE(gaps[0], LoadBoundMs);
    EXPECT_EQ(P().CurrentRow(), 1);
    EXPECT_EQ(P().History(), std::list<wxString>{good});
}

TEST_F(RealPlaybackTest, TheWindowAnswersWhileThePlayingStreamStalls)
{
    // The file has to be long enough that reads are still to come once it plays, or StallNextRead
    // would have none to catch.
    KivStallingShare share(KivMakeHighRateMp3(KivTempDir(), "stalling.mp3", 20.0), "tunes");
    KIV_REQUIRE_STALLING_SHARE(share);
    const wxString good = Mp3("good.mp3", 5.0);
    // Counted apart from the test's frame: the dialog may tick once more on
    // its way out.
    std::shared_ptr<int> ticks = std::make_shared<int>(0);
    // A handler bound at run time is called before those in the class's event table, so Skip is
    // needed to pass the tick on to the dialog's own timer handler.
    dialog->Bind(wxEVT_TIMER, [ticks](wxTimerEvent& e) { ++*ticks; e.Skip(); }, ID_PLAYTIMER);

    enum Command { Ticks, Next, Stop, StopThenPlay, PauseThenPlay, SeekThenPause, Previous, Close };
    struct Case { const char* label; Command command; };
    const Case cases[] = {
        {"the timer ticks on", Ticks},
        {"Next", Next},
        {"Stop", Stop},
        {"Stop, then Play", StopThenPlay},
        {"Pause, then Play", PauseThenPlay},
        {"a seek, then Pause", SeekThenPause},
        {"Previous", Previous},
        {"closing the window", Close},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        P().List()->DeleteAllItems();
        P().History().clear();
        P().CurrentRow() = -1;
        Add(share.Path());
        Add(good);
        Activate(0);
        ASSERT_TRUE(PlayingNamed("stalling")) << dialog->GetTitle();
        // The order matters: the file must be playing before its reads stall, or the load bound
        // would be spent. The loop watch starts after both, so it times only the command under
        // test.
        ASSERT_TRUE(share.StallNextRead()) << "no read of the playing stream stalled";

        KivLoopWatch watch;
        switch ( c.command )
        {
            // No command is given; the tick and gap checks after the switch are the whole test.
            case Ticks:
                break;
            case Next:
                P().Click(ID_NEXTBUTTON);
                EXPECT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
                EXPECT_EQ(P().CurrentRow(), 1);
                break;
            case Stop:
                P().Click(ID_STOPBUTTON);
                EXPECT_TRUE(KivWaitFor([&] { return !P().Playing(); }));
                EXPECT_FALSE(P().ShowsPauseFaces());
                EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_STOPPED);
                EXPECT_TRUE(P().Selected().empty());
                break;
            case StopThenPlay:
                P().Click(ID_STOPBUTTON);
                EXPECT_TRUE(KivWaitFor([&] { return !P().Playing(); }));
                P().Click(ID_PLAYBUTTON);
                // Play after Stop must go to the good file. Loading the stalled one again would
                // cost the load bound and show up as a long gap below.
                EXPECT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
                break;
            case PauseThenPlay:
                P().Click(ID_PLAYBUTTON);
                EXPECT_FALSE(P().Playing());
                // Checked without a wait: the state must read as paused at once, although the
                // stream is still held up in its read.
                EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_PAUSED);
                P().Click(ID_PLAYBUTTON);
                EXPECT_TRUE(P().Playing());
                EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_PLAYING);
                EXPECT_TRUE(P().ShowsPauseFaces());
                break;
            case SeekThenPause:
                P().PositionSlider()->SetValue(10);
                Scroll(P().PositionSlider());
                // Second 10 must be reported as 10000 ms straight away, while the stream cannot
                // yet deliver data from there.
                EXPECT_EQ(P().Media()->Tell(), 10000);
                P().Click(ID_PLAYBUTTON);
                EXPECT_EQ(P().Media()->GetState(), wxMEDIASTATE_PAUSED);
                break;
            case Previous:
                // The stalled file is the whole history: the row above row 0
                // is the last one.
                P().Click(ID_PREVIOUSBUTTON);
                EXPECT_TRUE(PlayingNamed("good")) << dialog->GetTitle();
                break;
            // This case has to stay last, because the ones before it need the dialog that it
            // closes.
            case Close:
            {
                wxString appData;
                ASSERT_TRUE(wxGetEnv("APPDATA", &appData));
                const wxString settings = appData + "/VEMO/settings.vemo";
                const auto closing = std::chrono::steady_clock::now();
                KivClosePlayer(dialog);
                EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1));
                // After the first line the settings hold one path per line, in the order of the
                // rows, and the stalled file is kept among them.
                EXPECT_EQ(KivReadBytes(settings),
                          "0\n" + KivBytesOf(share.Path()) + "\n" + KivBytesOf(good) + "\n");
                break;
            }
        }
        // Once the window has been closed there is no dialog left to tick.
        if ( dialog )
        {
            // A tick runs the timer's queries on whatever plays now.
            const int seen = *ticks;
            EXPECT_TRUE(KivWaitFor([&] { return *ticks > seen; }, 3000));
        }
        EXPECT_TRUE(watch.LongGaps().empty()) << watch.Describe();
        // The reads are let go only after the gaps have been judged, and before the next case has
        // to load the same file from the share.
        share.Stall(false);
    }
}

TEST(StalledProgram, ClosingWhileAReadStallsSavesTheSettingsAndEnds)
{
    wxString program;
    if ( !wxGetEnv("VEMO_PROGRAM", &program) || program.empty() )
        GTEST_SKIP() << "VEMO_PROGRAM is not set";
    KivStallingShare share(KivMakeHighRateMp3(KivTempDir(), "stalling.mp3", 20.0), "tunes");
    KIV_REQUIRE_STALLING_SHARE(share);
    const wxString appData = KivTempDir();
    ASSERT_TRUE(wxFileName::Mkdir(appData + "/VEMO"));
    const wxString settings = appData + "/VEMO/settings.vemo";
    // The same layout as the dialog writes on closing. With one row listed, the program should end
    // with these very bytes in the file.
    const std::string saved = "0\n" + KivBytesOf(share.Path()) + "\n";
    KivWriteBytes(settings, saved);
    const wxString errors = appData + "/stderr.txt";

    wxArrayString argv;
    argv.Add(program);
    long pid;
    {
        // The child gets its copy of the environment when it is spawned, so the override is needed
        // only for this block.
        KivEnvOverride setting("APPDATA", &appData);
        pid = KivSpawn(argv, errors);
    }
    ASSERT_GT(pid, 0);
    unsigned long window = 0;
    // Besides waiting, this stores the first match in window, which the focus and close requests
    // below use. The player renames its window when a file starts, so it is looked up again by the
    // new title.
    auto titled = [&](const wxString& title) {
        return KivWaitFor([&] {
            const std::vector<unsigned long> found = KivFindWindows(title);
            if ( !found.empty() )
                window = found.front();
            return !found.empty();
        }, 20000);
    };
    if ( !titled("VEMO") )
    {
        // FAIL leaves the test at once, so the child is collected first here and in the two early
        // exits below.
        KivWaitExit(pid, 0);
        FAIL() << "the program showed no window titled VEMO";
    }
    // Its play/pause key starts the first row. (The hot key may belong to
    // this process still: keys go to the focused window instead.)
    KivXdo({"windowfocus", "--sync", wxString::Format("%lu", window)});
    KivXdo({"key", "x"});
    if ( !titled("VEMO - tunes - stalling") )
    {
        KivWaitExit(pid, 0);
        FAIL() << "the program did not play the file on the share";
    }
    // The title names the file by now, so the read that stalls belongs to playback and not to the
    // load.
    if ( !share.StallNextRead() )
    {
        KivWaitExit(pid, 0);
        FAIL() << "no read of the playing stream stalled";
    }

    // The window manager's close: the settings are written and the process
    // is gone within a second, with its pipeline still waiting for the read.
    KivSendDeleteWindow(window);
    EXPECT_EQ(KivWaitExit(pid, 1000), 0) << KivReadBytes(errors);
    EXPECT_EQ(KivReadBytes(settings), saved);
    const std::string said = KivReadBytes(errors);
    // In a build with sanitizers, a report may be printed while the exit status stays 0, as the
    // undefined behaviour checks do by default, so the output is searched as well.
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
}
