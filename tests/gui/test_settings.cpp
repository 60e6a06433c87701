// The settings file through the real dialog: what a start reads, what a close
// writes, where the file lives, failed writes, and the real program's close.
#include "KivAsUser.h"
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivHangGuard.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"
#include "player/files/KivText.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Rows = std::vector<std::string>;

// The player is given a base folder and keeps its file one level below it, so tests that hand over
// a base must look here and not in the base itself.
wxString SettingsFolder(const wxString& base)
{
    return base + "/VEMO";
}

wxString SettingsFile(const wxString& base)
{
    return SettingsFolder(base) + "/settings.vemo";
}

// ASSERT_TRUE leaves just this helper when the folder can't be made; the calling test goes on.
// With wxPATH_MKDIR_FULL a folder that already exists is no error, so a test may call this again
// for the same base to replace the file.
void PutSettings(const wxString& base, const std::string& bytes)
{
    ASSERT_TRUE(wxFileName::Mkdir(SettingsFolder(base), 0777, wxPATH_MKDIR_FULL));
    KivWriteBytes(SettingsFile(base), bytes);
}

// Builds the form a close writes: the flag as "1" or "0" on the first line, then each row ended by
// a bare "\n". Expected(true, {"/m/a.mp3"}) gives "1\n/m/a.mp3\n", and an empty library gives
// "0\n" or "1\n", not an empty file.
std::string Expected(bool random, const Rows& rows)
{
    std::string bytes = random ? "1\n" : "0\n";
    for ( const std::string& row : rows )
        bytes += row + "\n";
    return bytes;
}

// The rows a start makes of these bytes: the lines after the first, without
// one "\r" before each "\n", blank ones passed over.
Rows RowsOf(const std::string& bytes)
{
    // Works in two passes: cut into lines first, then drop the first line and the blank ones.
    // "1\r\n/m/a.mp3\r\n\r\n/m/b.mp3" cuts into "1", "/m/a.mp3", "" and "/m/b.mp3", which leaves
    // the two paths. This is the tests' own reading of the format, so a change to the player's
    // parsing rules has to be made here too.
    Rows lines;
    size_t begin = 0;
    while ( begin < bytes.size() )
    {
        size_t nl = bytes.find('\n', begin);
        std::string line = bytes.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin);
        // A "\r" counts as part of the line ending just when a "\n" follows it. On a last line
        // without "\n" it stays in the path.
        if ( nl != std::string::npos && !line.empty() && line.back() == '\r' )
            line.pop_back();
        lines.push_back(line);
        // After a final "\n" begin equals the size and the loop ends, so no empty line is added
        // behind it. A last line without "\n" ends the loop the same way.
        begin = nl == std::string::npos ? bytes.size() : nl + 1;
    }
    Rows rows;
    for ( size_t i = 1; i < lines.size(); ++i )
        if ( !lines[i].empty() )
            rows.push_back(lines[i]);
    return rows;
}

// Every row as a start or a load makes it: cells by the cutting rule, no queue.
void ExpectRows(const KivDlgTestAccess& p, const Rows& rows)
{
    // The paths are compared as bytes, so a name that is not valid UTF-8 has to match exactly and
    // not just look alike once converted to text.
    std::vector<std::string> paths;
    for ( const wxString& path : p.Column(KivDlg::COL_PATH) )
        paths.push_back(KivBytesOf(path));
    EXPECT_EQ(paths, rows);
    const std::vector<wxString> dirs = p.Column(KivDlg::COL_DIRECTORY);
    const std::vector<wxString> names = p.Column(KivDlg::COL_NAME);
    const std::vector<wxString> queue = p.Column(KivDlg::COL_QUEUE);
    // EXPECT_EQ above does not stop the test when the number of rows differs, so the loop is
    // bounded by the shorter of both lists. The name and queue columns are taken to be as long as
    // the directory column.
    for ( size_t i = 0; i < rows.size() && i < dirs.size(); ++i )
    {
        const wxString path = KivTextOf(rows[i]);
        EXPECT_EQ(dirs[i], KivCutDirectory(path)) << i;
        EXPECT_EQ(names[i], KivCutName(path)) << i;
        EXPECT_TRUE(queue[i].empty()) << i;
    }
}

// The dialog member comes from the base fixture. The tests assign it and hand it to
// KivClosePlayer, and they read the settings file after that call, because the file is written by
// the close.
class SettingsTest : public KivFakeMediaTest
{
protected:
    // Shows every cell once, so drawing odd text is tried too.
    void Paint()
    {
        // Refresh just marks the list as needing a repaint; Update then paints it at once, so a
        // crash on odd text happens inside the case that caused it.
        KivDlgTestAccess(dialog).List()->Refresh();
        KivDlgTestAccess(dialog).List()->Update();
        KivYield();
    }
};

// The same size gives the same bytes on every run, so a failure can be repeated. The start value
// is fixed and the 32-bit arithmetic wraps by definition, being unsigned.
std::string Garbage(size_t size)
{
    std::string bytes;
    uint32_t x = 12345;
    for ( size_t i = 0; i < size; ++i )
    {
        // From 12345 the first step gives 3554416254; shifted right by 16 that is 54236, whose low
        // eight bits are 220, so the first byte is 0xDC. The low bits of such a generator repeat
        // after a short cycle, which is why higher ones are taken.
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    return bytes;
}
}

