// Saving the library to a playlist file and loading playlist files into it.
// The file dialogs are modal, so the tests give the path straight to the
// saving and loading steps behind them.
#include "KivAsUser.h"
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivHangGuard.h"
#include "KivTestSupport.h"
#include "player/files/KivText.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using PlaylistTest = KivPlayerTest;

namespace
{
using Rows = std::vector<std::string>;

// Rows as bytes rather than wxString, so a name that is not UTF-8, such as caf\xe9, is compared
// exactly as it would stand in the playlist file.
Rows Paths(const KivDlgTestAccess& p)
{
    Rows paths;
    for ( const wxString& path : p.Column(KivDlg::COL_PATH) )
        paths.push_back(KivBytesOf(path));
    return paths;
}

// Replaces the whole list. Each add is expected to succeed, so a row that was refused shows up
// here and not later as a wrong playlist.
void SetRows(const KivDlgTestAccess& p, const Rows& rows)
{
    p.List()->DeleteAllItems();
    for ( const std::string& row : rows )
        EXPECT_TRUE(p.AddFile(KivTextOf(row)));
}

// The exact bytes a save must give: the header line, then one path a line, with an LF after the
// last one too. Playlist({"/m/a.mp3"}) is "VEMO Playlist\n/m/a.mp3\n"; an empty list gives the
// header line alone.
std::string Playlist(const Rows& rows)
{
    std::string bytes = "VEMO Playlist\n";
    for ( const std::string& row : rows )
        bytes += row + "\n";
    return bytes;
}

}

TEST_F(PlaylistTest, SaveWritesExactBytes)
{
    KivDlgTestAccess p(dialog);
    const wxString folder = KivTempDir();
    const wxString file = folder + "/list.vepl";
    // The cases run in this order over one file. The third list is much shorter than the second,
    // so bytes left over from the longer file would show in the comparison.
    const Rows cases[] = {
        {},
        {"/m/a.mp3", "/m/b b.mp3", "/m/caf\xe9/\xff.mp3", "/m/\xc3\xa9.mp3"},
        {"/m/z.mp3"}, // over the file the case before wrote
    };
    for ( const Rows& rows : cases )
    {
        SCOPED_TRACE(rows.size());
        SetRows(p, rows);
        p.SavePlaylist(file);
        EXPECT_EQ(KivReadBytes(file), Playlist(rows));
        EXPECT_EQ(Paths(p), rows) << "saving leaves the list as it is";
        // Only list.vepl may be in the folder: a temporary file left by the save would make this
        // two.
        EXPECT_EQ(KivFolderNames(folder).size(), 1u);
    }
    // The first case saved an empty list where no file was yet; this one saves it over an existing
    // playlist. What remains is the header, 13 characters and its LF, so 14 bytes.
    SetRows(p, {});
    p.SavePlaylist(file);
    EXPECT_EQ(KivReadBytes(file).size(), 14u);
}

