// Our GStreamer audio back end behind a plain wxMediaCtrl: real mp3 files made
// for the test, the real event loop, and the notifications as the player
// receives them.
#include "platform/KivMedia.h"
#include "support/KivStallingShare.h"
#include "support/KivTestSupport.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const char* const OurBackend = "KivGstMediaBackend";

// Comfortably above the few milliseconds a notification takes here.
const int EventTimeoutMs = 5000;
// How long we watch for a notification that must not come.
const int QuietMs = 400;

// SetUp binds each of these at the frame. A type missing from the list would never reach m_events,
// so the checks that nothing more arrives would pass in spite of it. A type added here needs a
// line in EventName too, or it shows up as "?".
const wxEventTypeTag<wxMediaEvent> MediaEvents[] = {
    wxEVT_MEDIA_LOADED, wxEVT_MEDIA_PLAY, wxEVT_MEDIA_PAUSE,
    wxEVT_MEDIA_STOP, wxEVT_MEDIA_FINISHED,
};

// An if chain rather than a switch, because wxWidgets event types are numbers handed out at run
// time and cannot be case labels.
const char* EventName(wxEventType type)
{
    if ( type == wxEVT_MEDIA_LOADED ) return "LOADED";
    if ( type == wxEVT_MEDIA_PLAY ) return "PLAY";
    if ( type == wxEVT_MEDIA_PAUSE ) return "PAUSE";
    if ( type == wxEVT_MEDIA_STOP ) return "STOP";
    if ( type == wxEVT_MEDIA_FINISHED ) return "FINISHED";
    return "?";
}

// Media notifications, recorded at the frame: they reach it only while the
// control that raised them is alive, as they reach the player.
class MediaBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(KivMediaBackendName(), OurBackend)
            << "another test left its back end selected";
        m_dir = KivTempDir();
        m_frame = new wxFrame(nullptr, wxID_ANY, "media");
        for ( const auto& type : MediaEvents )
            m_frame->Bind(type, &MediaBackendTest::OnMedia, this);
        ASSERT_TRUE(MakeControl());
    }

    // A control on our back end in the test's frame, as m_ctrl.
    bool MakeControl()
    {
        m_ctrl = new wxMediaCtrl;
        return m_ctrl->Create(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(0, 0), 0,
                              KivMediaBackendName(), wxDefaultValidator, "media");
    }

    void TearDown() override
    {
        // The frame owns the control and destroys it too. A top-level window is only queued for
        // deletion by Destroy, so the yield has to come after this call.
        if ( m_frame )
            m_frame->Destroy();
        KivYield();
    }

    void OnMedia(wxMediaEvent& event)
    {
        m_events.push_back(event.GetEventType());
        // The length is read inside the handler because it has to be known at the moment LOADED is
        // delivered, not some time later. The null check covers events that come after a test has
        // given up its control.
        if ( event.GetEventType() == wxEVT_MEDIA_LOADED && m_ctrl )
            m_lengthAtLoaded = m_ctrl->Length();
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for ( wxEventType type : m_events )
            names.push_back(EventName(type));
        return names;
    }

    // Counts since the start of the test or the last clear, so a caller waiting for a further
    // event must take the count before it acts.
    size_t Count(wxEventType type) const
    {
        return std::count(m_events.begin(), m_events.end(), type);
    }

    // The total is compared, not the arrivals since the call: with times left at 1, an event
    // already recorded ends the wait at once.
    bool WaitForEvent(wxEventType type, size_t times = 1)
    {
        return KivWaitFor([&] { return Count(type) >= times; }, EventTimeoutMs);
    }

    // Succeeds only after the whole of QuietMs has passed without a new record; a new one ends the
    // wait early and gives false. Events recorded before the call do not matter.
    bool NothingMoreArrives()
    {
        const size_t seen = m_events.size();
        return !KivWaitFor([&] { return m_events.size() != seen; }, QuietMs);
    }

    wxString Mp3(const wxString& name, double seconds)
    {
        return KivMakeMp3(m_dir, name, seconds);
    }

    // Loads and waits for LOADED; the file then rests stopped at its start.
    void LoadGood(const wxString& path)
    {
        // Taken before Load so that an older LOADED cannot satisfy the wait: on a second load the
        // count is 1 and the wait is for 2. A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        const size_t loaded = Count(wxEVT_MEDIA_LOADED);
        ASSERT_TRUE(m_ctrl->Load(path)) << path;
        ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_LOADED, loaded + 1));
    }

    void PlayAndWait()
    {
        const size_t played = Count(wxEVT_MEDIA_PLAY);
        ASSERT_TRUE(m_ctrl->Play());
        ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_PLAY, played + 1));
        ASSERT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PLAYING);
    }

    wxString m_dir;
    wxFrame* m_frame = nullptr;
    // Owned by m_frame. Null once a test has destroyed the control, and OnMedia depends on that.
    wxMediaCtrl* m_ctrl = nullptr;
    std::vector<wxEventType> m_events;
    // In milliseconds; stays -1 until a LOADED has been handled.
    wxFileOffset m_lengthAtLoaded = -1;
};