// Each case runs the whole circle: put a file, start, compare flag and rows, close, and compare
// the file again. A start must also leave selection, queue and history empty and load no media.
TEST_F(SettingsTest, StartReadsRowsAndRandom)
{
    // 3 + 102400 + 4 = 102407 bytes in one line. The row after it in the case below shows that
    // reading goes on at the right place behind so long a line.
    const std::string longPath = "/m/" + std::string(100 * 1024, 'p') + ".mp3";
    struct Case
    {
        const char* label;
        std::string bytes;
        bool random;
    };
    // The flag cases expect the first line to be read as a leading number where anything but zero
    // means on: " 1", "1x" and "2" turn Random on, while "-0", "x" and an empty line leave it off.
    // The other cases vary the rows and line endings.
    const Case cases[] = {
        {"Random 0", "0\n/m/a.mp3\n", false},
        {"Random 1", "1\n/m/a.mp3\n", true},
        {"Random 2", "2\n/m/a.mp3\n", true},
        {"Random space 1", " 1\n/m/a.mp3\n", true},
        {"Random 1x", "1x\n/m/a.mp3\n", true},
        {"Random -0", "-0\n/m/a.mp3\n", false},
        {"Random empty line", "\n/m/a.mp3\n", false},
        {"Random x", "x\n/m/a.mp3\n", false},
        {"only 1 without LF", "1", true},
        {"blank lines between paths", "0\n/m/a.mp3\n\n\n/m/b.mp3\n", false},
        {"the same path twice", "1\n/m/a.mp3\n/m/a.mp3\n", true},
        {"last line without LF", "0\n/m/a.mp3\n/m/b.mp3", false},
        {"CRLF lines", "1\r\n/m/a.mp3\r\n\r\n/m/b.mp3\r\n", true},
        {"a line of 100 kB", "1\n" + longPath + "\n/m/after.mp3\n", true},
        {"non-UTF-8 paths", "0\n/m/caf\xe9/\xff song.mp3\n/m/\xc3\xa9t\xe9.mp3\n", false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so that the file written by one close can't be what the next
        // start reads.
        const wxString base = KivTempDir();
        PutSettings(base, c.bytes);
        dialog = KivOpenPlayer(base);
        KivDlgTestAccess p(dialog);
        EXPECT_EQ(p.Random()->IsChecked(), c.random);
        // The expected rows are worked out from the same bytes by RowsOf, so a new case needs just
        // its bytes and its flag.
        const Rows rows = RowsOf(c.bytes);
        ExpectRows(p, rows);
        EXPECT_TRUE(p.Selected().empty());
        EXPECT_TRUE(p.Queue().empty());
        EXPECT_TRUE(p.History().empty());
        EXPECT_TRUE(KivFakeMediaState().loads.empty()) << "nothing is played";
        Paint();
        KivClosePlayer(dialog);
        // The rows go back byte for byte, in the form the player writes.
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), Expected(c.random, rows));
        EXPECT_EQ(KivFolderNames(SettingsFolder(base)), std::vector<std::string>{"settings.vemo"});
    }
}

// Content that is no sensible library, or that can't be opened, must still give a working dialog.
// The rows are expected by the same rule as for a good file, so even garbage is cut into lines and
// written back.
TEST_F(SettingsTest, OddFilesStartFine)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        bool unreadable; // exists when tested, but opening it fails
    };
    const Case cases[] = {
        {"binary garbage", Garbage(64 * 1024), false},
        {"only blank lines", "\n\n\r\n\n", false},
        {"empty file", "", false},
        {"vanishes between the existence test and the read", "1\n/m/a.mp3\n", true},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        PutSettings(base, c.bytes);
        // The environment is set and the dialog made by hand here, because the descriptor limit
        // has to cover the constructor and nothing after it.
        wxSetEnv("APPDATA", base);
        {
            // No descriptor is free while the dialog is made, so the open
            // after the existence test fails as it would for a vanished file.
            std::unique_ptr<KivResourceLimit> noFiles;
            // The limit is one above the highest descriptor number allowed. If 0 to 6 are in use,
            // the lowest free one is 7, and a limit of 7 leaves nothing for the next open.
            // Descriptors already open go on working.
            if ( c.unreadable )
                noFiles.reset(new KivResourceLimit(RLIMIT_NOFILE, KivLowestFreeDescriptor()));
            dialog = new KivDlg(NULL, 1, "Kiv", wxDefaultPosition, wxDefaultSize, KivDlg_STYLE);
        }
        dialog->Show(true);
        ASSERT_TRUE(KivWaitFor([this] { return dialog->IsShownOnScreen(); }));
        KivDlgTestAccess p(dialog);
        // The unreadable case does hold a path, yet none may show up: its content was not read, so
        // the list has to start empty.
        const Rows rows = c.unreadable ? Rows() : RowsOf(c.bytes);
        EXPECT_EQ(p.List()->GetItemCount(), static_cast<int>(rows.size()));
        ExpectRows(p, rows);
        if ( c.unreadable )
        {
            EXPECT_FALSE(p.Random()->IsChecked());
        }
        // What garbage means as a flag is not predicted. The test takes whatever the dialog shows
        // and asks that the close writes the same.
        const bool random = p.Random()->IsChecked();
        Paint();
        KivClosePlayer(dialog);
        // For the file that could not be opened this is "0\n": Random off and no rows, as the
        // dialog showed them.
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), Expected(random, rows));
        // The file that could not be read is kept aside, not written over.
        std::vector<std::string> names{"settings.vemo"};
        if ( c.unreadable )
        {
            names.push_back("settings.vemo.old");
            EXPECT_EQ(KivReadBytes(SettingsFile(base) + ".old"), c.bytes);
        }
        EXPECT_EQ(KivFolderNames(SettingsFolder(base)), names);
    }
}