// The first line decides whether a file counts as a playlist: it must be the header to the letter,
// ended by LF, CRLF or the end of the file. After it, blank lines and paths already listed are
// skipped and the others are appended in file order.
TEST_F(PlaylistTest, LoadAddsWhatIsNotListed)
{
    KivDlgTestAccess p(dialog);
    const wxString folder = KivTempDir();
    struct Case
    {
        const char* label;
        const char* bytes; // nullptr: no such file
        Rows added;        // after the row already listed
    };
    const Case cases[] = {
        {"header only", "VEMO Playlist\n", {}},
        {"header only, no LF", "VEMO Playlist", {}},
        {"header with a trailing space", "VEMO Playlist \n/m/b.mp3\n", {}},
        {"header in other case", "VEMO playlist\n/m/b.mp3\n", {}},
        {"header missing", "/m/b.mp3\n/m/c.mp3\n", {}},
        {"blank line before the header", "\nVEMO Playlist\n/m/b.mp3\n", {}},
        {"empty file", "", {}},
        {"no such file", nullptr, {}},
        {"repeated and listed paths, blank line, last without LF",
         "VEMO Playlist\n/m/b.mp3\n/m/a.mp3\n/m/b.mp3\n\n/m/c.mp3", {"/m/b.mp3", "/m/c.mp3"}},
        {"CRLF lines", "VEMO Playlist\r\n/m/b.mp3\r\n\r\n/m/c.mp3\r\n", {"/m/b.mp3", "/m/c.mp3"}},
        {"non-UTF-8 path", "VEMO Playlist\n/m/caf\xe9.mp3\n/m/caf\xc3\xa9.mp3\n",
         {"/m/caf\xe9.mp3", "/m/caf\xc3\xa9.mp3"}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        // One row is listed before each load, which shows that loading appends and does not
        // replace, and gives the repeated paths something to match.
        SetRows(p, {"/m/a.mp3"});
        const wxString file = folder + "/in.vepl";
        // The cases share one file name. Without this, the "no such file" case would read what the
        // case before it wrote.
        if ( wxFileExists(file) )
            wxRemoveFile(file);
        // An empty string still creates a file, of no bytes; only nullptr leaves the path without
        // one.
        if ( c.bytes )
            KivWriteBytes(file, c.bytes);
        p.LoadPlaylist(file);
        Rows expected{"/m/a.mp3"};
        // For the case with repeated paths: b is new, a is listed, the second b was just added,
        // the blank line is skipped and c counts although no LF ends it. The list is then a, b, c.
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(Paths(p), expected);
        const std::vector<wxString> dirs = p.Column(KivDlg::COL_DIRECTORY);
        const std::vector<wxString> names = p.Column(KivDlg::COL_NAME);
        const std::vector<wxString> queue = p.Column(KivDlg::COL_QUEUE);
        // The second bound keeps the index inside the columns when a load added fewer rows than
        // expected; the comparison of the paths has reported that by then.
        for ( size_t i = 0; i < expected.size() && i < dirs.size(); ++i )
        {
            EXPECT_EQ(dirs[i], KivCutDirectory(KivTextOf(expected[i]))) << i;
            EXPECT_EQ(names[i], KivCutName(KivTextOf(expected[i]))) << i;
            EXPECT_TRUE(queue[i].empty()) << i;
        }
        EXPECT_TRUE(p.Selected().empty());
        EXPECT_EQ(p.CurrentRow(), -1);
        EXPECT_TRUE(KivFakeMediaState().loads.empty()) << "nothing is played";
    }
}

// A playlist that is a FIFO or a device is refused at once, from the event
// loop as the menu command runs it: nothing is added, one message names it,
// and the window's timers go on right after.
TEST_F(PlaylistTest, FifosAndDevicesAreRefusedAtOnce)
{
    KivDlgTestAccess p(dialog);
    const wxString folder = KivTempDir();
    const wxString fifo = folder + "/fifo.vepl";
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would wait in
    // the load.
    ASSERT_EQ(mkfifo(KivBytesOf(fifo).c_str(), 0644), 0);
    struct Case
    {
        const char* label;
        wxString path;
        const char* linkTo; // nullptr: the path is there already
    };
    const Case cases[] = {
        {"a FIFO named .vepl", fifo, nullptr},
        {"a link to /dev/zero", folder + "/zero.vepl", "/dev/zero"},
        {"a link to /dev/urandom", folder + "/urandom.vepl", "/dev/urandom"},
    };
    // A load that waited on the FIFO would go on once the rescue writes to
    // it; one that read a device for good is ended by the guard.
    KivFifoRescue rescue({fifo}, 3000);
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&ticks](wxTimerEvent&) { ++ticks; });
    // The ticks stand for the rest of the window: they are counted only while the event loop runs,
    // so a load that blocks it also stops them.
    timer.Start(10);
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        SetRows(p, {"/m/a.mp3"});
        // The FIFO was made before the loop because the rescue needs its path; the two links are
        // made here, each under its own name.
        if ( c.linkTo )
        {
            ASSERT_EQ(symlink(c.linkTo, KivBytesOf(c.path).c_str()), 0);
        }
        KivLogCapture log;
        bool loaded = false;
        int ticksWhenLoaded = 0;
        {
            KivHangGuard guard(std::string("Loading ") + c.label);
            // The load is queued, not called here, so it runs from inside the event loop that
            // KivWaitFor turns. The tick count is taken just after it returns.
            dialog->CallAfter([&] {
                p.LoadPlaylist(c.path);
                loaded = true;
                ticksWhenLoaded = ticks;
            });
            // Returning is not enough: three more ticks must follow. If the load ends at tick 5,
            // the wait goes on to tick 8, and all of it has to fit into 2000 ms.
            EXPECT_TRUE(KivWaitFor([&] { return loaded && ticks >= ticksWhenLoaded + 3; }, 2000))
                << "the window did not answer";
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Paths(p), Rows{"/m/a.mp3"});
        // Fatal when it fails, since the next line reads the first message.
        ASSERT_EQ(log.Messages().size(), 1u) << wxJoin(log.Messages(), '\n');
        EXPECT_TRUE(log.Messages()[0].Contains("'" + c.path + "' is not a regular file")) << log.Messages()[0];
        EXPECT_TRUE(KivFakeMediaState().loads.empty()) << "nothing is played";
    }
    EXPECT_FALSE(rescue.Rescued()) << "the FIFO was opened and waited on";
}

