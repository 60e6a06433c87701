/*
 * Checks how the line-based settings file is saved, loaded, located and set aside, using real
 * folders, links, limits and mounts. WriteRows saves through the library, and results are read
 * back either as raw bytes or through Load, because paths need not be UTF-8. The tests expect two
 * ways of saving: a new file put in the old one's place, or a write into the existing file when it
 * has hard links, its folder takes no new entries or its name leaves no room for a suffix. Tests
 * that narrow process-wide state such as the umask or resource limits put it back before they read
 * the outcome, because the same state governs the checks.
 */
#include "player/files/KivLineReader.h"
#include "player/files/KivSettingsFile.h"
#include "player/files/KivText.h"

#include "KivAsUser.h"
#include "fixtures/KivFilesTestSupport.h"

#include <wx/filename.h>

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/resource.h>

using kivtest::Bytes;
using kivtest::EnvGuard;
using kivtest::LogCapture;
using kivtest::ReadBytes;
using kivtest::TempDir;
using kivtest::WriteBytes;

namespace
{
// Hands over pointer and length, so the bytes reach the library as they are, including ones that
// are not valid UTF-8.
wxString Text(const std::string& bytes)
{
    return KivFromBytes(bytes.data(), bytes.size());
}

// Saves the rows as the program would: the Random line first, then one line for each index the
// callback is asked for. The callback holds rows by reference, so it is only valid during this
// call.
bool WriteRows(const wxString& path, bool random, const std::vector<std::string>& rows)
{
    return KivWriteLineFile(path, KivFormatRandomLine(random), rows.size(),
                            [&](size_t i) { return Text(rows[i]); });
}

// What the dialog makes of a settings file: line 1 is the Random state, every
// further line that is not blank a row.
struct Loaded
{
    bool random = false;
    std::vector<std::string> rows;
};

// The first line is consumed whether or not it parses, and an unparsable or missing one leaves
// random false. For "x\n/m/a.mp3\n" the result is therefore random false with the single row
// "/m/a.mp3".
Loaded Load(const wxString& path)
{
    Loaded out;
    KivLineReader reader(path);
    wxString line;
    if (reader.Next(line))
        KivParseRandomLine(line, out.random);
    // Blank lines are dropped here and not by the reader, so Next must report an empty line as a
    // line and return false only at the end.
    while (reader.Next(line))
        if (!line.empty())
            out.rows.push_back(Bytes(line));
    return out;
}

TEST(KivSettingsFile, RandomLine)
{
    // Here parsed is the return value, and random is the state expected when parsing succeeds;
    // random means nothing in a case that does not parse.
    struct Case
    {
        const char* line;
        bool parsed;
        bool random;
    };
    // The rule behind the table is that leading white space, one optional sign and then digits are
    // read, and any value other than zero means true. So "1x" is 1 and true, "-0" is zero and
    // false, while "- 1" and "+-1" have no digit right after the sign and do not parse. The
    // 20-digit value exceeds 64 bits and must still count as nonzero.
    const Case cases[] = {
        {"0", true, false},
        {"1", true, true},
        {"2", true, true},
        {" 1", true, true},
        {"\t\v\f\r 1", true, true},
        {"1x", true, true},
        {"-0", true, false},
        {"+0", true, false},
        {"", false, false},
        {"x", false, false},
        {"+1", true, true},
        {"  -3", true, true},
        {"- 1", false, false},
        {"+-1", false, false},
        {"0001", true, true},
        {"000", true, false},
        {"99999999999999999999", true, true},
        {"-99999999999999999999999999999999", true, true},
        {"00000000000000000000000000000000", true, false},
        {"\xef\xbc\x91", false, false}, // a full-width digit is no digit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // A random value the parser must leave alone when it finds no number.
        for (bool before : {false, true})
        {
            // Each line runs from both starting values. With only one, a parser that overwrote
            // random on failure could pass by writing the value that was already there.
            bool random = before;
            EXPECT_EQ(KivParseRandomLine(wxString::FromUTF8(c.line), random), c.parsed);
            EXPECT_EQ(random, c.parsed ? c.random : before);
        }
    }
    EXPECT_EQ(KivFormatRandomLine(false), "0");
    EXPECT_EQ(KivFormatRandomLine(true), "1");
}

TEST(KivSettingsFile, ReadingTheFormat)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        bool random;
        std::vector<std::string> rows;
    };
    // The line is 3 + 102400 + 4 = 102407 bytes long, so a reader that cuts lines at a fixed
    // smaller buffer would split it into several rows.
    const std::string longPath = "/m/" + std::string(100 * 1024, 'p') + ".mp3";
    // A hex escape in a literal runs on through every following hex digit, so in these strings the
    // character after one is a slash, a dot or another backslash. A letter from a to f put right
    // after \xe9 would be swallowed into the escape.
    const Case cases[] = {
        {"only the digit 1 without LF", "1", true, {}},
        {"blank lines between paths", "0\n/m/a.mp3\n\n\n/m/b.mp3\n", false, {"/m/a.mp3", "/m/b.mp3"}},
        {"the same path twice", "1\n/m/a.mp3\n/m/a.mp3\n", true, {"/m/a.mp3", "/m/a.mp3"}},
        {"last path without LF", "0\n/m/a.mp3\n/m/b.mp3", false, {"/m/a.mp3", "/m/b.mp3"}},
        {"CRLF lines", "1\r\n/m/a.mp3\r\n/m/b.mp3\r\n", true, {"/m/a.mp3", "/m/b.mp3"}},
        {"empty first line, paths still read", "\n/m/a.mp3\n", false, {"/m/a.mp3"}},
        {"first line only a letter", "x\n/m/a.mp3\n", false, {"/m/a.mp3"}},
        {"a line of 100 kB", "1\n" + longPath + "\n", true, {longPath}},
        {"non-UTF-8 path", "0\n/m/caf\xe9/\xff.mp3\n", false, {"/m/caf\xe9/\xff.mp3"}},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The folder is shared by all cases and the file is overwritten for each, so the bytes of
        // one case must not outlive the next write.
        ASSERT_TRUE(WriteBytes(dir.Bytes("settings.vemo"), c.bytes));
        const Loaded loaded = Load(dir.Path("settings.vemo"));
        EXPECT_EQ(loaded.random, c.random);
        EXPECT_EQ(loaded.rows, c.rows);
    }
}