TEST_F(MediaBackendTest, GoodFileLoadsWithItsLengthKnownAtLoaded)
{
    const wxString path = Mp3("tone.mp3", 2.0);
    ASSERT_TRUE(m_ctrl->Load(path));
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_LOADED));
    // 2.0 seconds should read as about 2000 ms. The margin is there because an mp3 holds whole
    // frames and seldom has exactly the length asked for.
    EXPECT_NEAR(static_cast<double>(m_lengthAtLoaded), 2000.0, 150.0);
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_EQ(m_ctrl->Tell(), 0);
    EXPECT_EQ(m_ctrl->GetBestSize(), wxSize(0, 0));
    EXPECT_EQ(m_ctrl->GetPlaybackRate(), 1.0);
    EXPECT_TRUE(NothingMoreArrives()) << "the preroll must not look like a pause";
    // Comparing the complete list rules out a stray STOP or PLAY as well as a second LOADED.
    EXPECT_EQ(Names(), std::vector<std::string>{"LOADED"});
}

TEST_F(MediaBackendTest, RefusedFilesGiveFalseAndNoEvent)
{
    // A FIFO, a socket or a device must be refused without being waited on:
    // the FIFOs here have no writer, so a blocking open would hang for good.
    enum Kind { Missing, Bytes, Folder, Fifo, LinkToFifo, LinkToZero, Socket };
    // The bytes member is used by the Bytes kind alone; the other kinds leave it empty.
    struct Case { const char* label; const char* name; Kind kind; std::string bytes; };
    // The noise contains zero bytes, the first in seventh place, so a string built from the
    // pointer alone would keep six bytes. The table therefore passes the length: sizeof noise - 1
    // is 32, without the literal's own terminator.
    const char noise[] =
        "\x13\x9c\x01\xe7\x55\xaa\x00\x7f\xc3\x28\xff\x10\x42\x99\x08\xde"
        "\x61\x3b\x00\x00\xf0\x0d\x2e\x8a\x17\x94\xbb\x05\x6c\xd1\x30\x4f";
    const Case cases[] = {
        { "missing file", "missing.mp3", Missing, "" },
        { "empty file", "empty.mp3", Bytes, "" },
        { "text named .mp3", "text.mp3", Bytes, "Just some words,\nnot a sound at all.\n" },
        { "random bytes named .mp3", "noise.mp3", Bytes, std::string(noise, sizeof noise - 1) },
        { "a folder named .mp3", "folder.mp3", Folder, "" },
        { "a FIFO named .mp3", "fifo.mp3", Fifo, "" },
        { "a link to a FIFO", "fifo link.mp3", LinkToFifo, "" },
        { "/dev/zero through a link", "zero.mp3", LinkToZero, "" },
        { "a socket named .mp3", "socket.mp3", Socket, "" },
    };
    // This must be the path the Fifo case creates, and that case must stay ahead of LinkToFifo in
    // the table, or the link would point at nothing.
    const wxString fifo = m_dir + "/fifo.mp3";
    KivFifoRescue rescue({fifo});
    // A good load first: a refusal must also leave nothing of it behind.
    LoadGood(Mp3("good.mp3", 1.0));
    m_events.clear();

    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString path = m_dir + "/" + c.name;
        const std::string bytes(path.fn_str());
        // Stays open across the Load below, so that the path names a listening socket and not one
        // left behind; -1 in the cases without a socket.
        int sock = -1;
        switch ( c.kind )
        {
            case Missing:
                break;
            case Bytes:
                KivWriteBytes(path, c.bytes);
                break;
            case Folder:
                ASSERT_TRUE(wxFileName::Mkdir(path));
                break;
            case Fifo:
                ASSERT_EQ(mkfifo(bytes.c_str(), 0644), 0);
                break;
            case LinkToFifo:
                ASSERT_EQ(symlink(std::string(fifo.fn_str()).c_str(), bytes.c_str()), 0);
                break;
            case LinkToZero:
                // Reading /dev/zero never comes to an end, so a back end that scanned it for a
                // sound would not return.
                ASSERT_EQ(symlink("/dev/zero", bytes.c_str()), 0);
                break;
            case Socket:
            {
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                // sun_path is a fixed array and strcpy writes a terminating zero as well, so the
                // path must be strictly shorter. An overlong temporary folder fails here and does
                // not overrun the array.
                ASSERT_LT(bytes.size(), sizeof address.sun_path);
                strcpy(address.sun_path, bytes.c_str());
                sock = socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(sock, 0);
                ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(listen(sock, 1), 0);
                break;
            }
        }
        EXPECT_FALSE(m_ctrl->Load(path));
        EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
        // good.mp3 was loaded before the first case, so Play would succeed there if the failed
        // Load had left the old file in place.
        EXPECT_FALSE(m_ctrl->Play());
        EXPECT_TRUE(NothingMoreArrives());
        EXPECT_TRUE(m_events.empty()) << m_events.size() << " events";
        // Stray events of one case must not be counted against the next.
        m_events.clear();
        if ( sock >= 0 )
            close(sock);
    }
    EXPECT_FALSE(rescue.Rescued()) << "a FIFO was opened and waited on";

    // A good file that cannot be opened just now is refused like the rest,
    // and plays once it can be.
    const wxString good = m_dir + "/good.mp3";
    // The limit is one more than the highest descriptor number allowed. If 20 is the lowest free
    // number, a limit of 20 permits 0 to 19, which are all taken, so any new open fails while the
    // open ones keep working.
    KivResourceLimit noFiles(RLIMIT_NOFILE, KivLowestFreeDescriptor());
    EXPECT_FALSE(m_ctrl->Load(good));
    // Lifted before the event loop runs again, so that only the Load has to do without new
    // descriptors.
    noFiles.Restore();
    EXPECT_TRUE(NothingMoreArrives());
    EXPECT_TRUE(m_events.empty()) << m_events.size() << " events";
    LoadGood(good);
}