// The second start and close prove that the written form is stable: reading it and writing it
// again gives the same bytes. The empty library is included because its file is the flag line
// alone.
TEST_F(SettingsTest, CloseWritesExactBytesAndTheyReadBack)
{
    struct Case
    {
        const char* label;
        bool random;
        Rows rows;
    };
    const Case cases[] = {
        {"empty library", false, {}},
        {"Random and three paths", true, {"/m/a.mp3", "/m/b b.mp3", "/m/caf\xe9/\xff.mp3"}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        dialog = KivOpenPlayer(base);
        {
            KivDlgTestAccess p(dialog);
            p.Random()->SetValue(c.random);
            for ( const std::string& row : c.rows )
                EXPECT_TRUE(p.AddFile(KivTextOf(row)));
            // A label the user edited is not kept.
            if ( !c.rows.empty() )
                p.List()->SetCell(0, KivDlg::COL_DIRECTORY, "Edited");
        }
        KivClosePlayer(dialog);
        const std::string written = Expected(c.random, c.rows);
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), written);

        dialog = KivOpenPlayer(base);
        KivDlgTestAccess p(dialog);
        EXPECT_EQ(p.Random()->IsChecked(), c.random);
        ExpectRows(p, c.rows);
        KivClosePlayer(dialog);
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), written);
    }
}

// A close may make the VEMO folder but none above it. The three cases share one base and run in
// order; the first makes base/VEMO, and the check after the loop shows that the others left no
// "gone" folder beside it.
TEST_F(SettingsTest, FolderCreationAtClose)
{
    const wxString base = KivTempDir();
    struct Case
    {
        const char* label;
        wxString appData;
        bool written;
    };
    const Case cases[] = {
        {"VEMO folder missing: made, one level", base, true},
        {"APPDATA folder missing: nothing made", base + "/gone", false},
        {"APPDATA parent missing: nothing made", base + "/gone/deeper", false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        dialog = KivOpenPlayer(c.appData);
        KivDlgTestAccess(dialog).AddFile("/m/a.mp3");
        KivLogCapture log;
        KivClosePlayer(dialog);
        EXPECT_EQ(wxFileName::DirExists(c.appData), c.written);
        // Where nothing was written, the empty string stands for a file that is not there. A
        // written file is never empty, as it has at least the flag line.
        EXPECT_EQ(KivReadBytes(SettingsFile(c.appData)), c.written ? "0\n/m/a.mp3\n" : "");
        // Only a failure is logged, by the library.
        EXPECT_EQ(log.Messages().empty(), c.written) << log.Messages().size();
    }
    EXPECT_EQ(KivFolderNames(base), std::vector<std::string>{"VEMO"});
}

// With APPDATA unset, the file lives below XDG_CONFIG_HOME, or below .config in the home folder
// when that is unset too. Unlike a missing APPDATA folder, missing parents are made here at the
// close.
TEST_F(SettingsTest, WithoutAppDataTheConfigFolderServes)
{
    struct Case
    {
        const char* label;
        const char* xdg;      // below the temporary folder; nullptr: unset
        const char* folder;   // where the file lives, below the temporary folder
        bool present;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set, file present", "xdg", "xdg/VEMO", true},
        {"XDG_CONFIG_HOME set, its parents missing", "x/y/xdg", "x/y/xdg/VEMO", false},
        {"XDG_CONFIG_HOME unset, file present", nullptr, "home/.config/VEMO", true},
        {"XDG_CONFIG_HOME unset, no .config yet", nullptr, "home/.config/VEMO", false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        ASSERT_TRUE(wxFileName::Mkdir(base + "/home", 0777, 0));
        const wxString home = base + "/home";
        const wxString xdg = c.xdg ? base + "/" + c.xdg : wxString();
        const wxString folder = base + "/" + c.folder;
        // The three overrides live until the end of the loop body, so the start and the close both
        // see the same environment.
        KivEnvOverride noAppData("APPDATA", nullptr);
        KivEnvOverride homeVar("HOME", &home);
        KivEnvOverride xdgVar("XDG_CONFIG_HOME", c.xdg ? &xdg : nullptr);
        if ( c.present )
        {
            ASSERT_TRUE(wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL));
            KivWriteBytes(folder + "/settings.vemo", "1\n/m/a.mp3\n");
        }
        dialog = KivShowPlayer();
        {
            KivDlgTestAccess p(dialog);
            // present doubles as the expected flag: the file put there begins with "1", and a
            // start without a file has Random off.
            EXPECT_EQ(p.Random()->IsChecked(), c.present);
            ExpectRows(p, c.present ? Rows{"/m/a.mp3"} : Rows());
            p.AddFile("/m/b.mp3");
        }
        KivClosePlayer(dialog);
        EXPECT_EQ(KivReadBytes(folder + "/settings.vemo"),
                  Expected(c.present, c.present ? Rows{"/m/a.mp3", "/m/b.mp3"} : Rows{"/m/b.mp3"}));
        // With XDG_CONFIG_HOME set, nothing may turn up in the home folder's own .config, neither
        // at the start nor at the close.
        if ( c.xdg )
        {
            EXPECT_FALSE(wxFileName::DirExists(home + "/.config"));
        }
    }
}

// The folder name ends in the single byte 0xE9, which is not valid UTF-8. Start and close must
// both find the folder, so the value of APPDATA has to reach the file calls unchanged.
TEST_F(SettingsTest, AppDataFolderNameIsBytes)
{
    const std::string folder = KivBytesOf(KivTempDir()) + "/caf\xe9";
    // The folders and the file are made with plain POSIX calls on the byte string, so the set-up
    // does not depend on any conversion of the name.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/VEMO").c_str(), 0755), 0);
    const std::string file = folder + "/VEMO/settings.vemo";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_TRUE(f != nullptr);
    fputs("1\n/m/a.mp3\n", f);
    fclose(f);
    // Set as bytes: wxSetEnv would convert through the locale.
    KivEnvOverride appData("APPDATA", nullptr);
    setenv("APPDATA", folder.c_str(), 1);
    dialog = KivShowPlayer();
    KivDlgTestAccess p(dialog);
    EXPECT_TRUE(p.Random()->IsChecked());
    ExpectRows(p, {"/m/a.mp3"});
    p.AddFile("/m/b.mp3");
    KivClosePlayer(dialog);
    EXPECT_EQ(KivReadBytes(KivTextOf(file)), "1\n/m/a.mp3\n/m/b.mp3\n");
}

// A close that can't finish writing must leave the old bytes in place, no temporary file behind, a
// message in the log, and must still destroy the dialog.
TEST_F(SettingsTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = "1\n/m/old.mp3\n/m/caf\xe9.mp3\n";
    struct Case
    {
        const char* label;
        int resource;
        bool hardLinked; // written in place, so every name sees the new library
    };
    // As root a read-only folder stops nothing; these stop root too.
    const Case cases[] = {
        {"the file grows past the size limit", RLIMIT_FSIZE, false},
        {"no file descriptor left", RLIMIT_NOFILE, false},
        {"a hard-linked file grows past the size limit", RLIMIT_FSIZE, true},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        PutSettings(base, old);
        const wxString other = base + "/other name.vemo";
        if ( c.hardLinked )
        {
            ASSERT_EQ(link(KivBytesOf(SettingsFile(base)).c_str(), KivBytesOf(other).c_str()), 0);
        }
        dialog = KivOpenPlayer(base);
        KivDlgTestAccess p(dialog);
        // The old library has 25 bytes and fits below the limit of 200. These 50 rows add 1890
        // bytes, so the new one can't be written in full and the write fails part of the way
        // through.
        for ( int i = 0; i < 50; ++i )
            p.AddFile(wxString::Format("/m/new %d with a long enough name.mp3", i));
        // The weak reference turns null when the window is destroyed. It is needed because the
        // close is asked for directly below, inside the limit.
        wxWeakRef<wxWindow> alive(dialog);
        KivLogCapture log;
        {
            // The size limit is in bytes; the other resource gets the lowest free descriptor
            // number, so that no further file can be opened. The block ends the limit right after
            // the close, before the test opens files itself.
            KivResourceLimit limit(c.resource, c.resource == RLIMIT_FSIZE ? 200 : KivLowestFreeDescriptor());
            dialog->Close(true);
        }
        EXPECT_TRUE(KivWaitFor([&alive] { return !alive; })) << "the dialog is destroyed all the same";
        // The window is gone, so the fixture's pointer must not be left pointing at it.
        dialog = nullptr;
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), old);
        if ( c.hardLinked )
        {
            // Both names lead to the same file, so a partly written library would show under this
            // name as well.
            EXPECT_EQ(KivReadBytes(other), old);
        }
        EXPECT_EQ(KivFolderNames(SettingsFolder(base)), std::vector<std::string>{"settings.vemo"})
            << "no temporary file is left";
        EXPECT_FALSE(log.Messages().empty()) << "the failure reaches the log";
    }
}