TEST_F(PlaylistTest, SaveDeleteLoadRestoresTheOrder)
{
    KivDlgTestAccess p(dialog);
    // Deliberately unsorted, and with the name a.mp3 in two folders, so that neither sorting nor
    // matching by name alone would pass.
    const Rows rows{"/m/z.mp3", "/m/a.mp3", "/m/caf\xe9.mp3", "/n/a.mp3"};
    SetRows(p, rows);
    // A queue number belongs to the list and not to the playlist: the cells must come back empty
    // after the load.
    p.List()->SetCell(1, KivDlg::COL_QUEUE, "1");
    const wxString file = KivTempDir() + "/list.vepl";
    p.SavePlaylist(file);
    p.List()->DeleteAllItems();
    p.LoadPlaylist(file);
    EXPECT_EQ(Paths(p), rows);
    for ( const wxString& cell : p.Column(KivDlg::COL_QUEUE) )
        EXPECT_TRUE(cell.empty());
    // Loaded into the same rows once more: all listed already.
    p.LoadPlaylist(file);
    EXPECT_EQ(Paths(p), rows);
}

// The edited cell makes row 0 count as not listed, although its path column still holds /m/a.mp3.
// The load therefore appends that path as row 2, while the untouched /m/b.mp3 is recognised and
// skipped.
TEST_F(PlaylistTest, EditedLabelIsAppendedAgain)
{
    KivDlgTestAccess p(dialog);
    SetRows(p, {"/m/a.mp3", "/m/b.mp3"});
    p.List()->SetCell(0, KivDlg::COL_DIRECTORY, "Edited");
    const wxString file = KivTempDir() + "/list.vepl";
    p.SavePlaylist(file);
    p.LoadPlaylist(file);
    EXPECT_EQ(Paths(p), (Rows{"/m/a.mp3", "/m/b.mp3", "/m/a.mp3"}));
    EXPECT_EQ(p.List()->GetItemText(0, KivDlg::COL_DIRECTORY), "Edited");
    // The appended row gets its directory from the path, not from the edited label.
    EXPECT_EQ(p.List()->GetItemText(2, KivDlg::COL_DIRECTORY), KivCutDirectory("/m/a.mp3"));
}

TEST_F(PlaylistTest, SettingsFileAsPlaylistAddsNothing)
{
    // The file a close writes, from a player of its own.
    const wxString appData = KivTempDir();
    KivDlg* other = KivOpenPlayer(appData);
    KivDlgTestAccess(other).AddFile("/m/a.mp3");
    KivDlgTestAccess(other).AddFile("/m/b.mp3");
    KivClosePlayer(other);
    const wxString settings = appData + "/VEMO/settings.vemo";
    // Checked first, because the file does hold paths one a line. That nothing is added is then
    // due to its first line, "0", which is not the playlist header.
    ASSERT_EQ(KivReadBytes(settings), "0\n/m/a.mp3\n/m/b.mp3\n");

    KivDlgTestAccess p(dialog);
    p.LoadPlaylist(settings);
    EXPECT_EQ(p.List()->GetItemCount(), 0);
}