TEST_F(MediaBackendTest, RefusalsReachTheTraceInEveryBuild)
{
    // A release build's application logs nothing below Info; the refusals
    // must still reach WXTRACE=kivmedia there, which a run names at start.
    const wxLogLevel level = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Info);
    std::vector<std::string> lines;
    {
        KivTraceCapture trace("kivmedia");
        ASSERT_TRUE(MakeControl());
        EXPECT_FALSE(m_ctrl->Load(m_dir + "/gone.mp3"));
        lines = trace.Lines();
    }
    wxLog::SetLogLevel(level);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("gone.mp3"), std::string::npos) << lines[0];
}

TEST_F(MediaBackendTest, AwkwardPathsPlay)
{
    struct Case { const char* label; const char* utf8Name; bool relative; };
    const Case cases[] = {
        { "spaces, '#' and '%'", "my tone #1 at 100% a%20b.mp3", false },
        { "non-ASCII", "na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac \xd0\x96.mp3", false },
        { "looks like a URI", "file:tone?x=1.mp3", false },
        { "relative", "relative tone.mp3", true },
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString name = wxString::FromUTF8(c.utf8Name);
        const wxString path = Mp3(name, 1.0);
        // Makes sure the file really has the awkward name, so that a later failure can be put down
        // to loading or playing it.
        ASSERT_TRUE(wxFileName::FileExists(path));

        const wxString cwd = wxGetCwd();
        if ( c.relative )
        {
            ASSERT_TRUE(wxSetWorkingDirectory(m_dir));
        }
        // The events are not cleared between cases, so each case counts from where the one before
        // ended.
        const size_t loadedBefore = Count(wxEVT_MEDIA_LOADED);
        const bool loaded = m_ctrl->Load(c.relative ? name : path);
        // Playback reads the file later; a relative path must not depend on
        // the working folder from then on.
        wxSetWorkingDirectory(cwd);
        // Checked only now that the working folder is back: the folder belongs to the whole
        // process, and a failed ASSERT leaves the test at once.
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_LOADED, loadedBefore + 1));
        PlayAndWait();
        // A moving position shows that the file is really being read, which the PLAY event alone
        // does not.
        EXPECT_TRUE(KivWaitFor([&] { return m_ctrl->Tell() > 100; }, EventTimeoutMs));
        ASSERT_TRUE(m_ctrl->Stop());
        // The count is taken after Stop has returned, so this wait relies on STOP arriving through
        // the event loop and not from within Stop itself.
        ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_STOP, Count(wxEVT_MEDIA_STOP) + 1));
    }
}

