// Which paths a line file can carry, and how the commands leave out the rest.
#include "player/files/KivStorablePath.h"

#include "fixtures/KivFilesTestSupport.h"

#include <gtest/gtest.h>

using kivtest::LogCapture;

// A line feed makes a path unstorable wherever it stands, but a carriage return does so only as
// the last character or before a line feed: "/m/x\r/a.mp3" passes while "/m/a.mp3\r" fails. An
// empty path counts as storable.
TEST(KivStorablePath, WhatALineFileCanCarry)
{
    struct Case
    {
        const char* label;
        const char* path;
        bool storable;
    };
    const Case cases[] = {
        {"ordinary", "/m/Album/01 Song.mp3", true},
        {"line feed in the file name", "/m/new\nline.mp3", false},
        {"line feed in a folder name", "/m/two\nlines/a.mp3", false},
        {"line feed at the end", "/m/a.mp3\n", false},
        {"carriage return at the end", "/m/a.mp3\r", false},
        {"carriage return and line feed", "/m/a\r\n.mp3", false},
        {"carriage return inside", "/m/a\rb.mp3", true},
        {"carriage return ending a folder name", "/m/x\r/a.mp3", true},
        {"other control bytes", "/m/\t\x01\x1b.mp3", true},
        {"empty", "", true},
    };
    for ( const Case& c : cases )
    {
        // Names the failing row by its label, since the paths hold control characters that are
        // hard to read in output.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KivIsStorablePath(wxString::FromUTF8(c.path)), c.storable);
    }
}

TEST(KivStorablePath, LeavingOutKeepsTheOrder)
{
    wxArrayString paths;
    for ( const char* p : {"/m/a.mp3", "/m/b\n.mp3", "/m/c.mp3", "/m/d.mp3\r", "/m/e\n.mp3", "/m/f.mp3"} )
        paths.Add(p);
    // The array is edited in place and the number removed is returned: b, d and e go, leaving
    // three of six.
    EXPECT_EQ(KivLeaveOutUnstorable(paths), 3u);
    wxArrayString kept;
    for ( const char* p : {"/m/a.mp3", "/m/c.mp3", "/m/f.mp3"} )
        kept.Add(p);
    EXPECT_EQ(paths, kept);
    // Filtering again must find nothing to remove and leave the list unchanged.
    EXPECT_EQ(KivLeaveOutUnstorable(paths), 0u);
    EXPECT_EQ(paths, kept);
}

TEST(KivStorablePath, OneWarningWithTheCount)
{
    struct Case
    {
        size_t count;
        // Zero in every row, as the message must not count as an error.
        int errors;
        const char* text;
    };
    // A count of zero must log nothing; 1 and 3 check the singular and plural wording.
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "1 file was not added: its path holds a line break, which the library file cannot store.\n"},
        {3, 0, "3 files were not added: their paths hold a line break, which the library file cannot store.\n"},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.count);
        // Created anew for each row, before the call, so the text compared comes from one report.
        LogCapture log;
        KivReportUnstorable(c.count);
        EXPECT_EQ(log.Errors(), c.errors);
        EXPECT_EQ(log.Text(), c.text);
    }
}
