/*
 * Checks the playlist format from both ends: which first line counts as the header, which paths a
 * load takes, the exact bytes a save writes and the path it goes to. Inputs are written as raw
 * bytes into a temporary folder and come back through KivLineReader, and results are compared as
 * byte strings, so paths that are not UTF-8 can be checked too. The writing test loads its own
 * output through PlaylistPaths, which ties the two ends together.
 */
#include "player/files/KivLineReader.h"
#include "player/files/KivPlaylistFile.h"
#include "player/files/KivSettingsFile.h"
#include "player/files/KivText.h"

#include "fixtures/KivFilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kivtest::Bytes;
using kivtest::ReadBytes;
using kivtest::TempDir;
using kivtest::WriteBytes;

namespace
{
TEST(KivPlaylistFile, Header)
{
    struct Case
    {
        // A std::string and not a plain pointer, because one case ends in a NUL: 13 characters of
        // header plus the NUL make the 14 bytes given to the constructor.
        std::string line;
        bool header;
    };
    const Case cases[] = {
        {"VEMO Playlist", true},
        {"VEMO Playlist ", false},
        {" VEMO Playlist", false},
        {"vemo playlist", false},
        {"VEMO PLAYLIST", false},
        {"VEMO Playlis", false},
        {"VEMO  Playlist", false},
        {"VEMO\tPlaylist", false},
        {"", false},
        {"0", false},
        {std::string("VEMO Playlist\0", 14), false},
        {"VEMO Playlist\xe9", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The size is passed along with the data, so the embedded NUL reaches the comparison
        // instead of ending the text early.
        EXPECT_EQ(KivIsPlaylistHeader(KivFromBytes(c.line.data(), c.line.size())), c.header);
    }
    EXPECT_STREQ(KivPlaylistHeader, "VEMO Playlist");
}

// What loading a playlist takes from a file: nothing unless line 1 is the
// header, then every line that is not blank.
std::vector<std::string> PlaylistPaths(const wxString& path)
{
    std::vector<std::string> out;
    KivLineReader reader(path);
    wxString line;
    // An empty file has no first line, so the short circuit returns before line is looked at.
    if (!reader.Next(line) || !KivIsPlaylistHeader(line))
        return out;
    // A blank line is skipped and does not end the list; repeated paths are kept in file order.
    while (reader.Next(line))
        if (!line.empty())
            out.push_back(Bytes(line));
    return out;
}

TEST(KivPlaylistFile, Reading)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"only the header", "VEMO Playlist\n", {}},
        {"only the header without LF", "VEMO Playlist", {}},
        {"header with CRLF", "VEMO Playlist\r\n/m/a.mp3\r\n", {"/m/a.mp3"}},
        {"header with a trailing space", "VEMO Playlist \n/m/a.mp3\n", {}},
        {"header in other case", "vemo playlist\n/m/a.mp3\n", {}},
        {"no header", "/m/a.mp3\n", {}},
        {"empty file", "", {}},
        {"a settings file", "1\n/m/a.mp3\n", {}},
        {"blank line between paths, last without LF", "VEMO Playlist\n/m/a.mp3\n\n/m/b.mp3",
         {"/m/a.mp3", "/m/b.mp3"}},
        {"repeated path kept for the duplicate test", "VEMO Playlist\n/m/a.mp3\n/m/a.mp3\n",
         {"/m/a.mp3", "/m/a.mp3"}},
        {"non-UTF-8 path", "VEMO Playlist\n/m/\xe9\xff.mp3\n", {"/m/\xe9\xff.mp3"}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // All cases share one file name, so a failed write has to stop the test: the next check
        // would read the bytes of the case before.
        ASSERT_TRUE(WriteBytes(dir.Bytes("list.vepl"), c.bytes));
        EXPECT_EQ(PlaylistPaths(dir.Path("list.vepl")), c.paths);
    }
}

TEST(KivPlaylistFile, WrittenBytesExactly)
{
    TempDir dir;
    const wxString path = dir.Path("list.vepl");
    // With a count of 0 the header still gets its LF, 13 + 1 = 14 bytes.
    ASSERT_TRUE(KivWriteLineFile(path, KivPlaylistHeader, 0, [](size_t) { return wxString(); }));
    EXPECT_EQ(ReadBytes(dir.Bytes("list.vepl")), std::string("VEMO Playlist\n"));
    EXPECT_EQ(ReadBytes(dir.Bytes("list.vepl")).size(), 14u);

    // Deliberately out of alphabetical order, so a writer or reader that sorted would fail here.
    const std::vector<std::string> rows = {"/m/b.mp3", "/m/caf\xe9.mp3", "/m/a.mp3"};
    ASSERT_TRUE(KivWriteLineFile(path, KivPlaylistHeader, rows.size(), [&](size_t i) {
        return KivFromBytes(rows[i].data(), rows[i].size());
    }));
    EXPECT_EQ(ReadBytes(dir.Bytes("list.vepl")), "VEMO Playlist\n/m/b.mp3\n/m/caf\xe9.mp3\n/m/a.mp3\n");
    EXPECT_EQ(PlaylistPaths(path), rows) << "saved and loaded in the same order";
}
}

namespace
{
TEST(KivPlaylistFile, SavePathGetsTheExtensionOnlyWhenItHasNone)
{
    // The dot that counts is one after the first character of the last path component. In "/m/.."
    // the second dot qualifies, so nothing is added; "/m/" has an empty last component and becomes
    // "/m/.vepl".
    struct
    {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/m/mylist", "/m/mylist.vepl"},
        {"/m/mylist.vepl", "/m/mylist.vepl"},
        {"/m/list.txt", "/m/list.txt"},
        {"/m/a.VEPL", "/m/a.VEPL"},
        {"/m/a.b.c", "/m/a.b.c"},
        {"/m/mylist.", "/m/mylist."},            // a dot after the first character
        {"/m/.hidden", "/m/.hidden.vepl"},       // a leading dot is no extension
        {"/m/..", "/m/.."},                       // a dot after the first one
        {"/m/x", "/m/x.vepl"},
        {"/m.d/mylist", "/m.d/mylist.vepl"},     // a dot in a folder counts for nothing
        {"mylist", "mylist.vepl"},
        {"list.vepl", "list.vepl"},
        {"/m/caf\xe9 list", "/m/caf\xe9 list.vepl"},
        {"/m/", "/m/.vepl"},
        {"", ".vepl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        const std::string chosen(c.chosen);
        EXPECT_EQ(Bytes(KivPlaylistSavePath(KivFromBytes(chosen.data(), chosen.size()))),
                  std::string(c.saved));
    }
}
}