TEST_F(MediaBackendTest, PlayPauseSeekAndStop)
{
    LoadGood(Mp3("tone.mp3", 3.0));

    PlayAndWait();
    EXPECT_TRUE(KivWaitFor([&] { return m_ctrl->Tell() > 200; }, EventTimeoutMs));

    ASSERT_TRUE(m_ctrl->Pause());
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_PAUSE));
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);
    const wxFileOffset pausedAt = m_ctrl->Tell();
    EXPECT_GT(pausedAt, 200);
    EXPECT_FALSE(KivWaitFor([&] { return m_ctrl->Tell() != pausedAt; }, QuietMs))
        << "the position moves while paused";

    EXPECT_EQ(m_ctrl->Seek(1500, wxFromStart), 1500);
    // Being paused, the position cannot run on between Seek and Tell, which allows a margin as
    // narrow as 50 ms.
    EXPECT_NEAR(static_cast<double>(m_ctrl->Tell()), 1500.0, 50.0);
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);

    PlayAndWait();
    EXPECT_TRUE(KivWaitFor([&] { return m_ctrl->Tell() > 1600; }, EventTimeoutMs));

    EXPECT_EQ(m_ctrl->Seek(500, wxFromStart), 500);
    // Playback was past 1600 before the seek, so a position under 1400 can only come from the jump
    // back. It also leaves 900 ms for playing on from 500.
    EXPECT_LT(m_ctrl->Tell(), 1400) << "seeking back while playing";
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PLAYING);

    ASSERT_TRUE(m_ctrl->Stop());
    // State and position are read before STOP has been waited for: they must be right as soon as
    // Stop returns.
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_EQ(m_ctrl->Tell(), 0);
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_STOP));

    // From stopped, playback starts again at the beginning.
    PlayAndWait();
    EXPECT_LT(m_ctrl->Tell(), 1000);
    // Totals for the whole test: the seeks and the second start raised no further LOADED or PAUSE,
    // and the 3 second file never ran out.
    EXPECT_EQ(Count(wxEVT_MEDIA_FINISHED), 0u);
    EXPECT_EQ(Count(wxEVT_MEDIA_LOADED), 1u);
    EXPECT_EQ(Count(wxEVT_MEDIA_PAUSE), 1u);
}