// A settings file that the user keeps elsewhere, through a link of either
// kind, stays that: the close writes the library into the file itself.
TEST_F(SettingsTest, CloseWritesThroughLinks)
{
    struct Case
    {
        const char* label;
        bool symbolic; // otherwise a second hard link
    };
    const Case cases[] = {
        {"a symbolic link into a dotfiles folder", true},
        {"a second hard link", false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        const std::string kept = KivBytesOf(base) + "/dotfiles/settings.vemo";
        ASSERT_TRUE(wxFileName::Mkdir(base + "/dotfiles", 0777, 0));
        ASSERT_TRUE(wxFileName::Mkdir(SettingsFolder(base), 0777, 0));
        KivWriteBytes(KivTextOf(kept), "1\n/m/a.mp3\n");
        const std::string file = KivBytesOf(SettingsFile(base));
        // The symbolic link is relative and is resolved from the VEMO folder that holds it, so
        // ".." leads to the base. link needs an existing file, so the kept file has to be written
        // first.
        ASSERT_EQ(c.symbolic ? symlink("../dotfiles/settings.vemo", file.c_str()) : link(kept.c_str(), file.c_str()), 0);
        dialog = KivOpenPlayer(base);
        {
            KivDlgTestAccess p(dialog);
            EXPECT_TRUE(p.Random()->IsChecked());
            ExpectRows(p, {"/m/a.mp3"});
            p.AddFile("/m/b.mp3");
        }
        KivLogCapture log;
        KivClosePlayer(dialog);
        // The streamed part is evaluated just when the check fails, so Messages()[0] is not
        // touched while the list is empty.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
        const std::string written = Expected(true, {"/m/a.mp3", "/m/b.mp3"});
        // This is the check that matters for the hard link: had the close put a new file in place
        // of the name, the kept one would still hold the old library.
        EXPECT_EQ(KivReadBytes(KivTextOf(kept)), written);
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), written);
        struct stat st;
        // lstat looks at the entry itself, where stat would follow the link and report a regular
        // file in both cases.
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.symbolic) << "still the kind of link the user made";
        EXPECT_EQ(KivFolderNames(SettingsFolder(base)), std::vector<std::string>{"settings.vemo"});
        EXPECT_EQ(KivFolderNames(base + "/dotfiles"), std::vector<std::string>{"settings.vemo"});
    }
}

