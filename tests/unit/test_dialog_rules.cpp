// Rules the dialog applies around the toolkit: the volume shown on the
// slider, the file-dialog patterns and the hand-placed rows.
#include "player/rules/KivFileDialogRules.h"
#include "player/rules/KivRowFit.h"
#include "player/rules/KivSliderRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

// The value is clamped to 0..1 and rounded, not truncated: a product such as 28.9999 must show as
// 29. NaN needs a case of its own because it fails every range comparison, and converting it to an
// int is undefined behaviour; the slider shows 0 for it.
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

// Each ASCII letter outside a class becomes a class of both its cases, lower case first, so
// "*.MP3" and "*.mp3" give the same pattern. Digits, wildcards, the ";" between patterns and
// existing classes pass through. An unclosed "[" has to become "[[]": left bare, it would pair
// with the "]" of the next letter's class, and "[[aA]" would match a single character.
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
        // Both sides are decoded from UTF-8, so the two bytes of the accented letter are compared
        // as one character.
        EXPECT_EQ(KivAnyCaseGlob(wxString::FromUTF8(c.glob)), wxString::FromUTF8(c.anyCase));
    }
#ifdef __WINDOWS__
    EXPECT_EQ(KivFileDialogWildcard("mp3 files(*mp3)", "*.mp3"), "mp3 files(*mp3)|*.mp3");
#else
    // Only the pattern after the bar is rewritten. The description before it is shown to the user
    // and keeps its text, even where that looks like a pattern.
    EXPECT_EQ(KivFileDialogWildcard("mp3 files(*mp3)", "*.mp3"), "mp3 files(*mp3)|*.[mM][pP]3");
    EXPECT_EQ(KivFileDialogWildcard("VEMO Playlist(*.vepl)", "*.vepl"),
              "VEMO Playlist(*.vepl)|*.[vV][eE][pP][lL]");
#endif
}