TEST_F(MediaBackendTest, VolumeIsZeroUntilLoadedThenKeptAcrossLoads)
{
    EXPECT_EQ(m_ctrl->GetVolume(), 0.0);
    LoadGood(Mp3("a.mp3", 1.0));
    EXPECT_EQ(m_ctrl->GetVolume(), 1.0);
    EXPECT_TRUE(m_ctrl->SetVolume(0.4));
    EXPECT_DOUBLE_EQ(m_ctrl->GetVolume(), 0.4);
    // A second load must neither go back to the 1.0 seen after the first nor to the 0.0 of an
    // empty control.
    LoadGood(Mp3("b.mp3", 1.0));
    EXPECT_DOUBLE_EQ(m_ctrl->GetVolume(), 0.4);
    EXPECT_TRUE(m_ctrl->SetVolume(0.0));
    EXPECT_EQ(m_ctrl->GetVolume(), 0.0);
    EXPECT_TRUE(m_ctrl->SetVolume(1.0));
    EXPECT_EQ(m_ctrl->GetVolume(), 1.0);
}

TEST_F(MediaBackendTest, NothingLoadedRefusesTransport)
{
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_FALSE(m_ctrl->Play());
    EXPECT_FALSE(m_ctrl->Pause());
    EXPECT_FALSE(m_ctrl->Stop());
    EXPECT_TRUE(NothingMoreArrives());
    EXPECT_TRUE(m_events.empty());
}

TEST_F(MediaBackendTest, EndOfFileGivesStopThenFinished)
{
    LoadGood(Mp3("short.mp3", 1.0));
    PlayAndWait();
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_FINISHED));
    EXPECT_TRUE(NothingMoreArrives());
    // The end of a file is reported as a STOP followed by FINISHED, so whoever handles STOP cannot
    // yet tell the end from a requested stop.
    EXPECT_EQ(Names(), (std::vector<std::string>{"LOADED", "PLAY", "STOP", "FINISHED"}));
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_EQ(m_ctrl->Tell(), 0);

    // The finished file can be played again.
    PlayAndWait();
}

TEST_F(MediaBackendTest, PauseAndStopRequestedRightAfterPlayEachReport)
{
    LoadGood(Mp3("tone.mp3", 3.0));
    // Nothing is waited for between Play and Pause, so the pause is requested while the start may
    // still be under way. Whether the overtaken PLAY is reported is left open.
    ASSERT_TRUE(m_ctrl->Play());
    ASSERT_TRUE(m_ctrl->Pause());
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_PAUSE));
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);
    ASSERT_TRUE(m_ctrl->Play());
    ASSERT_TRUE(m_ctrl->Stop());
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_STOP));
    EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
    EXPECT_TRUE(NothingMoreArrives());
    // The last request wins; the state reported last is the real one.
    EXPECT_EQ(Names().back(), "STOP");
}

TEST_F(MediaBackendTest, DestroyingTheControlEndsEverything)
{
    struct Case { const char* label; bool play; bool waitForPlay; };
    const Case cases[] = {
        { "right after Load", false, false },
        { "right after Play", true, false },
        { "while playing", true, true },
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        if ( !m_ctrl )
        {
            ASSERT_TRUE(MakeControl());
        }
        ASSERT_TRUE(m_ctrl->Load(Mp3("tone.mp3", 0.5)));
        if ( c.play )
        {
            ASSERT_TRUE(m_ctrl->Play());
        }
        if ( c.waitForPlay )
        {
            ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_PLAY));
        }
        m_ctrl->Destroy();
        m_ctrl = nullptr;
        m_events.clear();
        // Longer than the file: an end of file would have arrived by then.
        EXPECT_FALSE(KivWaitFor([&] { return !m_events.empty(); }, 1000))
            << "late " << EventName(m_events.front());
    }
}

// What a blocked read may cost the window: nothing, apart from one load bound
// for a file that cannot even preroll.
const long LoadBoundMs = 3500;