// Each start that cannot read the settings file keeps it under a name of
// its own, so the library an earlier one kept is not written over. Mode
// bits make a file unreadable only for an ordinary user.
TEST_F(SettingsTest, UnreadableFileEachTimeKeptApartAsOrdinaryUser)
{
    if ( !KivRunAsOrdinaryUser() )
        return;
    const wxString base = KivTempDir();
    const std::vector<std::string> libraries = {"1\n/m/first.mp3\n", "0\n/m/second.mp3\n", "1\n/m/third.mp3\n"};
    std::vector<std::string> names{"settings.vemo"};
    for ( size_t i = 0; i < libraries.size(); ++i )
    {
        SCOPED_TRACE(i);
        // Replaces what the previous close left, which is a new, readable file, because the
        // unreadable one had been moved to its other name.
        PutSettings(base, libraries[i]);
        ASSERT_EQ(chmod(KivBytesOf(SettingsFile(base)).c_str(), 0000), 0);
        {
            // The start has a log of its own, so that its one message is not counted with the one
            // of the close.
            KivLogCapture startLog;
            dialog = KivOpenPlayer(base);
            EXPECT_EQ(startLog.Messages().size(), 1u) << "the start says it could not read the file";
        }
        EXPECT_EQ(KivDlgTestAccess(dialog).List()->GetItemCount(), 0);
        KivLogCapture log;
        KivClosePlayer(dialog);
        // The first file kept has no number and the count goes on from 2: i = 0 gives
        // "settings.vemo.old", i = 1 "settings.vemo.old.2" and i = 2 "settings.vemo.old.3".
        const std::string aside = i == 0 ? "settings.vemo.old" : "settings.vemo.old." + std::to_string(i + 1);
        names.push_back(aside);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_TRUE(log.Messages()[0].Contains("'" + SettingsFolder(base) + "/" + aside + "'")) << log.Messages()[0];
        std::vector<std::string> found = KivFolderNames(SettingsFolder(base));
        // The order of a folder listing is not relied on. names is already sorted, as each new
        // name sorts after the ones before it.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
        // Looks at all files kept so far, not just the newest, so a later close that wrote over an
        // earlier one is noticed.
        for ( size_t j = 0; j <= i; ++j )
        {
            const std::string kept = j == 0 ? "settings.vemo.old" : "settings.vemo.old." + std::to_string(j + 1);
            const wxString keptPath = SettingsFolder(base) + "/" + kept;
            chmod(KivBytesOf(keptPath).c_str(), 0600);
            EXPECT_EQ(KivReadBytes(keptPath), libraries[j]) << kept;
            // Made unreadable again, so that the next start and close meet the kept files in the
            // state in which they were left.
            chmod(KivBytesOf(keptPath).c_str(), 0000);
        }
        // No row was added and an unreadable file gives no flag, so the close writes an empty
        // library with Random off, even where the file kept aside says "1".
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), "0\n");
    }
}

// What the user's protection of the settings file, and a file that could not
// be read, do to a start and a close. Mode bits stop only an ordinary user.
TEST_F(SettingsTest, ProtectedOrUnreadableFileAsOrdinaryUser)
{
    if ( !KivRunAsOrdinaryUser() )
        return;
    const std::string old = "1\n/m/old.mp3\n";
    const std::string fresh = Expected(false, {"/m/new.mp3"});
    const std::string none = "<none>";
    struct Case
    {
        const char* label;
        int fileMode;
        int folderMode;        // of the settings folder, from start to close
        bool removedMeanwhile; // the file goes while the player runs
        Rows startRows;
        bool startMessage;     // the start says that the file could not be read
        std::string after;     // the settings file after the close; none: no file
        std::string aside;     // settings.vemo.old after the close
        std::string closeSays; // a piece of the one message at close; empty: none
    };
    const wxString base = KivTempDir();
    const wxString file = SettingsFile(base);
    const wxString aside = file + ".old";
    // The outcome turns on two permissions. Write permission on the file decides whether a
    // readable library is replaced; write permission on the folder decides whether an unreadable
    // one can be renamed and a new file made. In the third case neither is possible, so the old
    // file stays and the message says so.
    const Case cases[] = {
        {"read-only file: read, and left as it is", 0444, 0755, false, {"/m/old.mp3"}, false, old, none,
         "can't create file '" + KivBytesOf(file) + "' (error 13: "},
        {"unreadable file: kept aside, the new library written", 0000, 0755, false, {}, true, fresh, old,
         "kept as '" + KivBytesOf(aside) + "'"},
        {"unreadable file in a read-only folder: nothing written", 0000, 0555, false, {}, true, old, none,
         "nor kept as '" + KivBytesOf(aside) + "'"},
        {"unreadable file removed meanwhile: the new library written", 0000, 0755, true, {}, true, fresh,
         none, ""},
    };
    const std::string fileBytes = KivBytesOf(file);
    const std::string folderBytes = KivBytesOf(SettingsFolder(base));
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        // All cases share one base because the expected messages contain its path, so what the
        // last case left has to go first. That works because each case gives the folder its write
        // permission back at its end.
        wxFileName::Rmdir(SettingsFolder(base), wxPATH_RMDIR_RECURSIVE);
        PutSettings(base, old);
        // The modes are set after the bytes are in place, since with them the file or the folder
        // would refuse the writing.
        ASSERT_EQ(chmod(fileBytes.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folderBytes.c_str(), c.folderMode), 0);
        {
            KivLogCapture log;
            dialog = KivOpenPlayer(base);
            EXPECT_EQ(log.Messages().size(), c.startMessage ? 1u : 0u);
            if ( c.startMessage && !log.Messages().empty() )
            {
                const wxString& said = log.Messages()[0];
                EXPECT_TRUE(said.Contains("'" + file + "'")) << said;
                EXPECT_TRUE(said.Contains(strerror(EACCES))) << said;
            }
        }
        KivDlgTestAccess p(dialog);
        ExpectRows(p, c.startRows);
        p.AddFile("/m/new.mp3");
        // Expected(false, ...) needs the flag off. The readable case started with "1", so without
        // this its flag would differ from the other cases.
        p.Random()->SetValue(false);
        if ( c.removedMeanwhile )
        {
            // Removing a file takes write permission on its folder, not on the file, so mode 0000
            // does not stop it.
            ASSERT_EQ(unlink(fileBytes.c_str()), 0);
        }
        KivLogCapture log;
        KivClosePlayer(dialog);
        EXPECT_EQ(log.Messages().size(), c.closeSays.empty() ? 0u : 1u);
        if ( !c.closeSays.empty() && !log.Messages().empty() )
        {
            EXPECT_TRUE(KivBytesOf(log.Messages()[0]).find(c.closeSays) != std::string::npos)
                << log.Messages()[0];
        }
        // Readable again, to compare.
        chmod(folderBytes.c_str(), 0755);
        // In the cases without a kept file there is nothing to change and the call fails, so its
        // result is not checked.
        chmod(KivBytesOf(aside).c_str(), 0600);
        chmod(fileBytes.c_str(), 0600);
        // The word in none stands for a missing file, which keeps it apart from a file that exists
        // but is empty.
        EXPECT_EQ(wxFileExists(file) ? KivReadBytes(file) : none, c.after);
        EXPECT_EQ(wxFileExists(aside) ? KivReadBytes(aside) : none, c.aside);
        std::vector<std::string> names{"settings.vemo"};
        if ( c.aside != none )
            names.push_back("settings.vemo.old");
        // The settings file is the first name in the list, so this takes out that one and leaves
        // the kept file, if there is one.
        if ( c.after == none )
            names.erase(names.begin());
        std::vector<std::string> found = KivFolderNames(SettingsFolder(base));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names) << "no temporary file is left";
    }
}