TEST_F(PlaylistTest, FailedSaveKeepsTheOldPlaylist)
{
    KivDlgTestAccess p(dialog);
    const wxString folder = KivTempDir();
    const wxString file = folder + "/list.vepl";
    const std::string old = Playlist({"/m/old.mp3"});
    KivWriteBytes(file, old);
    Rows rows;
    // Forty rows of 36 or 37 characters and an LF, with the header, make 1524 bytes, far over the
    // limit of 200 set below. The old playlist has 25.
    for ( int i = 0; i < 40; ++i )
        rows.push_back("/m/new " + std::to_string(i) + " with a long enough name.mp3");
    SetRows(p, rows);
    {
        KivLogCapture log;
        // A write that would take a file past 200 bytes now fails, so the save breaks off partway
        // through its data.
        KivResourceLimit limit(RLIMIT_FSIZE, 200);
        p.SavePlaylist(file);
        // The limit holds for the whole process, so it is lifted before the checks.
        limit.Restore();
        EXPECT_FALSE(log.Messages().empty()) << "the failure reaches the log";
    }
    EXPECT_EQ(KivReadBytes(file), old);
    EXPECT_EQ(KivFolderNames(folder).size(), 1u) << "no temporary file is left";
    EXPECT_EQ(Paths(p), rows);

    KivLogCapture log;
    // The other way to fail: there is no folder to write into, and the save must not create it.
    p.SavePlaylist(folder + "/missing/list.vepl");
    EXPECT_FALSE(log.Messages().empty());
    EXPECT_FALSE(wxDirExists(folder + "/missing"));
}

// A playlist reached through links is saved into the file they lead to:
// symbolic links stay links, and every hard link shows the new list.
TEST_F(PlaylistTest, SaveKeepsLinks)
{
    KivDlgTestAccess p(dialog);
    const Rows rows{"/m/a.mp3", "/m/caf\xe9.mp3"};
    SetRows(p, rows);
    const std::string old = Playlist({"/m/old.mp3"});
    struct Link
    {
        std::string name;
        // A symbolic link holds this text as it is, so it is relative to the link's own folder.
        // For a hard link the test puts its temporary folder in front.
        std::string to;
        bool hard;
    };
    struct Case
    {
        const char* label;
        std::vector<Link> links; // made after shared/list.vepl
        std::string saved;       // the name the save is given
    };
    const Case cases[] = {
        {"a symbolic link", {{"mine/list.vepl", "../shared/list.vepl", false}}, "mine/list.vepl"},
        {"a chain of symbolic links",
         {{"mine/first.vepl", "list.vepl", false}, {"mine/list.vepl", "../shared/list.vepl", false}},
         "mine/first.vepl"},
        {"two hard links", {{"mine/list.vepl", "shared/list.vepl", true}}, "mine/list.vepl"},
        {"a symbolic link to a file with two names",
         {{"mine/copy.vepl", "shared/list.vepl", true}, {"mine/list.vepl", "../shared/list.vepl", false}},
         "mine/list.vepl"},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const std::string folder = KivBytesOf(KivTempDir());
        ASSERT_EQ(mkdir((folder + "/mine").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder + "/shared").c_str(), 0755), 0);
        KivWriteBytes(KivTextOf(folder + "/shared/list.vepl"), old);
        // mine collects the names expected in that folder; files collects the names of the one
        // real file, all of which must show the new list.
        std::vector<std::string> mine, files{"shared/list.vepl"};
        for ( const Link& l : c.links )
        {
            const std::string name = folder + "/" + l.name;
            if ( l.hard )
            {
                ASSERT_EQ(link((folder + "/" + l.to).c_str(), name.c_str()), 0);
                files.push_back(l.name);
            }
            else
            {
                // The target need not exist yet, which lets the chain be made from its outer end:
                // first.vepl points to list.vepl before that link is there.
                ASSERT_EQ(symlink(l.to.c_str(), name.c_str()), 0);
            }
            // Cuts the five characters of "mine/", so every link of a case has to be in that
            // folder: "mine/list.vepl" becomes "list.vepl".
            mine.push_back(l.name.substr(5));
        }
        KivLogCapture log;
        p.SavePlaylist(KivTextOf(folder + "/" + c.saved));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        for ( const std::string& file : files )
            EXPECT_EQ(KivReadBytes(KivTextOf(folder + "/" + file)), Playlist(rows)) << file;
        for ( const Link& l : c.links )
        {
            struct stat st;
            // lstat looks at the link itself; stat would follow it and report a regular file for
            // every name.
            ASSERT_EQ(lstat((folder + "/" + l.name).c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), !l.hard) << l.name;
        }
        // A folder lists its names in no fixed order, so both sides are sorted before they are
        // compared.
        std::vector<std::string> found = KivFolderNames(KivTextOf(folder + "/mine"));
        std::sort(found.begin(), found.end());
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(found, mine) << "nothing else beside the links";
        EXPECT_EQ(KivFolderNames(KivTextOf(folder + "/shared")), std::vector<std::string>{"list.vepl"});
        p.List()->DeleteAllItems();
        p.LoadPlaylist(KivTextOf(folder + "/" + c.saved));
        EXPECT_EQ(Paths(p), rows) << "loaded back through the link";
    }
}