TEST_F(MediaBackendTest, AFileWhoseReadsStallCostsTheLoadBoundOnce)
{
    KivStallingShare share(KivMakeHighRateMp3(m_dir, "stalling.mp3", 5.0), "share");
    KIV_REQUIRE_STALLING_SHARE(share);
    const wxString good = Mp3("good.mp3", 5.0);
    share.Stall(true);

    KivLoopWatch watch;
    EXPECT_FALSE(m_ctrl->Load(share.Path()));
    EXPECT_GE(share.StallsBegun(), 1) << "the preroll never read";
    const std::vector<long> gaps = watch.LongGaps();
    ASSERT_EQ(gaps.size(), 1u) << watch.Describe();
    EXPECT_LE(gaps[0], LoadBoundMs);

    // Its pipeline still waits for the read; the next file does not wait
    // for it.
    watch.Reset();
    LoadGood(good);
    PlayAndWait();
    EXPECT_TRUE(watch.LongGaps().empty()) << watch.Describe();

    // Once its read returns, the refused stream says nothing.
    share.Stall(false);
    EXPECT_TRUE(NothingMoreArrives());
    EXPECT_EQ(Names(), (std::vector<std::string>{"LOADED", "PLAY"}));
}

TEST_F(MediaBackendTest, WhileAPlayingStreamStallsNothingWaits)
{
    KivStallingShare share(KivMakeHighRateMp3(m_dir, "stalling.mp3", 20.0), "share");
    KIV_REQUIRE_STALLING_SHARE(share);
    const wxString other = Mp3("other.mp3", 5.0);

    enum Action { Pause, Seek, Stop, SeekThenPauseThenPlay, LoadOther, Destroy };
    struct Case { const char* label; Action action; };
    const Case cases[] = {
        {"Pause", Pause},
        {"Seek", Seek},
        {"Stop", Stop},
        {"Seek, Pause, Play", SeekThenPauseThenPlay},
        {"Load another file", LoadOther},
        {"destroy the control", Destroy},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        if ( !m_ctrl )
        {
            ASSERT_TRUE(MakeControl());
        }
        LoadGood(share.Path());
        PlayAndWait();
        ASSERT_TRUE(share.StallNextRead()) << "no read of the playing stream stalled";
        m_events.clear();

        KivLoopWatch watch;
        switch ( c.action )
        {
            case Pause:
                ASSERT_TRUE(m_ctrl->Pause());
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);
                break;
            case Seek:
                EXPECT_EQ(m_ctrl->Seek(3000, wxFromStart), 3000);
                EXPECT_EQ(m_ctrl->Tell(), 3000);
                break;
            case Stop:
                ASSERT_TRUE(m_ctrl->Stop());
                EXPECT_TRUE(WaitForEvent(wxEVT_MEDIA_STOP));
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
                EXPECT_EQ(m_ctrl->Tell(), 0);
                break;
            case SeekThenPauseThenPlay:
                // The seek waits for the read with the pipeline's state lock
                // held: neither state change may wait behind it here.
                EXPECT_EQ(m_ctrl->Seek(3000, wxFromStart), 3000);
                ASSERT_TRUE(m_ctrl->Pause());
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);
                ASSERT_TRUE(m_ctrl->Play());
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PLAYING);
                break;
            case LoadOther:
                LoadGood(other);
                PlayAndWait();
                m_events.clear();
                break;
            case Destroy:
                m_ctrl->Destroy();
                m_ctrl = nullptr;
                break;
        }
        if ( m_ctrl )
        {
            // What the player's timer asks once a second answers as well.
            m_ctrl->Tell();
            m_ctrl->Length();
            m_ctrl->GetState();
            EXPECT_TRUE(m_ctrl->SetVolume(0.5));
            EXPECT_DOUBLE_EQ(m_ctrl->GetVolume(), 0.5);
        }
        // Time for anything that would wait to show.
        NothingMoreArrives();
        EXPECT_TRUE(watch.LongGaps().empty()) << watch.Describe();

        // Once the read returns, the stream does what was asked of it, and a
        // stream given up says nothing.
        share.Stall(false);
        switch ( c.action )
        {
            case Pause:
                EXPECT_TRUE(WaitForEvent(wxEVT_MEDIA_PAUSE));
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_PAUSED);
                break;
            case Seek:
                EXPECT_TRUE(KivWaitFor([&] { return m_ctrl->Tell() > 3100; }, EventTimeoutMs))
                    << m_ctrl->Tell();
                break;
            case SeekThenPauseThenPlay:
                EXPECT_TRUE(WaitForEvent(wxEVT_MEDIA_PLAY));
                EXPECT_TRUE(KivWaitFor([&] { return m_ctrl->Tell() > 3100; }, EventTimeoutMs))
                    << m_ctrl->Tell();
                break;
            case Stop:
                EXPECT_TRUE(NothingMoreArrives());
                EXPECT_EQ(Names(), std::vector<std::string>{"STOP"});
                EXPECT_EQ(m_ctrl->GetState(), wxMEDIASTATE_STOPPED);
                EXPECT_EQ(m_ctrl->Tell(), 0);
                break;
            case LoadOther:
            case Destroy:
                EXPECT_TRUE(NothingMoreArrives());
                EXPECT_TRUE(m_events.empty()) << "late " << EventName(m_events.front());
                break;
        }
    }
}