// A FIFO, a device or a folder where the settings file should be: the start
// neither waits on it nor reads it for good, says so once and leaves the list
// empty; the close keeps the thing aside, as it does an unreadable file, and
// saves the library in a new file.
TEST_F(SettingsTest, NoRegularFileIsRefusedAndKeptAside)
{
    enum Kind { Fifo, LinkToFifo, LinkToDevice, Folder };
    struct Case
    {
        const char* label;
        Kind kind;
        const char* device;
    };
    const Case cases[] = {
        {"a FIFO", Fifo, nullptr},
        {"a link to a FIFO", LinkToFifo, nullptr},
        {"a link to /dev/zero", LinkToDevice, "/dev/zero"},
        {"a link to /dev/urandom", LinkToDevice, "/dev/urandom"},
        {"a folder", Folder, nullptr},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        const wxString base = KivTempDir();
        const wxString file = SettingsFile(base);
        const wxString aside = file + ".old";
        const std::string fileBytes = KivBytesOf(file);
        // The rescue below needs a path in every case. For a FIFO it is the settings file itself,
        // for the link what it points to; for the devices and the folder nothing is made at this
        // path.
        const wxString fifo = c.kind == Fifo ? file : base + "/fifo";
        ASSERT_TRUE(wxFileName::Mkdir(SettingsFolder(base), 0777, 0));
        std::string target; // what a link points to
        switch ( c.kind )
        {
            case Fifo:
                ASSERT_EQ(mkfifo(fileBytes.c_str(), 0644), 0);
                break;
            case LinkToFifo:
                target = KivBytesOf(fifo);
                ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
                ASSERT_EQ(symlink(target.c_str(), fileBytes.c_str()), 0);
                break;
            case LinkToDevice:
                target = c.device;
                ASSERT_EQ(symlink(target.c_str(), fileBytes.c_str()), 0);
                break;
            case Folder:
                ASSERT_TRUE(wxFileName::Mkdir(file, 0777, 0));
                // A file inside the folder, so that the check at the end can tell the folder moved
                // with its content from an empty one made anew.
                KivWriteBytes(file + "/keep", "x");
                break;
        }
        {
            // A start that waited on the FIFO would go on once the rescue
            // writes to it; one that read a device for good is ended.
            KivFifoRescue rescue({fifo}, 3000);
            KivLogCapture log;
            {
                // The guard's block holds the start alone, so a hang is reported for the start and
                // the checks after it don't run under the guard.
                KivHangGuard guard(std::string("Starting with ") + c.label + " as the settings file");
                dialog = KivOpenPlayer(base);
            }
            EXPECT_FALSE(rescue.Rescued()) << "the start waited on the FIFO";
            ASSERT_EQ(log.Messages().size(), 1u) << wxJoin(log.Messages(), '\n');
            EXPECT_TRUE(log.Messages()[0].Contains("'" + file + "' is not a regular file")) << log.Messages()[0];
        }
        KivDlgTestAccess p(dialog);
        ExpectRows(p, {});
        EXPECT_FALSE(p.Random()->IsChecked());
        EXPECT_TRUE(p.AddFile("/m/new.mp3"));
        {
            KivLogCapture log;
            KivClosePlayer(dialog);
            ASSERT_EQ(log.Messages().size(), 1u) << wxJoin(log.Messages(), '\n');
            EXPECT_TRUE(log.Messages()[0].Contains("kept as '" + aside + "'")) << log.Messages()[0];
        }
        EXPECT_EQ(KivReadBytes(file), Expected(false, {"/m/new.mp3"}));
        // What stood there is kept whole, a link as a link.
        const std::string asideBytes = KivBytesOf(aside);
        struct stat st;
        // With stat, a link would be reported as the FIFO or device it leads to, and the test
        // could not tell whether the link itself was kept.
        ASSERT_EQ(lstat(asideBytes.c_str(), &st), 0);
        switch ( c.kind )
        {
            case Fifo:
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
                break;
            case LinkToFifo:
            case LinkToDevice:
            {
                ASSERT_TRUE(S_ISLNK(st.st_mode));
                char to[4096];
                const ssize_t n = readlink(asideBytes.c_str(), to, sizeof to);
                // readlink puts no zero byte at the end, so the length it returns sets the end of
                // the string. On failure it returns -1; the string is then empty and differs from
                // the target.
                EXPECT_EQ(std::string(to, n > 0 ? n : 0), target);
                break;
            }
            case Folder:
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(KivFolderNames(aside), std::vector<std::string>{"keep"});
                EXPECT_EQ(KivReadBytes(aside + "/keep"), "x");
                break;
        }
        std::vector<std::string> found = KivFolderNames(SettingsFolder(base));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"settings.vemo", "settings.vemo.old"}));
    }
}