TEST(KivSettingsFile, WrittenBytesExactly)
{
    struct Case
    {
        const char* label;
        bool random;
        std::vector<std::string> rows;
        std::string bytes;
    };
    // Every line ends in LF, the last one too, and an empty library is just the Random line. The
    // second path spells its accent as one byte and the third as two, and both must come out
    // unchanged.
    const Case cases[] = {
        {"empty library, unchecked", false, {}, "0\n"},
        {"empty library, checked", true, {}, "1\n"},
        {"three rows", true, {"/m/a.mp3", "/m/b b.mp3", "/m/c.mp3"}, "1\n/m/a.mp3\n/m/b b.mp3\n/m/c.mp3\n"},
        {"non-UTF-8 and UTF-8 paths", false, {"/m/caf\xe9.mp3", "/m/caf\xc3\xa9.mp3", "/m/\xff\xfe"},
         "0\n/m/caf\xe9.mp3\n/m/caf\xc3\xa9.mp3\n/m/\xff\xfe\n"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const wxString path = dir.Path("settings.vemo");
        // From the second case on this also replaces the file of the case before, so leftovers of
        // a longer old file would show in the byte comparison.
        ASSERT_TRUE(WriteRows(path, c.random, c.rows));
        EXPECT_EQ(ReadBytes(dir.Bytes("settings.vemo")), c.bytes);
        // Written and read back: the same rows and state.
        const Loaded loaded = Load(path);
        EXPECT_EQ(loaded.random, c.random);
        EXPECT_EQ(loaded.rows, c.rows);
        // Nothing left beside the file.
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{"settings.vemo"});
    }
}