TEST_F(MediaBackendTest, ALengthScanWhoseReadsStallGivesWayToTheEstimate)
{
    // No header states the length, so Load measures it over every frame;
    // the preroll reads the start and the end of the file, the scan all of it.
    const wxString source = KivMakeHighRateMp3(m_dir, "no header.mp3", 20.0, false);
    const off_t size = static_cast<off_t>(KivReadBytes(source).size());
    KivStallingShare share(source, "share", 256 * 1024, size - 16 * 1024);
    KIV_REQUIRE_STALLING_SHARE(share);
    share.Stall(true);

    KivLoopWatch watch;
    ASSERT_TRUE(m_ctrl->Load(share.Path()));
    EXPECT_GE(share.StallsBegun(), 1) << "the scan never met the stall";
    const std::vector<long> gaps = watch.LongGaps();
    EXPECT_LE(gaps.size(), 1u) << watch.Describe();
    for ( long gap : gaps )
        EXPECT_LE(gap, LoadBoundMs);
    ASSERT_TRUE(WaitForEvent(wxEVT_MEDIA_LOADED));
    // A constant rate: size over rate is the length.
    EXPECT_NEAR(static_cast<double>(m_lengthAtLoaded), 20000.0, 500.0);

    watch.Reset();
    PlayAndWait();
    ASSERT_TRUE(m_ctrl->Stop());
    EXPECT_TRUE(WaitForEvent(wxEVT_MEDIA_STOP));
    EXPECT_TRUE(watch.LongGaps().empty()) << watch.Describe();
}

namespace
{
size_t EntriesIn(const char* folder)
{
    size_t count = 0;
    if ( DIR* dir = opendir(folder) )
    {
        while ( const dirent* entry = readdir(dir) )
            if ( entry->d_name[0] != '.' )
                ++count;
        closedir(dir);
    }
    return count;
}

// Less the one the count itself opens.
size_t OpenDescriptors() { return EntriesIn("/proc/self/fd") - 1; }
size_t Threads() { return EntriesIn("/proc/self/task"); }
}

TEST_F(MediaBackendTest, FilesPlayedBackToBackLeaveNoThreadOrDescriptorBehind)
{
    const wxString paths[] = {Mp3("a.mp3", 2.0), Mp3("b.mp3", 2.0)};
    const size_t descriptors = OpenDescriptors();
    auto playSome = [&](int files) {
        for ( int i = 0; i < files; ++i )
        {
            LoadGood(paths[i % 2]);
            ASSERT_TRUE(m_ctrl->Play());
        }
        // A refusal unloads: no stream is left.
        EXPECT_FALSE(m_ctrl->Load(m_dir + "/gone.mp3"));
    };
    // Each file's pipeline goes down on a thread of its own, which closes
    // the file last of all and then ends.
    playSome(10);
    ASSERT_TRUE(KivWaitFor([&] { return OpenDescriptors() <= descriptors; }, EventTimeoutMs))
        << OpenDescriptors() << " descriptors open, " << descriptors << " before";
    const size_t threads = Threads();

    playSome(320);
    EXPECT_TRUE(KivWaitFor([&] {
        return OpenDescriptors() <= descriptors && Threads() <= threads + 2;
    }, 2 * EventTimeoutMs)) << OpenDescriptors() << " descriptors open, " << descriptors
                            << " before; " << Threads() << " threads, " << threads << " before";
}
}
