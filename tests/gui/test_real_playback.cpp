// The player on our GStreamer back end with real mp3 files made for the test:
// what the user hears and sees from activating a row to the end of the list.
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"

#include <wx/filename.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace
{
// Starting a file through the real pipeline takes well under this here.
const int StartTimeoutMs = 5000;

class RealPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(KivMediaBackendName(), "KivGstMediaBackend")
            << "another test left its back end selected";
        m_folder = KivTempDir() + "/tunes";
        ASSERT_TRUE(wxFileName::Mkdir(m_folder));
        dialog = KivOpenPlayer();
    }

    void TearDown() override { KivClosePlayer(dialog); }

    KivDlgTestAccess P() const { return KivDlgTestAccess(dialog); }

    wxString Mp3(const wxString& name, double seconds) { return KivMakeMp3(m_folder, name, seconds); }

    void Add(const wxString& path) { ASSERT_TRUE(P().AddFile(path)) << path; }

    void Activate(long row)
    {
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ID_LIBRARYLIST);
        activated.m_itemIndex = row;
        activated.SetEventObject(P().List());
        P().List()->GetEventHandler()->ProcessEvent(activated);
    }

    bool PlayingNamed(const wxString& name)
    {
        return KivWaitFor([&] {
            return dialog->GetTitle() == "VEMO - tunes - " + name && P().Playing()
                && P().Media()->GetState() == wxMEDIASTATE_PLAYING;
        }, StartTimeoutMs);
    }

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
    KivWriteBytes(text, "not a sound at all\n");
    const wxString two = Mp3("two.mp3", 1.0);
    Add(one);
    Add(m_folder + "/gone.mp3");
    Add(text);
    Add(two);

    Activate(0);
    ASSERT_TRUE(PlayingNamed("one"));
    ASSERT_TRUE(PlayingNamed("two")) << dialog->GetTitle();
    EXPECT_EQ(P().CurrentRow(), 3);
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