TEST(KivSettingsFile, ReplacesAnOldFileKeepingItsMode)
{
    TempDir dir;
    const std::string file = dir.Bytes("settings.vemo");
    ASSERT_TRUE(WriteBytes(file, "1\n/m/old.mp3\n/m/older.mp3\n"));
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that forgot to copy the mode would be noticed.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WriteRows(dir.Path("settings.vemo"), false, {"/m/new.mp3"}));
    EXPECT_EQ(ReadBytes(file), "0\n/m/new.mp3\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(KivSettingsFile, NewFileGetsTheUmaskMode)
{
    TempDir dir;
    // A new file asks for 0666, and 0666 with the bits of 027 removed is 0640, the mode checked
    // below.
    const mode_t old = umask(027);
    const bool written = WriteRows(dir.Path("settings.vemo"), true, {});
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // would leave the function on failure and carry 027 into later tests.
    umask(old);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(stat(dir.Bytes("settings.vemo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(KivSettingsFile, FailedRenameLeavesNoTemporaryFile)
{
    // A folder in the file's place: everything but the rename succeeds.
    TempDir dir;
    // A plain file cannot be renamed over a directory, so the save gets as far as the last step
    // and then fails. The file inside shows afterwards that the folder was not emptied or
    // replaced.
    ASSERT_EQ(mkdir(dir.Bytes("settings.vemo").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(dir.Bytes("settings.vemo/keep"), "x"));
    LogCapture log;
    EXPECT_FALSE(WriteRows(dir.Path("settings.vemo"), true, {"/m/a.mp3"}));
    EXPECT_GE(log.Errors(), 1);
    EXPECT_TRUE(log.Text().Contains("'" + dir.Path("settings.vemo") + "'")) << log.Text();
    // The listing holds only the folder itself, so the temporary file made for the save must be
    // removed again on this failure path.
    EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{"settings.vemo"});
    EXPECT_EQ(ReadBytes(dir.Bytes("settings.vemo/keep")), "x");
}

TEST(KivSettingsFile, LargeLibrary)
{
    TempDir dir;
    std::vector<std::string> rows;
    std::string expected = "1\n";
    // The expected bytes grow in the same loop as the rows. Row 301, for example, is
    // "/home/user/Music/Artist 1/Album/track 301.mp3", as 301 % 300 is 1.
    for (int i = 0; i < 50000; ++i)
    {
        rows.push_back("/home/user/Music/Artist " + std::to_string(i % 300) + "/Album/track " +
                       std::to_string(i) + ".mp3");
        expected += rows.back() + "\n";
    }
    ASSERT_TRUE(WriteRows(dir.Path("settings.vemo"), true, rows));
    EXPECT_EQ(ReadBytes(dir.Bytes("settings.vemo")), expected);
    EXPECT_EQ(Load(dir.Path("settings.vemo")).rows, rows);
}

TEST(KivSettingsFile, NonUtf8FolderAndFileName)
{
    kivtest::FileNameConvGuard conv;
    TempDir dir;
    ASSERT_EQ(mkdir(dir.Bytes("Mus\xe9").c_str(), 0755), 0);
    const wxString path = dir.Path("Mus\xe9/list \xff.vepl");
    // Calls the writer directly because the first line is a playlist heading and not a Random
    // state. Folder, file name and row each carry a byte that is not valid UTF-8.
    ASSERT_TRUE(KivWriteLineFile(path, "VEMO Playlist", 1, [](size_t) { return Text("/m/\xe9.mp3"); }));
    EXPECT_EQ(ReadBytes(dir.Bytes("Mus\xe9/list \xff.vepl")), "VEMO Playlist\n/m/\xe9.mp3\n");
}

// Ways to make a save fail; each must leave the old file as it was.
enum class Failure
{
    ReadOnlyFile, // for root too: the file is also made immutable
    NoFileDescriptors,
    FileSizeLimit,
};

// Root writes a file whatever its mode bits; the immutable flag of the file
// system stops root as well. False where the file system has none.
bool SetImmutable(const std::string& path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The current flags are read first and only the immutable bit is changed, so other attributes
    // of the file survive. If reading them fails nothing is written and the function returns
    // false.
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// Remembers the two resource limits and the SIGXFSZ handler and puts them back when the scope
// ends, also when an ASSERT or a skip returns early. Create it before lowering a limit, or it will
// remember the lowered value.
class Restorer
{
public:
    Restorer()
    {
        getrlimit(RLIMIT_NOFILE, &m_files);
        getrlimit(RLIMIT_FSIZE, &m_size);
        // By default a write past RLIMIT_FSIZE kills the process with this signal. With the signal
        // ignored the write fails with EFBIG instead, which is the error the writer has to handle.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~Restorer()
    {
        // The tests lower only the soft limit, so an ordinary user may raise it again up to the
        // unchanged hard limit.
        setrlimit(RLIMIT_NOFILE, &m_files);
        setrlimit(RLIMIT_FSIZE, &m_size);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_files{};
    rlimit m_size{};
    void (*m_oldSignal)(int) = nullptr;
};

TEST(KivSettingsFile, FailedSaveKeepsTheOldFile)
{
    const std::string old = "1\n/m/keep me.mp3\n/m/caf\xe9.mp3\n";
    std::vector<std::string> rows;
    // With the Random line these rows come to 328892 bytes, far beyond the 1000-byte limit used
    // below, while the old content fits well within it.
    for (int i = 0; i < 20000; ++i)
        rows.push_back("/m/new " + std::to_string(i) + ".mp3");
    for (Failure failure : {Failure::ReadOnlyFile, Failure::NoFileDescriptors, Failure::FileSizeLimit})
    {
        SCOPED_TRACE(static_cast<int>(failure));
        TempDir dir;
        const std::string file = dir.Bytes("settings.vemo");
        ASSERT_TRUE(WriteBytes(file, old));
        const wxString path = dir.Path("settings.vemo");
        // Starts as true so that only a save that really returned false satisfies the check below.
        bool written = true;
        LogCapture log;
        {
            // The inner block ends before the results are read. Reading the file and listing the
            // folder need a free descriptor, which they would not get under the lowered limit.
            Restorer restore;
            switch (failure)
            {
            case Failure::ReadOnlyFile:
                ASSERT_EQ(chmod(file.c_str(), 0444), 0);
                // For an ordinary user the mode 0444 is enough and the immutable flag is not
                // tried. Root needs the flag, and where the file system refuses it there is no way
                // left to make the file unwritable.
                if (geteuid() == 0 && !SetImmutable(file, true))
                {
                    chmod(file.c_str(), 0600);
                    GTEST_SKIP() << "no immutable flag here, and root ignores the mode bits";
                }
                break;
            case Failure::NoFileDescriptors:
            {
                // The next open must fail: the limit is the lowest free descriptor.
                const int fd = open("/dev/null", O_RDONLY);
                ASSERT_GE(fd, 0);
                close(fd);
                rlimit lim;
                getrlimit(RLIMIT_NOFILE, &lim);
                // The soft limit is one above the highest number a new descriptor may have. If the
                // probe got 7, then 0 to 6 are taken, and a limit of 7 leaves nothing to hand out,
                // so the next open fails.
                lim.rlim_cur = static_cast<rlim_t>(fd);
                ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
                break;
            }
            case Failure::FileSizeLimit:
            {
                rlimit lim;
                getrlimit(RLIMIT_FSIZE, &lim);
                lim.rlim_cur = 1000;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
                break;
            }
            }
            written = WriteRows(path, false, rows);
        }
        // The flag has to go first: an immutable file takes no chmod, and it could not be deleted
        // with the folder either.
        if (failure == Failure::ReadOnlyFile && geteuid() == 0)
            SetImmutable(file, false);
        chmod(file.c_str(), 0600);
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_GE(log.Errors(), 1) << "the failure reaches the log";
        EXPECT_TRUE(log.Text().Contains("'" + path + "'")) << "it names the file: " << log.Text();
        // The listing must hold exactly the one name for all three failures, whether the save
        // stopped before or after it had begun to write.
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{"settings.vemo"})
            << "no temporary file left behind";
    }
}

// The user's protection of a file and of its folder, which root would pass.
TEST(KivSettingsFile, ProtectionAsOrdinaryUser)
{
    if (!KivRunAsOrdinaryUser())
        return;
    const std::string old = "1\n/m/old.mp3\n";
    const std::string written = "0\n/m/new.mp3\n";
    const std::string longName(255, 'n'); // the longest name; no room for a temporary suffix
    struct Case
    {
        const char* label;
        std::string name;
        int fileMode;   // -1: no file there before
        // A folder mode of 0555 lets the user enter and list the folder but not create, rename or
        // delete entries in it, so neither a temporary file nor a rename is possible there.
        int folderMode;
        bool saved;
        int modeAfter;  // -1: no file afterwards
    };
    // What decides is whether the old file itself is writable. A file of mode 0444 is refused even
    // in a writable folder, where a rename could have replaced it, and a file of mode 0640 is
    // saved even in a folder of mode 0555, by writing into it.
    const Case cases[] = {
        {"read-only file", "settings.vemo", 0444, 0755, false, 0444},
        {"file without any permission", "settings.vemo", 0000, 0755, false, 0000},
        {"writable file in a read-only folder: written in place", "list.vepl", 0640, 0555, true, 0640},
        {"read-only file in a read-only folder", "list.vepl", 0444, 0555, false, 0444},
        {"no file yet in a read-only folder", "list.vepl", -1, 0555, false, -1},
        {"longest name, no file yet", longName, -1, 0755, true, 0644},
        {"longest name over an old file: written in place", longName, 0600, 0755, true, 0600},
        {"longest name in a read-only folder", longName, 0664, 0555, true, 0664},
        {"longest name, read-only file", longName, 0444, 0755, false, 0444},
    };
    // Fixes the mode of new files for the table: 0666 without the bits of 022 is 0644, as expected
    // for the longest name with no file yet.
    const mode_t oldMask = umask(022);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string file = dir.Bytes(c.name);
        if (c.fileMode >= 0)
        {
            ASSERT_TRUE(WriteBytes(file, old));
            ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        }
        // The folder is restricted only after the old file is in place, because a mode of 0555
        // would also stop the test from creating it.
        ASSERT_EQ(chmod(dir.Bytes().c_str(), c.folderMode), 0);
        const wxString path = dir.Path(c.name);
        LogCapture log;
        EXPECT_EQ(WriteRows(path, false, {"/m/new.mp3"}), c.saved);
        // Exactly one error is expected for a refused save, so a failed first attempt followed by
        // a failed second way must not be reported twice.
        EXPECT_EQ(log.Errors(), c.saved ? 0 : 1) << log.Text();
        if (!c.saved)
        {
            EXPECT_TRUE(log.Text().StartsWith("can't create file '" + path + "' (error "))
                << "as creating the file would say, naming it: " << log.Text();
        }
        struct stat st;
        // Looking up a file's status needs search permission on the folder but no permission on
        // the file, so this works for mode 0000 too.
        const bool there = stat(file.c_str(), &st) == 0;
        EXPECT_EQ(there, c.modeAfter >= 0);
        if (!there)
        {
            EXPECT_TRUE(kivtest::ListFolder(dir.Bytes()).empty());
        }
        else
        {
            // The mode is compared before the chmod that follows. That chmod is needed to read a
            // file of mode 0000, and it would hide the mode the save left behind.
            EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.modeAfter);
            chmod(file.c_str(), 0600);
            EXPECT_EQ(ReadBytes(file), c.saved ? written : old);
            EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{c.name})
                << "nothing else is left in the folder";
        }
        // Gives the folder its write permission back so that its entries can be deleted at the end
        // of the case.
        chmod(dir.Bytes().c_str(), 0700);
    }
    umask(oldMask);
}

namespace
{
// An entry of a test folder: a symbolic link to text, or a hard link to
// another name.
struct Link
{
    // Relative to the test folder, as in "conf/settings.vemo".
    std::string name;
    std::string to; // "$D" stands for the test folder
    // For a hard link, to is a name below the test folder. For a symbolic link it is the text
    // stored in the link, so "../dots/settings.vemo" is resolved from the folder that holds the
    // link.
    bool hard;
};

// Replaces the first "$D" only and returns text without one unchanged. With the folder /tmp/t,
// "$D/dots/settings.vemo" becomes "/tmp/t/dots/settings.vemo".
std::string InFolder(const TempDir& dir, const std::string& text)
{
    std::string out = text;
    const size_t at = out.find("$D");
    if (at != std::string::npos)
        out.replace(at, 2, dir.Bytes());
    return out;
}

// Makes the links in list order and stops at the first failure, leaving the earlier ones in place.
// A hard link needs its target to exist already, while a symbolic link may point at nothing, which
// the dangling and looping cases rely on.
bool MakeLinks(const TempDir& dir, const std::vector<Link>& links)
{
    for (const Link& l : links)
    {
        const std::string to = InFolder(dir, l.to);
        const std::string name = dir.Bytes(l.name);
        if ((l.hard ? link(dir.Bytes(to).c_str(), name.c_str()) : symlink(to.c_str(), name.c_str())) != 0)
            return false;
    }
    return true;
}

// Reads the link itself without following it. readlink adds no terminating zero, so the string is
// built from the returned length. A path that is missing or no longer a symbolic link gives "<no
// link>", which then differs from the expected text.
std::string LinkText(const std::string& path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "<no link>" : std::string(buf, static_cast<size_t>(n));
}

// Takes a copy, so the caller's list keeps its order; the checks use it because the order of a
// folder listing is not part of what they test.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// ManyRows(20000) makes a file of 328892 bytes including the Random line, large enough to pass the
// 1000-byte limit of the failure tests.
std::vector<std::string> ManyRows(int n)
{
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back("/m/new " + std::to_string(i) + ".mp3");
    return rows;
}

// Builds the file format independently of the writer: for false and the row "/m/b.mp3" it gives
// "0\n/m/b.mp3\n".
std::string Expected(bool random, const std::vector<std::string>& rows)
{
    std::string bytes = random ? "1\n" : "0\n";
    for (const std::string& row : rows)
        bytes += row + "\n";
    return bytes;
}

// The umask can only be read by setting it, so it is 0 for a moment and then put back. No other
// thread may create files meanwhile.
mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
}

// A file kept elsewhere through a link is saved where the link points; the
// link itself stays as the user made it.
TEST(KivSettingsFile, SavesThroughSymbolicLinks)
{
    const std::string old = "1\n/m/old.mp3\n";
    const std::vector<std::string> rows{"/m/new.mp3", "/m/caf\xe9.mp3"};
    struct Case
    {
        const char* label;
        std::vector<Link> links; // made after conf/, dots/ and dots/settings.vemo
        std::string target;      // where the bytes must land; empty: the save fails
        int error;               // what the failure says
        // Must be written in sorted order, because the folder listing is sorted before the
        // comparison but this list is not.
        std::vector<std::string> dots; // the names in dots/ afterwards
    };
    // In the hard link case the target checked is the other name, dots/other.vemo. A save that
    // renamed a new file over dots/settings.vemo would leave the old bytes under that name. In the
    // last case the two links in conf/ point at each other, so resolving them ends in ELOOP.
    const Case cases[] = {
        {"an absolute link into another folder", {{"conf/settings.vemo", "$D/dots/settings.vemo", false}},
         "dots/settings.vemo", 0, {"settings.vemo"}},
        {"a relative link", {{"conf/settings.vemo", "../dots/settings.vemo", false}},
         "dots/settings.vemo", 0, {"settings.vemo"}},
        {"a chain of links, to its end",
         {{"conf/second", "../dots/settings.vemo", false}, {"conf/settings.vemo", "$D/conf/second", false}},
         "dots/settings.vemo", 0, {"settings.vemo"}},
        {"a link to a hard-linked file: both names see the new bytes",
         {{"dots/other.vemo", "dots/settings.vemo", true}, {"conf/settings.vemo", "../dots/settings.vemo", false}},
         "dots/other.vemo", 0, {"other.vemo", "settings.vemo"}},
        {"a dangling link: its target is made where it points",
         {{"conf/settings.vemo", "../dots/made.vemo", false}}, "dots/made.vemo", 0, {"made.vemo", "settings.vemo"}},
        {"a dangling link into a missing folder", {{"conf/settings.vemo", "../gone/settings.vemo", false}}, "",
         ENOENT, {"settings.vemo"}},
        {"a loop of links", {{"conf/a", "settings.vemo", false}, {"conf/settings.vemo", "a", false}}, "", ELOOP,
         {"settings.vemo"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.Bytes("conf").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.Bytes("dots").c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes(dir.Bytes("dots/settings.vemo"), old));
        ASSERT_EQ(chmod(dir.Bytes("dots/settings.vemo").c_str(), 0640), 0);
        ASSERT_TRUE(MakeLinks(dir, c.links));
        std::vector<std::string> conf;
        // Collects what conf/ should hold afterwards: "conf/second" gives "second", as the five
        // characters of the prefix are cut off, and links made in dots/ are left out.
        for (const Link& l : c.links)
            if (l.name.compare(0, 5, "conf/") == 0)
                conf.push_back(l.name.substr(5));
        LogCapture log;
        const bool saved = WriteRows(dir.Path("conf/settings.vemo"), false, rows);
        EXPECT_EQ(saved, !c.target.empty());
        if (c.target.empty())
        {
            EXPECT_EQ(log.Errors(), 1);
            EXPECT_TRUE(log.Text().Contains("'" + dir.Path("conf/settings.vemo") + "'")) << log.Text();
            // The log must carry the system's own text for the expected errno, so the writer has
            // to keep the error of the step that failed until it reports it.
            EXPECT_TRUE(log.Text().Contains(strerror(c.error))) << log.Text();
            EXPECT_EQ(ReadBytes(dir.Bytes("dots/settings.vemo")), old);
        }
        else
        {
            EXPECT_EQ(log.Errors(), 0) << log.Text();
            EXPECT_EQ(ReadBytes(dir.Bytes(c.target)), Expected(false, rows));
            struct stat st;
            ASSERT_EQ(stat(dir.Bytes(c.target).c_str(), &st), 0);
            // The target made through the dangling link had no earlier mode to keep, so only the
            // existing targets are compared with 0640.
            if (c.target != "dots/made.vemo")
            {
                EXPECT_EQ(st.st_mode & 07777, 0640u) << "the target keeps its mode";
            }
        }
        for (const Link& l : c.links)
        {
            // A hard link has no text of its own to read back; for those the names and bytes are
            // checked instead.
            if (!l.hard)
            {
                EXPECT_EQ(LinkText(dir.Bytes(l.name)), InFolder(dir, l.to)) << l.name << " is still that link";
            }
        }
        EXPECT_EQ(Sorted(kivtest::ListFolder(dir.Bytes("conf"))), Sorted(conf)) << "nothing else beside the link";
        EXPECT_EQ(Sorted(kivtest::ListFolder(dir.Bytes("dots"))), c.dots) << "nothing else beside the target";
    }
}

// Every name of a file with hard links sees the new content; the file is
// the same file afterwards, with its mode, whether it grew or shrank.
TEST(KivSettingsFile, HardLinkedFileIsWrittenInPlace)
{
    struct Case
    {
        const char* label;
        std::string old;
        std::vector<std::string> rows;
        // Counts the original name too, so 3 makes list.vepl, "name 1.vepl" and "name 2.vepl".
        int names;
    };
    // In the second case the file shrinks from 100003 bytes to 11. If the writer did not cut it to
    // its new length, the rest of the old line would follow the new content.
    const Case cases[] = {
        {"two names, the new content longer", "1\n/m/a.mp3\n", ManyRows(20000), 2},
        {"three names, the new content shorter", "1\n" + std::string(100000, 'x') + "\n", {"/m/b.mp3"}, 3},
        {"two names, an empty library", "0\n/m/a.mp3\n/m/b.mp3\n", {}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string file = dir.Bytes("list.vepl");
        ASSERT_TRUE(WriteBytes(file, c.old));
        ASSERT_EQ(chmod(file.c_str(), 0604), 0);
        std::vector<std::string> names{"list.vepl"};
        for (int i = 1; i < c.names; ++i)
        {
            names.push_back("name " + std::to_string(i) + ".vepl");
            ASSERT_EQ(link(file.c_str(), dir.Bytes(names.back()).c_str()), 0);
        }
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        LogCapture log;
        EXPECT_TRUE(WriteRows(dir.Path("list.vepl"), true, c.rows));
        EXPECT_EQ(log.Errors(), 0) << log.Text();
        for (const std::string& name : names)
            EXPECT_EQ(ReadBytes(dir.Bytes(name)), Expected(true, c.rows)) << name;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        // The same inode number shows that the file was written into and not replaced. After a
        // rename list.vepl would be a new file and the other names would still show the old one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, static_cast<nlink_t>(c.names));
        EXPECT_EQ(after.st_mode & 07777, 0604u);
        EXPECT_EQ(Sorted(kivtest::ListFolder(dir.Bytes())), Sorted(names));
    }
}

// Root may give the new file the old one's owner and group, which a save by
// root would otherwise take from root (or from a set-group-id folder).
TEST(KivSettingsFile, KeepsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    struct Case
    {
        const char* label;
        uid_t uid;
        gid_t gid;
        int mode;
        bool groupFolder; // the folder hands its own group to new files
    };
    // The owner and group numbers need no matching accounts, as chown takes bare numbers. In the
    // last case a file newly created in the folder would start with group 1234, so ending up with
    // 4321 takes a deliberate change of group.
    const Case cases[] = {
        {"a user's file", 65534, 65534, 0640, false},
        {"root's file with a user's group", 0, 65534, 0660, false},
        {"a set-group-id file: the bit survives the change of owner", 65534, 65534, 02640, false},
        {"in a set-group-id folder of another group", 65534, 4321, 0644, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (c.groupFolder)
        {
            ASSERT_EQ(chown(dir.Bytes().c_str(), 0, 1234), 0);
            // The set-group-id bit makes new entries inherit the folder's group. It is set after
            // the chown, because changing an owner or group may clear such bits.
            ASSERT_EQ(chmod(dir.Bytes().c_str(), 02775), 0);
        }
        const std::string file = dir.Bytes("settings.vemo");
        ASSERT_TRUE(WriteBytes(file, "1\n/m/old.mp3\n"));
        ASSERT_EQ(chown(file.c_str(), c.uid, c.gid), 0);
        // The mode comes after the owner for the same reason: a change of owner may drop the
        // set-group-id bit of 02640.
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        ASSERT_TRUE(WriteRows(dir.Path("settings.vemo"), false, {"/m/new.mp3"}));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        // The mask 07777 takes in the set-id bits; with 0777 a lost set-group-id bit would go
        // unnoticed.
        EXPECT_EQ(static_cast<int>(st.st_mode & 07777), c.mode);
        EXPECT_EQ(ReadBytes(file), "0\n/m/new.mp3\n");
    }
}

namespace
{
// A tmpfs of 1 MB of its own, unmounted at the end. Only root may mount it.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const std::string& at) : m_at(at)
    {
        // If mkdir fails the mount is not tried. A failure of either leaves the object unmounted,
        // with the reason available from Error().
        m_mounted = mkdir(at.c_str(), 0755) == 0 && mount("vemo-test", at.c_str(), "tmpfs", 0, "size=1m") == 0;
        // errno is read straight after the failing call, before another library call can change
        // it.
        m_error = m_mounted ? 0 : errno;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH takes the mount out of the folder tree at once, even if something in it is
        // still open.
        if (m_mounted)
            umount2(m_at.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    int Error() const { return m_error; }

    // Fills every free block with a file of its own.
    void Fill() const
    {
        const int fd = open((m_at + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string block(4096, 'f');
        // Writes blocks of 4096 bytes until one fails; a tmpfs of 1 MB has 256 of them at most. If
        // the file could not be opened, neither loop runs.
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0)
        {
        }
        // Single bytes then use up any room too small for a whole block, so that the next write of
        // even one byte needs space that is not there.
        while (fd >= 0 && write(fd, block.data(), 1) > 0)
        {
        }
        if (fd >= 0)
            close(fd);
    }

private:
    std::string m_at;
    bool m_mounted = false;
    int m_error = 0;
};
}

// A file written where it stands on a full disk, or past the size limit:
// the room is asked for first, and the old content stays whole when there
// is none.
TEST(KivSettingsFile, FullDiskInPlaceKeepsTheOldFile)
{
    const std::string old = "1\n/m/keep me.mp3\n/m/caf\xe9.mp3\n";
    const std::vector<std::string> rows = ManyRows(20000);
    struct Case
    {
        const char* label;
        // The second name makes both cases write into the existing file, so the two differ only in
        // why there is no room.
        bool fullDisk; // a tmpfs filled up; otherwise a size limit of 1000 bytes
        int error;
    };
    const Case cases[] = {
        {"hard links past the size limit", false, EFBIG},
        {"hard links on a full disk", true, ENOSPC},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // Declared after dir and so destroyed before it: the file system is unmounted before the
        // folder holding it goes.
        SmallFileSystem small(dir.Bytes("small"));
        if (c.fullDisk && !small.Mounted())
        {
            // A machine that lets no one mount still ran the size limit,
            // which takes the same road through the writer.
            if (small.Error() == EPERM)
                GTEST_SKIP() << "no tmpfs may be mounted here: " << strerror(small.Error());
            // Any reason other than a lack of permission counts as a failure of the test. The
            // failure is not fatal, and the loop goes on with the next case.
            ADD_FAILURE_AT(__FILE__, __LINE__) << "no tmpfs could be mounted here: " << strerror(small.Error());
            continue;
        }
        const std::string folder = c.fullDisk ? dir.Bytes("small") : dir.Bytes();
        const std::string file = folder + "/list.vepl";
        // File and second name are created before the disk is filled, since there would be no room
        // for the old content afterwards.
        ASSERT_TRUE(WriteBytes(file, old));
        ASSERT_EQ(link(file.c_str(), (folder + "/other.vepl").c_str()), 0);
        if (c.fullDisk)
            small.Fill();
        // The path is built from bytes because the file may lie in the mounted folder and not
        // directly in the test folder.
        const wxString path = KivFromBytes(file.data(), file.size());
        LogCapture log;
        bool written;
        {
            Restorer restore;
            if (!c.fullDisk)
            {
                rlimit lim;
                getrlimit(RLIMIT_FSIZE, &lim);
                lim.rlim_cur = 1000;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
            }
            written = WriteRows(path, false, rows);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadBytes(file), old);
        // Both names belong to one file, so this also shows that the failed save did not part them
        // by putting a new file under one name.
        EXPECT_EQ(ReadBytes(folder + "/other.vepl"), old);
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_TRUE(log.Text().Contains("'" + path + "'")) << log.Text();
        EXPECT_TRUE(log.Text().Contains(strerror(c.error))) << "it says why: " << log.Text();
    }
}

// The same where the folder allows no temporary file, which mode bits make
// so only for an ordinary user.
TEST(KivSettingsFile, FullDiskInPlaceAsOrdinaryUser)
{
    if (!KivRunAsOrdinaryUser())
        return;
    const std::string old = "1\n/m/keep me.mp3\n";
    struct Case
    {
        const char* label;
        std::string name;
        int folderMode;
    };
    // These files have a single name, so it is the folder's mode or the file name's length that
    // rules out a temporary file. With 255 characters already used, adding a suffix would pass the
    // limit for a name.
    const Case cases[] = {
        {"a read-only folder", "settings.vemo", 0555},
        {"a name too long for a temporary one", std::string(255, 'n'), 0755},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string file = dir.Bytes(c.name);
        ASSERT_TRUE(WriteBytes(file, old));
        // Comes after the old file is written, which a folder of mode 0555 would no longer allow.
        ASSERT_EQ(chmod(dir.Bytes().c_str(), c.folderMode), 0);
        LogCapture log;
        bool written;
        {
            Restorer restore;
            rlimit lim;
            getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = 1000;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
            // The save needs 328892 bytes where only 1000 are allowed. The old file may be written
            // to, so it is the lack of room and not a permission that must stop the save.
            written = WriteRows(dir.Path(c.name), false, ManyRows(20000));
        }
        chmod(dir.Bytes().c_str(), 0755);
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadBytes(file), old);
        EXPECT_EQ(log.Errors(), 1);
        EXPECT_TRUE(log.Text().Contains("'" + dir.Path(c.name) + "'")) << log.Text();
        EXPECT_TRUE(log.Text().Contains(strerror(EFBIG))) << log.Text();
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{c.name});
    }
}

// Links whose folders the user may or may not write.
TEST(KivSettingsFile, LinksAsOrdinaryUser)
{
    if (!KivRunAsOrdinaryUser())
        return;
    const std::string old = "1\n/m/old.mp3\n";
    struct Case
    {
        const char* label;
        int linkFolderMode;
        int targetFolderMode;
        int targetMode;
        bool saved;
    };
    // The folder that matters is the one holding the target, since a temporary file belongs beside
    // it. That is why the second case succeeds although nothing can be created in the link's
    // folder.
    const Case cases[] = {
        {"the target's folder read-only: the target written in place", 0755, 0555, 0644, true},
        {"the link's folder read-only: saved beside the target", 0555, 0755, 0644, true},
        {"a read-only target: refused", 0755, 0755, 0444, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.Bytes("conf").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.Bytes("dots").c_str(), 0755), 0);
        const std::string target = dir.Bytes("dots/settings.vemo");
        ASSERT_TRUE(WriteBytes(target, old));
        ASSERT_EQ(chmod(target.c_str(), c.targetMode), 0);
        // The link has to exist before conf/ loses its write permission in the next step.
        ASSERT_EQ(symlink("../dots/settings.vemo", dir.Bytes("conf/settings.vemo").c_str()), 0);
        ASSERT_EQ(chmod(dir.Bytes("conf").c_str(), c.linkFolderMode), 0);
        ASSERT_EQ(chmod(dir.Bytes("dots").c_str(), c.targetFolderMode), 0);
        LogCapture log;
        EXPECT_EQ(WriteRows(dir.Path("conf/settings.vemo"), false, {"/m/new.mp3"}), c.saved);
        EXPECT_EQ(log.Errors(), c.saved ? 0 : 1) << log.Text();
        // Both folders get their write permission back before the checks, so the cleanup works
        // even if one of the checks fails.
        chmod(dir.Bytes("conf").c_str(), 0755);
        chmod(dir.Bytes("dots").c_str(), 0755);
        EXPECT_EQ(LinkText(dir.Bytes("conf/settings.vemo")), "../dots/settings.vemo");
        chmod(target.c_str(), 0644);
        EXPECT_EQ(ReadBytes(target), c.saved ? "0\n/m/new.mp3\n" : old);
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes("conf")), std::vector<std::string>{"settings.vemo"});
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes("dots")), std::vector<std::string>{"settings.vemo"});
    }
}

// Without /proc (some containers and chroots) an unnamed file cannot be
// given a name: a named temporary file serves instead, with the same
// results and nothing left behind.
TEST(KivSettingsFile, WithoutProcANamedTemporaryFileServes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "hiding /proc takes a mount namespace of one's own";
    const std::string old = "1\n/m/old.mp3\n";
    struct Case
    {
        const char* label;
        int oldMode;       // -1: no file before
        bool sizeLimit;    // the writes stop at 1000 bytes
        bool saved;
    };
    const Case cases[] = {
        {"a new file", -1, false, true},
        {"over an old file, keeping its mode", 0640, false, true},
        {"past the size limit: the old file stays", 0640, true, false},
    };
    const std::vector<std::string> rows = ManyRows(20000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string file = dir.Bytes("list.vepl");
        if (c.oldMode >= 0)
        {
            ASSERT_TRUE(WriteBytes(file, old));
            ASSERT_EQ(chmod(file.c_str(), c.oldMode), 0);
        }
        const wxString path = dir.Path("list.vepl");
        // The hidden /proc and the size limit must not reach the other tests, so the save runs in
        // a child process and both vanish with it. That is why no Restorer is used there. The
        // files it writes remain for the parent to check.
        const pid_t pid = fork();
        // The child takes its own mount namespace and marks all mounts private first, so that
        // covering /proc with an empty tmpfs does not spread to the rest of the system. The final
        // access check makes sure /proc/self/fd is really gone before the save is tried.
        if (pid == 0)
        {
            // Exit 77: /proc could not be hidden; 0: the save did what the case says.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("none", "/proc", "tmpfs", 0, "size=4k") != 0 || access("/proc/self/fd", F_OK) == 0)
                _exit(77);
            if (c.sizeLimit)
            {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit lim;
                getrlimit(RLIMIT_FSIZE, &lim);
                lim.rlim_cur = 1000;
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            LogCapture log;
            const bool saved = WriteRows(path, false, rows);
            // A successful save must log no error, and a failed one must name the file in quotes.
            const bool said = saved ? log.Errors() == 0 : log.Text().Contains("'" + path + "'");
            // _exit runs no destructors, so the child's copy of dir does not delete the folder the
            // parent is about to check, and the child never returns into the test runner. The
            // status is 0 only if both the result and the log are as expected.
            _exit(saved == c.saved && said ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit status to read, so that is ruled out before the
        // status is used.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "/proc cannot be hidden here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not do what the case says";
        EXPECT_EQ(ReadBytes(file), c.saved ? Expected(false, rows) : old);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The child inherits the umask, so the parent can work out the mode of a new file: with a
        // umask of 022 it is 0644. Over an old file the old mode is expected instead.
        EXPECT_EQ(st.st_mode & 0777, c.oldMode >= 0 ? static_cast<mode_t>(c.oldMode) : (0666 & ~CurrentUmask()));
        EXPECT_EQ(kivtest::ListFolder(dir.Bytes()), std::vector<std::string>{"list.vepl"});
    }
}

// An unreadable settings file is kept under the first name that holds
// nothing yet, so an older one kept the same way is never written over.
TEST(KivSettingsFile, SetAsideTakesTheFirstFreeName)
{
    struct Case
    {
        const char* label;
        // A name ending in a slash makes a folder; a plain name makes a file with content of its
        // own.
        std::vector<std::string> there; // entries beside the file before; "name>" makes a dangling link
        std::string taken;
    };
    // The names tried are settings.vemo.old, then .old.2, .old.3 and so on; there is no .old.1. A
    // file called .old.1, .old2 or .old.02 therefore takes none of them. The search stops at the
    // first gap, so .old.2 is used even when .old.3 exists.
    const Case cases[] = {
        {"nothing kept before", {}, "settings.vemo.old"},
        {"one kept before", {"settings.vemo.old"}, "settings.vemo.old.2"},
        {"two kept before", {"settings.vemo.old", "settings.vemo.old.2"}, "settings.vemo.old.3"},
        {"a dangling link takes its name", {"settings.vemo.old", "settings.vemo.old.2>"}, "settings.vemo.old.3"},
        {"a folder takes its name", {"settings.vemo.old/"}, "settings.vemo.old.2"},
        {"a gap is filled first", {"settings.vemo.old", "settings.vemo.old.3"}, "settings.vemo.old.2"},
        {"names that only look alike", {"settings.vemo.old.1", "settings.vemo.old2", "settings.vemo.old.02"},
         "settings.vemo.old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        KivSettingsLocation where;
        where.folder = dir.Path();
        where.file = dir.Path("settings.vemo");
        const std::string unreadable = "\x01\x02 not a library";
        ASSERT_TRUE(WriteBytes(dir.Bytes("settings.vemo"), unreadable));
        // Begins as the list of names before the move plus the one to be taken; the first entry is
        // removed further down, once the settings file has moved away.
        std::vector<std::string> names{"settings.vemo", c.taken};
        for (std::string entry : c.there)
        {
            const char kind = entry.back();
            if (kind == '>' || kind == '/')
                entry.pop_back();
            names.push_back(entry);
            const std::string at = dir.Bytes(entry);
            // A check that follows links would report this name as free, since "nowhere" does not
            // exist, and the move would then replace the link. The name must count as taken by the
            // link itself.
            if (kind == '>')
                ASSERT_EQ(symlink("nowhere", at.c_str()), 0);
            else if (kind == '/')
                ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
            else
                ASSERT_TRUE(WriteBytes(at, "older " + entry));
        }
        // Asked before the move, while the name is still free. Nothing changes in the folder in
        // between, so the move must use the same name.
        EXPECT_EQ(KivSetAsideName(where), dir.Path(c.taken));
        LogCapture log;
        EXPECT_TRUE(KivSetAsideSettings(where));
        EXPECT_EQ(log.Errors(), 0) << log.Text();
        EXPECT_TRUE(log.Text().Contains("kept as '" + dir.Path(c.taken) + "'")) << "names the one used: " << log.Text();
        EXPECT_EQ(ReadBytes(dir.Bytes(c.taken)), unreadable);
        // ReadBytes gives "<missing>" for a file that is not there, which shows that the file was
        // moved and not copied.
        EXPECT_EQ(ReadBytes(dir.Bytes("settings.vemo")), "<missing>");
        for (const std::string& entry : c.there)
        {
            // Folders and dangling links have no content to compare; the final listing covers
            // them.
            if (entry.back() != '>' && entry.back() != '/')
            {
                EXPECT_EQ(ReadBytes(dir.Bytes(entry)), "older " + entry) << "an older one is left alone";
            }
        }
        names.erase(names.begin());
        EXPECT_EQ(Sorted(kivtest::ListFolder(dir.Bytes())), Sorted(names));
    }
}

TEST(KivSettingsFile, SaveIntoMissingFolderFails)
{
    TempDir dir;
    LogCapture log;
    // The writer does not create missing folders, and the empty listing below confirms that it
    // leaves nothing behind. Making the folder is the task of KivEnsureSettingsFolder.
    EXPECT_FALSE(WriteRows(dir.Path("missing/settings.vemo"), true, {"/m/a.mp3"}));
    EXPECT_GE(log.Errors(), 1);
    EXPECT_TRUE(kivtest::ListFolder(dir.Bytes()).empty());
}

TEST(KivSettingsLocation, WhereTheFileLives)
{
    TempDir home;
    struct Case
    {
        const char* label;
        const char* appData; // nullptr: unset
        const char* xdg;     // nullptr: unset
        wxString folder;
        bool fromAppData;
    };
    // APPDATA comes first if it is not empty, then XDG_CONFIG_HOME if it is an absolute path, and
    // otherwise .config below HOME. The separator is added without looking at the end of the
    // value, so "/tmp/ad/" gives "/tmp/ad//VEMO".
    const Case cases[] = {
        {"APPDATA set", "/tmp/app data", "/tmp/xdg", "/tmp/app data/VEMO", true},
        {"APPDATA with a trailing separator, joined as it stands", "/tmp/ad/", nullptr, "/tmp/ad//VEMO", true},
        {"APPDATA unset, XDG_CONFIG_HOME set", nullptr, "/tmp/xdg", "/tmp/xdg/VEMO", false},
        {"APPDATA unset, XDG_CONFIG_HOME empty", nullptr, "", home.Path() + "/.config/VEMO", false},
        {"APPDATA unset, XDG_CONFIG_HOME unset", nullptr, nullptr, home.Path() + "/.config/VEMO", false},
        {"APPDATA unset, XDG_CONFIG_HOME relative", nullptr, "rel/conf", home.Path() + "/.config/VEMO", false},
        {"APPDATA empty counts as unset", "", "/tmp/xdg", "/tmp/xdg/VEMO", false},
    };
    EnvGuard appData("APPDATA"), xdg("XDG_CONFIG_HOME"), homeVar("HOME");
    // HOME points to the temporary folder, so the fallback path is known and does not depend on
    // who runs the test.
    homeVar.Set(home.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each pass sets or unsets both variables, so nothing carries over from the case before.
        c.appData ? appData.Set(c.appData) : appData.Unset();
        c.xdg ? xdg.Set(c.xdg) : xdg.Unset();
        KivSettingsLocation where;
        ASSERT_TRUE(KivLocateSettings(where));
        EXPECT_EQ(where.folder, c.folder);
        EXPECT_EQ(where.file, c.folder + "/settings.vemo");
        EXPECT_EQ(where.fromAppData, c.fromAppData);
    }
}

TEST(KivSettingsLocation, NonUtf8VariablesKeepTheirBytes)
{
    EnvGuard appData("APPDATA"), xdg("XDG_CONFIG_HOME"), homeVar("HOME");
    struct Case
    {
        const char* label;
        const char* appData;
        const char* xdg;
        const char* home;
        std::string file;
    };
    const Case cases[] = {
        {"APPDATA", "/tmp/d\xe9", nullptr, "/tmp/h", "/tmp/d\xe9/VEMO/settings.vemo"},
        {"XDG_CONFIG_HOME", nullptr, "/tmp/x\xff", "/tmp/h", "/tmp/x\xff/VEMO/settings.vemo"},
        {"HOME", nullptr, nullptr, "/tmp/h\xe9", "/tmp/h\xe9/.config/VEMO/settings.vemo"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        appData.Unset();
        xdg.Unset();
        // setenv receives the raw bytes directly. Going through a wxString first would test that
        // conversion as well as the one made by the library.
        if (c.appData)
            setenv("APPDATA", c.appData, 1);
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        setenv("HOME", c.home, 1);
        KivSettingsLocation where;
        ASSERT_TRUE(KivLocateSettings(where));
        // Compared as bytes, so a variable decoded with loss, such as \xe9 turned into a
        // replacement character, would not match.
        EXPECT_EQ(Bytes(where.file), c.file);
    }
}

TEST(KivSettingsLocation, FolderCreation)
{
    TempDir dir;
    EnvGuard appData("APPDATA"), xdg("XDG_CONFIG_HOME");
    struct Case
    {
        const char* label;
        const char* appData;
        const char* xdg;
        bool made;
    };
    // Paths below the temporary folder.
    const Case cases[] = {
        {"APPDATA exists, VEMO missing: one level made", "app", nullptr, true},
        {"APPDATA itself missing: nothing made", "gone/app", nullptr, false},
        {"XDG_CONFIG_HOME missing: parents made", nullptr, "x/y/config", true},
    };
    // Only "app" is created beforehand, which separates the first case from the second, where the
    // APPDATA folder itself is missing.
    ASSERT_EQ(mkdir(dir.Bytes("app").c_str(), 0755), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        c.appData ? appData.Set(dir.Path(c.appData)) : appData.Unset();
        c.xdg ? xdg.Set(dir.Path(c.xdg)) : xdg.Unset();
        KivSettingsLocation where;
        ASSERT_TRUE(KivLocateSettings(where));
        LogCapture log;
        EXPECT_EQ(KivEnsureSettingsFolder(where), c.made);
        EXPECT_EQ(wxFileName::DirExists(where.folder), c.made);
        EXPECT_EQ(log.Errors() > 0, !c.made) << "a failure is the library's to report";
        if (c.made)
        {
            // The second call finds the folder already there and must still return true, so it can
            // be called before every save.
            EXPECT_TRUE(KivEnsureSettingsFolder(where)) << "an existing folder is fine";
            EXPECT_TRUE(WriteRows(where.file, true, {}));
            EXPECT_EQ(ReadBytes(Bytes(where.file)), "1\n");
        }
    }
    // Checks the parent as well: the refused case must not leave the first half of "gone/app"
    // behind.
    EXPECT_FALSE(wxFileName::DirExists(dir.Path("gone")));
}
}