// A link to nothing is a missing file, not one that could not be read: the
// start says nothing and the close writes the library where it points from.
TEST_F(SettingsTest, DanglingLinkStartsAsAMissingFile)
{
    const wxString base = KivTempDir();
    const wxString file = SettingsFile(base);
    ASSERT_TRUE(wxFileName::Mkdir(SettingsFolder(base), 0777, 0));
    // The target is not made, so a test that follows the link finds no file although the link
    // itself stands in the folder.
    ASSERT_EQ(symlink(KivBytesOf(base + "/gone").c_str(), KivBytesOf(file).c_str()), 0);
    {
        KivLogCapture log;
        dialog = KivOpenPlayer(base);
        EXPECT_TRUE(log.Messages().empty()) << wxJoin(log.Messages(), '\n');
    }
    KivDlgTestAccess p(dialog);
    ExpectRows(p, {});
    EXPECT_TRUE(p.AddFile("/m/new.mp3"));
    KivLogCapture log;
    KivClosePlayer(dialog);
    EXPECT_TRUE(log.Messages().empty()) << wxJoin(log.Messages(), '\n');
    EXPECT_EQ(KivReadBytes(file), Expected(false, {"/m/new.mp3"}));
    // No "settings.vemo.old" may be there: a missing file, unlike an unreadable one, leaves
    // nothing to keep aside.
    EXPECT_EQ(KivFolderNames(SettingsFolder(base)), std::vector<std::string>{"settings.vemo"});
}

namespace
{
// The top-level windows that belong to a process, and whether each shows.
struct TopWindow
{
    unsigned long id;
    std::string title;
    bool shown;
};

// Opens a connection of its own for each call and closes it again. Without a display the result is
// empty, just as when the process has no window. Only direct children of the root window are
// looked at, so a window that a window manager has put into a frame would not be found.
std::vector<TopWindow> WindowsOf(long pid)
{
    std::vector<TopWindow> found;
    Display* display = XOpenDisplay(nullptr);
    if ( !display )
        return found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if ( XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) )
    {
        for ( unsigned int i = 0; i < count; ++i )
        {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            // -1 stays when a window has no process property, and it matches no started process.
            long owner = -1;
            if ( XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                    &format, &items, &after, &data) == Success && data )
            {
                // Xlib hands out 32-bit items as C longs, which take 8 bytes each on 64-bit Linux,
                // so the value has to be read as unsigned long and not as a 32-bit type.
                if ( items == 1 && format == 32 )
                    owner = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
                XFree(data);
            }
            if ( owner != pid )
                continue;
            TopWindow w{children[i], std::string(), false};
            char* name = nullptr;
            if ( XFetchName(display, children[i], &name) && name )
            {
                w.title = name;
                XFree(name);
            }
            XWindowAttributes a;
            // IsViewable means that the window and all windows above it are mapped. Windows with
            // override_redirect, as menus and tooltips commonly have, do not count as shown.
            w.shown = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable
                      && !a.override_redirect;
            found.push_back(w);
        }
        if ( children )
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

// Starts the program with its settings under base; its shown window titled
// "VEMO" once there, 0 (the process collected) when none comes.
unsigned long StartInWindow(const wxArrayString& argv, const wxString& base, long& pid)
{
    {
        // The variable is needed just while the program is started, because a child process takes
        // its own copy of the environment. After the block the test has its former value again.
        KivEnvOverride appData("APPDATA", &base);
        pid = KivSpawn(argv);
    }
    // The caller tells the two failures apart by pid: not positive means that nothing was started,
    // positive with a result of 0 that no window came.
    if ( pid <= 0 )
        return 0;
    unsigned long main = 0;
    // The window list is read anew at each try, since the window is made and shown some time after
    // the process starts.
    KivWaitFor([&] {
        for ( const TopWindow& w : WindowsOf(pid) )
            if ( w.title == "VEMO" && w.shown )
                main = w.id;
        return main != 0;
    }, 20000);
    if ( !main )
        KivWaitExit(pid, 0);
    return main;
}
}

// Checks with the built program what the tests above check inside the test process: a normal close
// request saves the library and the process ends with status 0. Command line arguments, even
// "--help", must change nothing about that.
TEST(SettingsProgram, ClosingTheWindowWritesAndEnds)
{
    wxString program;
    if ( !wxGetEnv("VEMO_PROGRAM", &program) || program.empty() )
        GTEST_SKIP() << "VEMO_PROGRAM is not set";
    const std::vector<std::vector<const char*>> argLists = {{}, {"--help"}, {"-v"}, {"x y"}};
    for ( const auto& args : argLists )
    {
        std::string label = "args:";
        for ( const char* a : args )
            label += std::string(" [") + a + "]";
        SCOPED_TRACE(label);
        const wxString base = KivTempDir();
        // The blank line and the missing final "\n" make this differ from what a close writes, so
        // a program that ended without saving would fail the last check.
        PutSettings(base, "1\n/m/a b.mp3\n\n/m/caf\xe9.mp3");
        wxArrayString argv;
        argv.Add(program);
        for ( const char* a : args )
            argv.Add(a);
        long pid = -1;
        const unsigned long main = StartInWindow(argv, base, pid);
        ASSERT_GT(pid, 0);
        if ( !main )
            FAIL() << "the program showed no window titled VEMO";
        // Other windows of the process may exist as long as they are not shown, so a help or error
        // window caused by an argument is noticed.
        for ( const TopWindow& w : WindowsOf(pid) )
            EXPECT_TRUE(w.id == main || !w.shown) << "another window shows: \"" << w.title << "\"";
        KivSendDeleteWindow(main);
        EXPECT_EQ(KivWaitExit(pid, 20000), 0);
        EXPECT_EQ(KivReadBytes(SettingsFile(base)), "1\n/m/a b.mp3\n/m/caf\xe9.mp3\n");
    }
}