namespace
{
// The part of a KivRowItem that fitting decides, without the needed sizes, so that a whole row can
// be compared at once.
struct Placed
{
    int x, y, width, height;
    bool operator==(const Placed& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Lets a failed comparison print as "(477,11 82x22)" instead of raw bytes. It has to stay in the
// namespace of Placed, where gtest's printer finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Placed& p)
{
    return os << "(" << p.x << "," << p.y << " " << p.width << "x" << p.height << ")";
}
}

// A needed size is a minimum: 0, or less than the present size, changes nothing.
TEST(RowFit, TextControlsGrowWithoutOverlapping)
{
    struct Case
    {
        const char* label;
        std::vector<KivRowItem> items;  // x, y, width, height, needed width, needed height
        std::vector<Placed> placed;
    };
    // With a gap of 5, Random (82 wide) must end at 564 - 5 = 559, so it starts at 477, still
    // clear of Find, which ends at 462. In the search bar the label would start at 105 - 5 - 106 =
    // -6; it stops at 0 and ends at 106, so the text box moves to 111. That box ends at 347, and
    // Next at 356 can stay.
    const Case cases[] = {
        {"nothing needs more: left as it is",
         {{10, 3, 30, 20, 25, 18}, {45, 3, 30, 20, 0, 0}},
         {{10, 3, 30, 20}, {45, 3, 30, 20}}},
        {"grows in place where it fits",
         {{10, 3, 30, 20, 35, 0}, {60, 3, 30, 20, 0, 0}},
         {{10, 3, 35, 20}, {60, 3, 30, 20}}},
        {"moves left into the free space before it",
         // the button row: Find, Random, Add
         {{409, 6, 53, 25, 0, 0}, {498, 11, 61, 16, 82, 22}, {564, 6, 60, 27, 0, 0}},
         {{409, 6, 53, 25}, {477, 11, 82, 22}, {564, 6, 60, 27}}},
        {"not enough room on the left: what follows moves right",
         // the search bar: label, text box, Next
         {{17, 8, 0, 0, 106, 17}, {105, 5, 236, 22, 0, 27}, {356, 7, 52, 19, 0, 0}},
         {{0, 8, 106, 17}, {111, 5, 236, 27}, {356, 7, 52, 19}}},
        {"a push runs on down the row",
         {{0, 0, 10, 10, 30, 0}, {12, 0, 10, 10, 0, 0}, {24, 0, 10, 10, 0, 0}},
         {{0, 0, 30, 10}, {35, 0, 10, 10}, {50, 0, 10, 10}}},
        {"too tall for the row: moves up",
         {{5, 20, 10, 10, 0, 30}},
         {{5, 10, 10, 30}}},
        {"taller than the row: at its top",
         {{5, 20, 10, 10, 0, 50}},
         {{5, 0, 10, 50}}},
        {"given out of order, kept in order",
         {{564, 6, 60, 27, 0, 0}, {498, 11, 61, 16, 82, 22}},
         {{564, 6, 60, 27}, {477, 11, 82, 22}}},
        {"empty row", {}, {}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        std::vector<KivRowItem> items = c.items;
        // A row 40 high with gaps of 5. Height is settled apart from the neighbours: a control 30
        // high at y 20 moves up to 40 - 30 = 10, and one 50 high stops at 0.
        KivFitRow(items, 40, 5);
        std::vector<Placed> placed;
        // Fitting changes the items in place and keeps their order in the vector, so results match
        // the expected list by index even when the input is not sorted by x.
        for ( const KivRowItem& i : items )
            placed.push_back({i.x, i.y, i.width, i.height});
        EXPECT_EQ(placed, c.placed);
    }
}

// The row keeps the margin it had beyond its furthest control, or none if a control already
// reached past its edge.
TEST(RowFit, ARowGrowsToHoldWhatFittingPushedOut)
{
    struct Case
    {
        const char* label;
        std::vector<KivRowItem> items;  // x, y, width, height, needed width, needed height
        KivRowSize row;
        KivRowSize grown;
        std::vector<Placed> placed;
    };
    // In the button row the slider ended at 708 + 18 = 726 of 749, a margin of 23. Random cannot
    // start before 462 + 5 = 467 and ends at 577, which pushes the others on until the slider ends
    // at 765; the row becomes 765 + 23 = 788 wide. Its height stays 42, as nothing reaches lower
    // than before.
    const Case cases[] = {
        {"everything fits: the row keeps its size",
         {{10, 3, 30, 20, 35, 0}, {60, 3, 30, 20, 0, 0}}, {100, 40}, {100, 40},
         {{10, 3, 35, 20}, {60, 3, 30, 20}}},
        {"pushed past the end: wider by the margin the row had on the right",
         {{10, 0, 30, 10, 90, 0}, {60, 0, 20, 10, 0, 0}}, {100, 20}, {135, 20},
         {{0, 0, 90, 10}, {95, 0, 20, 10}}},
        {"the button row at a font half as big again",
         // Find, Random, Add, Playlist, the volume slider
         {{409, 6, 53, 25, 0, 0}, {498, 11, 61, 16, 110, 28}, {564, 6, 60, 27, 61, 0},
          {629, 6, 67, 27, 94, 0}, {708, 1, 18, 40, 0, 0}},
         {749, 42}, {788, 42},
         {{409, 6, 53, 25}, {467, 11, 110, 28}, {582, 6, 61, 27}, {648, 6, 94, 27}, {747, 1, 18, 40}}},
        {"taller than the row: taller by the margin the row had below",
         {{5, 5, 10, 10, 0, 30}}, {100, 20}, {100, 35},
         {{5, 0, 10, 30}}},
        {"made reaching past the row: no margin to keep",
         {{40, 0, 20, 10, 30, 0}}, {50, 10}, {70, 10},
         {{40, 0, 30, 10}}},
        {"empty row", {}, {100, 40}, {100, 40}, {}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        std::vector<KivRowItem> items = c.items;
        // The new size is returned while the items are moved in place, so both are checked.
        const KivRowSize grown = KivFitRowInside(items, c.row, 5);
        EXPECT_EQ(grown.width, c.grown.width);
        EXPECT_EQ(grown.height, c.grown.height);
        std::vector<Placed> placed;
        for ( const KivRowItem& i : items )
            placed.push_back({i.x, i.y, i.width, i.height});
        EXPECT_EQ(placed, c.placed);
    }
}