// The chosen file as the user protected it, and names the folder or the file
// system would not let a temporary file beside it have. Mode bits stop only
// an ordinary user.
TEST_F(PlaylistTest, SaveRespectsTheUsersProtectionAsOrdinaryUser)
{
    if ( !KivRunAsOrdinaryUser() )
        return;
    KivDlgTestAccess p(dialog);
    SetRows(p, {"/m/a.mp3", "/m/caf\xe9.mp3"});
    const std::string old = Playlist({"/m/old.mp3"});
    const std::string saved = Playlist({"/m/a.mp3", "/m/caf\xe9.mp3"});
    // 255 bytes is the longest name common Linux file systems take, so a temporary name made by
    // adding to this one would be too long.
    const std::string longName = std::string(250, 'n') + ".vepl"; // 255 bytes
    struct Case
    {
        const char* label;
        std::string name;
        int fileMode;   // -1: no file before
        int folderMode;
        bool saved;
    };
    // In the read-only folder no file can be created beside the playlist, so the writable one has
    // to be written in place. The read-only playlist is refused even though its folder would allow
    // replacing it.
    const Case cases[] = {
        {"over a read-only playlist: refused", "list.vepl", 0444, 0755, false},
        {"over a writable playlist in a read-only folder: written", "list.vepl", 0644, 0555, true},
        {"a new playlist in a read-only folder: refused", "list.vepl", -1, 0555, false},
        {"a 255-byte name: written", longName, -1, 0755, true},
        {"a 255-byte name over an old playlist: written", longName, 0640, 0755, true},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString folder = KivTempDir();
        const wxString file = folder + "/" + KivTextOf(c.name);
        const std::string fileBytes = KivBytesOf(file);
        if ( c.fileMode >= 0 )
        {
            KivWriteBytes(file, old);
            // Set after writing, as mode 0444 would stop the test's own write.
            ASSERT_EQ(chmod(fileBytes.c_str(), c.fileMode), 0);
        }
        // The folder comes last: with 0555 the old playlist could no longer be created in it.
        ASSERT_EQ(chmod(KivBytesOf(folder).c_str(), c.folderMode), 0);
        KivLogCapture log;
        p.SavePlaylist(file);
        // Given back before any check, since entries cannot be removed from a folder without write
        // permission.
        chmod(KivBytesOf(folder).c_str(), 0755);
        EXPECT_EQ(log.Messages().size(), c.saved ? 0u : 1u);
        for ( const wxString& said : log.Messages() )
            EXPECT_TRUE(said.Contains("'" + file + "'")) << "names the chosen file: " << said;
        // A refused save leaves the old bytes, or nothing to read where there was no file.
        const std::string before = c.fileMode >= 0 ? old : "";
        EXPECT_EQ(KivReadBytes(file), c.saved ? saved : before);
        struct stat st;
        if ( c.fileMode >= 0 && stat(fileBytes.c_str(), &st) == 0 )
        {
            // The mask drops the file type and keeps the permission bits. The case with 0640 would
            // show a save that put a new file with default permissions in the old one's place.
            EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.fileMode) << "the file keeps its mode";
        }
        // One name where the save succeeded or a file was there before; none for the new playlist
        // that was refused.
        EXPECT_EQ(KivFolderNames(folder).size(), c.saved || c.fileMode >= 0 ? 1u : 0u)
            << "nothing else is left in the folder";
    }
}