namespace
{
// Whether the process holds a file of this folder open: while it saves, the
// file it writes.
bool HoldsFileIn(long pid, const std::string& folder)
{
    // On Linux this folder has one link for each open descriptor, pointing to the file's resolved
    // path. If it can't be opened, as when the process is gone, the answer is no.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if ( !dir )
        return false;
    bool found = false;
    while ( const dirent* e = readdir(dir) )
    {
        char target[PATH_MAX];
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target);
        // readlink returns -1 for "." and "..", and the signed comparison rejects that. The length
        // check also keeps the string within the bytes that were filled in. Comparing with the
        // slash included keeps a folder "/t/VEMO" from matching a file in "/t/VEMO2".
        if ( n > static_cast<ssize_t>(folder.size()) && std::string(target, folder.size() + 1) == folder + "/" )
        {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}
}

// The real program killed at random moments while its close saves a large
// library: each time the folder holds the settings file and nothing else,
// and the file holds the library before the close or after it, whole.
TEST(SettingsProgram, KilledWhileSavingLeavesOneWholeFile)
{
    wxString program;
    if ( !wxGetEnv("VEMO_PROGRAM", &program) || program.empty() )
        GTEST_SKIP() << "VEMO_PROGRAM is not set";
    // The close writes the same library in its own form ("1", bare "\n"),
    // so the two files differ in every line.
    const int rowCount = 200000;
    // "2" turns Random on just as "1" does, so the program reads the same library from both forms.
    // With a "\r" in every line, before is 200001 bytes longer than after, and a mixture of the
    // two equals neither.
    std::string before = "2\r\n";
    std::string after = "1\n";
    for ( int i = 0; i < rowCount; ++i )
    {
        const std::string row = "/home/user/Music/Artist " + std::to_string(i % 300) + "/Album/track "
                              + std::to_string(i) + ".mp3";
        before += row + "\r\n";
        after += row + "\n";
    }
    const wxString base = KivTempDir();
    char real[PATH_MAX];
    // /proc shows paths with all links resolved, so the folder must be resolved the same way, or
    // HoldsFileIn would find nothing when the temporary folder is reached through a link.
    ASSERT_TRUE(realpath(KivBytesOf(base).c_str(), real));
    const std::string folder = std::string(real) + "/VEMO";
    const unsigned seed = std::random_device()();
    // Each failure message names the seed, so the delays of a failing run can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    using Clock = std::chrono::steady_clock;
    double saveSeconds = 0;
    int interrupted = 0;
    // The first run is not killed: it shows how long a save lasts here.
    for ( int run = 0; run <= 10; ++run )
    {
        SCOPED_TRACE("run " + std::to_string(run));
        // The old library goes back in before each run, as the run before it may have left the new
        // one.
        PutSettings(base, before);
        wxArrayString argv;
        argv.Add(program);
        long pid = -1;
        const unsigned long main = StartInWindow(argv, base, pid);
        ASSERT_GT(pid, 0);
        if ( !main )
            FAIL() << "the program showed no window titled VEMO";
        int status = 0;
        bool ended = false;
        auto endedNow = [&] {
            // Once the process has been collected, waitpid would return -1 for it. The test of
            // ended comes first, so that status keeps its value and later calls still answer yes.
            ended = ended || waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid;
            return ended;
        };
        KivSendDeleteWindow(main);
        // The end of the process also stops the wait, because a save may begin and finish between
        // two looks. saving is then true as well, which is why the first run also asks for !ended.
        const bool saving = KivWaitFor([&] { return HoldsFileIn(pid, folder) || endedNow(); }, 20000);
        const Clock::time_point started = Clock::now();
        if ( run == 0 )
        {
            EXPECT_TRUE(saving && !ended) << "the close wrote nothing";
            EXPECT_TRUE(KivWaitFor([&] { return !HoldsFileIn(pid, folder) || endedNow(); }, 20000));
            // Runs from the first look that saw the file open to the first that did not. It is the
            // upper bound for the delays of the runs that follow.
            saveSeconds = std::chrono::duration<double>(Clock::now() - started).count();
            EXPECT_TRUE(KivWaitFor(endedNow, 20000));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            // Compared inside EXPECT_TRUE, so a failure does not print two libraries of many
            // megabytes. The same holds for the check at the end of each run.
            EXPECT_TRUE(KivReadBytes(SettingsFile(base)) == after) << "the close saved the library";
            continue;
        }
        // A process that ended before it could be killed is skipped here, but its file is still
        // checked below and must then be whole too.
        if ( !ended )
        {
            // The moment of the kill, somewhere within the save.
            const double delay = std::uniform_real_distribution<double>(0, saveSeconds)(random);
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            // Counted when the file is still open right before the signal. A kill that comes after
            // the save is allowed; it just does not count as an interrupted one.
            if ( HoldsFileIn(pid, folder) )
                ++interrupted;
            // SIGKILL can't be caught, so the program gets no chance to tidy up: whatever is in
            // the folder at this moment stays. The wait below collects the process before its
            // folder is examined.
            kill(static_cast<pid_t>(pid), SIGKILL);
            EXPECT_TRUE(KivWaitFor(endedNow, 20000));
        }
        EXPECT_EQ(KivFolderNames(KivTextOf(folder)), std::vector<std::string>{"settings.vemo"})
            << "nothing but the settings file is left";
        const std::string bytes = KivReadBytes(SettingsFile(base));
        EXPECT_TRUE(bytes == before || bytes == after)
            << "the file is neither the old library nor the new one: " << bytes.size() << " bytes";
    }
    // If every kill had missed the save, the checks above would have passed without testing
    // anything, so at least one of the ten must have hit it.
    EXPECT_GT(interrupted, 0) << "no kill landed while the file was being written (a save takes "
                              << saveSeconds << " s)";
}
