// Rules the dialog applies around the toolkit: the volume shown on the
// slider and the file-dialog patterns.
#include "player/rules/KivFileDialogRules.h"
#include "player/rules/KivSliderRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SliderRules, VolumeToTheNearestHundredth)
{
    struct { const char* label; double volume; int shown; } cases[] = {
        {"silent", 0.0, 0},
        {"full", 1.0, 100},
        {"a hair under a hundredth rounds up", 0.29 - 1e-12, 29},
        {"a hair over rounds down", 0.29 + 1e-12, 29},
        {"just under the half stays below", 0.2849, 28},
        {"past the half rounds up", 0.2851, 29},
        {"negative", -0.5, 0},
        {"over full", 1.7, 100},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<double>::infinity(), 100},
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KivVolumeSliderValue(c.volume), c.shown);
    }
    // What the slider sets is what it reads back, for every position.
    for ( int v = 0; v <= 100; ++v )
        EXPECT_EQ(KivVolumeSliderValue(v / 100.0), v) << v;
}

TEST(FileDialogRules, AnyCaseGlob)
{
    struct { const char* glob; const char* anyCase; } cases[] = {
        {"*.mp3", "*.[mM][pP]3"},
        {"*.vepl", "*.[vV][eE][pP][lL]"},
        {"*.MP3", "*.[mM][pP]3"},
        {"*", "*"},
        {"", ""},
        {"a?;*.b", "[aA]?;*.[bB]"},
        {"*.[mM]p3", "*.[mM][pP]3"},          // a class stands as it is
        {"[!a-z]x", "[!a-z][xX]"},
        {"[]a]b", "[]a][bB]"},                  // "]" first is a member
        {"[a", "[[][aA]"},                      // never closed: a plain "["
        {"\\*a", "\\*[aA]"},
        {"\xc3\xa9.mp3", "\xc3\xa9.[mM][pP]3"}, // only ASCII letters
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(c.glob);
        EXPECT_EQ(KivAnyCaseGlob(wxString::FromUTF8(c.glob)), wxString::FromUTF8(c.anyCase));
    }
    EXPECT_EQ(KivFileDialogWildcard("mp3 files(*mp3)", "*.mp3"), "mp3 files(*mp3)|*.[mM][pP]3");
    EXPECT_EQ(KivFileDialogWildcard("VEMO Playlist(*.vepl)", "*.vepl"),
              "VEMO Playlist(*.vepl)|*.[vV][eE][pP][lL]");
}
