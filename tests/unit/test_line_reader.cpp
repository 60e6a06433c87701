/*
 * Checks how bytes from disk become text and lines without loss, and which paths may be opened at
 * all. Tables of cases drive most tests: SplitCases goes through both the file reader and the
 * buffer splitter, and PathCases through both the reader and the open beneath it, with Make
 * creating each object in a temporary folder. Text is mostly turned back into bytes before it is
 * compared, so names and lines that are not UTF-8 are held to their exact content. Calls that
 * could wait on a FIFO or read a device without end run under a KivHangGuard.
 */
#include "player/files/KivLineReader.h"
#include "player/files/KivRegularFile.h"
#include "player/files/KivText.h"

#include "KivAsUser.h"
#include "KivHangGuard.h"
#include "fixtures/KivFilesTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kivtest::Bytes;
using kivtest::TempDir;
using kivtest::WriteBytes;

namespace
{
std::string Nul(const char* a, const char* b)
{
    // The NUL is added as a string of length one; inside a literal it would end the text when
    // converted from const char*.
    return std::string(a) + std::string(1, '\0') + b;
}

// Each byte string must come back unchanged; chars is the decoded text.
struct ConvCase
{
    const char* label;
    std::string bytes;
    // Left empty, it skips the check of the decoded characters, and the case tests only that the
    // bytes come back.
    std::vector<wxUint32> chars;
};

TEST(KivText, BytesSurviveTheRoundTrip)
{
    // A byte that is not part of valid UTF-8 decodes to 0x100000 plus its value, so 0xE9 becomes
    // 0x1000E9. The bytes F4 80 83 A9 are the proper encoding of that same code point, yet they
    // must come out as four escapes: decoded to 0x1000E9, they would be written back as the single
    // byte E9.
    const ConvCase cases[] = {
        {"ascii", "Music/a b.mp3", {}},
        {"valid accents", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", {'c', 'a', 'f', 0xE9, ' ', 0x20AC, ' ', 0x1F3B5}},
        {"latin-1 e acute", "caf\xe9", {'c', 'a', 'f', 0x1000E9}},
        {"lone 0xFF", "\xff", {0x1000FF}},
        {"truncated sequence", "a\xe2\x82", {'a', 0x1000E2, 0x100082}},
        {"truncated at the end of a 4-byte sequence", "\xf0\x9f\x8e", {0x1000F0, 0x10009F, 0x10008E}},
        {"lone continuation bytes", "\x80\xbf", {0x100080, 0x1000BF}},
        {"overlong NUL", "\xc0\x80", {0x1000C0, 0x100080}},
        {"overlong slash", "\xe0\x80\xaf", {0x1000E0, 0x100080, 0x1000AF}},
        {"encoded surrogate", "\xed\xa0\x80", {0x1000ED, 0x1000A0, 0x100080}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {0x1000F4, 0x100090, 0x100080, 0x100080}},
        {"encoded escape code point", "\xf4\x80\x83\xa9", {0x1000F4, 0x100080, 0x100083, 0x1000A9}},
        {"last code point", "\xf4\x8f\xbf\xbf", {0x10FFFF}},
        {"binary without NUL", "\x01\x02\x7f\xfe\xfd\x1b[0m", {}},
        {"embedded NUL", Nul("a", "\xff"), {'a', 0, 0x1000FF}},
        {"empty", "", {}},
    };
    for (const ConvCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        const wxString text = KivFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Bytes(text), c.bytes);
        if (!c.chars.empty())
        {
            ASSERT_EQ(text.length(), c.chars.size());
            for (size_t i = 0; i < c.chars.size(); ++i)
                EXPECT_EQ(static_cast<wxUint32>(text[i].GetValue()), c.chars[i]) << "at " << i;
        }
        // The converter object used for file names agrees with the helpers.
        size_t wideLen = 0;
        // Lengths are passed in both directions so that the case with a NUL inside is converted
        // whole.
        const wxWCharBuffer wide = KivByteConv().cMB2WC(c.bytes.data(), c.bytes.size(), &wideLen);
        EXPECT_EQ(wxString(wide.data(), wideLen), text);
        size_t byteLen = 0;
        const wxCharBuffer back = KivByteConv().cWC2MB(wide.data(), wideLen, &byteLen);
        EXPECT_EQ(std::string(back.data(), byteLen), c.bytes);
    }
}

TEST(KivText, NulTerminatedConversionAsWxUsesIt)
{
    // wxFile and wxFileName hand names over NUL-terminated.
    const char name[] = "/tmp/caf\xe9.mp3";
    const wxWCharBuffer wide = KivByteConv().cMB2WC(name);
    // A failed conversion yields a null buffer, and the next step would read from it.
    ASSERT_TRUE(wide.data());
    const wxCharBuffer back = KivByteConv().cWC2MB(wide.data());
    EXPECT_STREQ(back.data(), name);
    // The same name again through wxString's own constructor and mb_str, which take the converter
    // as an argument.
    const wxString text(name, KivByteConv());
    EXPECT_EQ(Bytes(text), name);
    EXPECT_STREQ(text.mb_str(KivByteConv()), name);
}

TEST(KivText, CharactersOutsideUnicodeBecomeReplacement)
{
    wxString text;
    // 0x110000 is one past the last code point, so there is no original byte to restore. It is
    // written as EF BF BD, the UTF-8 form of U+FFFD, and unlike a stray byte it does not survive
    // the round trip.
    text.append(1, static_cast<wchar_t>(0x110000));
    EXPECT_EQ(Bytes(text), "\xef\xbf\xbd");
}

struct SplitCase
{
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<SplitCase> SplitCases()
{
    // One line of 102400 bytes, with a byte in the middle that is not UTF-8.
    std::string longLine(100 * 1024, 'x');
    longLine[0] = '/';
    longLine[50000] = '\xe9';
    std::string garbage;
    // 151 is odd, so each run of 256 steps yields each byte value once. The 4096 bytes hold 16 of
    // each, among them NUL, CR and LF; the last byte is no LF, which makes 17 lines.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 151 + 7) % 256);
    std::vector<std::string> garbageLines;
    // For this case the expected lines come from KivSplitLines itself, so it shows that the file
    // reader agrees with the splitter. The hand-written rows are what pin the rule down.
    KivSplitLines(garbage.data(), garbage.size(),
                  [&](const char* p, size_t n) { garbageLines.emplace_back(p, n); });
    // An LF ends a line and takes at most one CR directly before it: "a\r\r\n" gives "a\r". A CR
    // anywhere else is content, even as the last byte of the file. A final LF starts no further
    // line, so "a\n" is one line, while text after the last LF still counts as one.
    return {
        {"empty file", "", {}},
        {"only blank lines", "\n\n\n", {"", "", ""}},
        {"one line with LF", "a\n", {"a"}},
        {"no final LF", "a\nb", {"a", "b"}},
        {"spaces and tabs kept", " a\t\n\tb ", {" a\t", "\tb "}},
        {"CRLF", "0\r\n/m/a.mp3\r\n", {"0", "/m/a.mp3"}},
        {"CR alone mid-line kept", "a\rb\n", {"a\rb"}},
        {"CR CR LF drops one", "a\r\r\n", {"a\r"}},
        {"CR at the end without LF kept", "a\r", {"a\r"}},
        {"lone CR line", "\r\n", {""}},
        {"line of 100 kB", "0\n" + longLine + "\nnext\n", {"0", longLine, "next"}},
        {"NUL bytes kept inside a line", Nul("a", "b\nc\n"), {Nul("a", "b"), "c"}},
        {"non-UTF-8 bytes", "caf\xe9\n\xff\xfe\n", {"caf\xe9", "\xff\xfe"}},
        {"binary garbage", garbage, garbageLines},
    };
}

// Every case through the file reader, and through the buffer splitter.
TEST(KivLineReader, LinesOfATable)
{
    TempDir dir;
    int n = 0;
    for (const SplitCase& c : SplitCases())
    {
        SCOPED_TRACE(c.label);
        const std::string name = "case" + std::to_string(n++);
        ASSERT_TRUE(WriteBytes(dir.Bytes(name), c.bytes));
        KivLineReader reader(dir.Path(name));
        std::vector<std::string> got;
        wxString line;
        while (reader.Next(line))
            got.push_back(Bytes(line));
        EXPECT_EQ(got, c.lines);
        // Asking again after the end must give false once more, not start over or repeat the last
        // line.
        EXPECT_FALSE(reader.Next(line)) << "stays at the end";

        std::vector<std::string> split;
        KivSplitLines(c.bytes.data(), c.bytes.size(),
                      [&](const char* p, size_t len) { split.emplace_back(p, len); });
        EXPECT_EQ(split, c.lines);
    }
}

TEST(KivLineReader, LinesAcrossReadBlocks)
{
    // Line ends falling on and around the reader's block edges.
    TempDir dir;
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
    {
        // Lengths run 0, 7919, 15838 and so on, and wrap below 70000: i = 9 gives 71271 % 70000 =
        // 1271. Line ends therefore drift through the file instead of keeping a fixed distance,
        // and each third one is a CR LF pair, which a block edge can split.
        std::string line(static_cast<size_t>((i * 7919) % 70000), static_cast<char>('a' + i % 26));
        expected.push_back(line);
        bytes += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    ASSERT_TRUE(WriteBytes(dir.Bytes("big"), bytes));
    KivLineReader reader(dir.Path("big"));
    std::vector<std::string> got;
    const char* data;
    size_t length;
    // NextBytes hands out a pointer and a length; the bytes are copied into got before the next
    // call, so nothing here relies on them lasting longer.
    while (reader.NextBytes(data, length))
        got.emplace_back(data, length);
    EXPECT_EQ(got, expected);
}

TEST(KivLineReader, UnreadableFilesYieldNothingSilently)
{
    // Mode bits stop only an ordinary user.
    if (!KivRunAsOrdinaryUser())
        return;
    TempDir dir;
    ASSERT_EQ(symlink(dir.Bytes("missing").c_str(), dir.Bytes("dangling").c_str()), 0);
    ASSERT_TRUE(WriteBytes(dir.Bytes("locked"), "1\n/m/a.mp3\n"));
    // The mode is taken away after the content is written, since an ordinary user could not open
    // the file for writing afterwards.
    ASSERT_EQ(chmod(dir.Bytes("locked").c_str(), 0), 0);
    ASSERT_TRUE(WriteBytes(dir.Bytes("empty"), ""));
    struct Case
    {
        const char* label;
        wxString path;
        int error; // what Error() tells afterwards
    };
    const Case cases[] = {
        {"missing", dir.Path("missing"), ENOENT},
        {"a dangling link", dir.Path("dangling"), ENOENT},
        {"empty path", wxString(), ENOENT},
        {"mode 0000", dir.Path("locked"), EACCES},
        {"empty file: read to its end", dir.Path("empty"), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        kivtest::LogCapture log;
        KivLineReader reader(c.path);
        wxString line;
        // Next returns false both for an empty file and for one that could not be opened, and
        // nothing is logged in either case. Error() is what tells them apart: 0 for the empty
        // file, the errno value for the others.
        EXPECT_FALSE(reader.Next(line));
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(reader.Error(), c.error) << strerror(reader.Error());
    }
}

// What may stand at a path the user names as a playlist or that the settings
// file takes; made in order, so a link's target is there before the link.
enum class Kind
{
    Fifo,
    Socket,
    Folder,
    Link,     // to target: a name in the folder, or an absolute path
    File,     // holding ListBytes
    Existing  // name is an absolute path already there
};

struct PathCase
{
    const char* label;
    std::string name;
    Kind kind;
    std::string target;
    bool regular; // read as a file; otherwise refused
};

const char ListBytes[] = "VEMO Playlist\n/m/a.mp3\n";

std::vector<PathCase> PathCases()
{
    // A link is judged by what it leads to, so the same kind of entry is refused for the FIFO and
    // read for the list. The names matter too: one containing "fifo" makes OnlyRegularFilesAreRead
    // probe fifo.vepl, which must exist by then for the probe to mean anything.
    return {
        {"a FIFO without a writer", "fifo.vepl", Kind::Fifo, "", false},
        {"a link to the FIFO", "fifo link.vepl", Kind::Link, "fifo.vepl", false},
        {"a link to /dev/zero", "zero.vepl", Kind::Link, "/dev/zero", false},
        {"a link to /dev/urandom", "urandom.vepl", Kind::Link, "/dev/urandom", false},
        {"/dev/zero itself", "/dev/zero", Kind::Existing, "", false},
        {"a socket", "socket.vepl", Kind::Socket, "", false},
        {"a folder", "folder.vepl", Kind::Folder, "", false},
        {"a link to the folder", "folder link.vepl", Kind::Link, "folder.vepl", false},
        {"a regular file", "list.vepl", Kind::File, "", true},
        {"a link to the regular file", "list link.vepl", Kind::Link, "list.vepl", true},
    };
}

// Makes the case's object in dir; its path as bytes.
std::string Make(const TempDir& dir, const PathCase& c)
{
    // Failures in here are reported with EXPECT because the ASSERT macros return without a value,
    // which does not compile in a function returning a string. An existing path such as /dev/zero
    // is used as it is, outside dir.
    const std::string path = c.kind == Kind::Existing ? c.name : dir.Bytes(c.name);
    switch (c.kind)
    {
    case Kind::Fifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << strerror(errno);
        break;
    case Kind::Socket:
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        // Copies at most one byte less than the field holds, and the address was zeroed, so the
        // name stays NUL-terminated even when the length check above has failed.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_GE(sock, 0);
        EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
        close(sock); // the socket's name stays in the folder
        break;
    }
    case Kind::Folder:
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        break;
    case Kind::Link:
    {
        // A bare name is made into a full path inside dir, while a target such as /dev/zero is
        // passed on unchanged.
        const std::string target = c.target[0] == '/' ? c.target : dir.Bytes(c.target);
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    }
    case Kind::File:
        EXPECT_TRUE(WriteBytes(path, ListBytes));
        break;
    case Kind::Existing:
        break;
    }
    return path;
}

// Whether a process holds the FIFO open for reading right now.
bool FifoHasReader(const std::string& fifo)
{
    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open for
    // reading; without the flag the call would wait for a reader. A failure for another reason,
    // such as a missing FIFO, also counts as no reader.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Only a regular file is read: anything else is refused at once, with one
// error naming the path, and is never waited on or read for good.
TEST(KivLineReader, OnlyRegularFilesAreRead)
{
    TempDir dir;
    for (const PathCase& c : PathCases())
    {
        SCOPED_TRACE(c.label);
        const std::string bytes = Make(dir, c);
        const wxString path = KivFromBytes(bytes.data(), bytes.size());
        // Capturing starts before the reader is constructed, so a message logged by its
        // constructor is counted too.
        kivtest::LogCapture log;
        std::vector<std::string> got;
        {
            // The inner block ends the guard together with the reader, so the time limit covers
            // opening, reading and closing but not the comparisons that follow.
            KivHangGuard guard(std::string("Reading ") + c.label);
            KivLineReader reader(path);
            if (c.name.find("fifo") != std::string::npos)
            {
                // Probed while the reader is still alive; after its destruction a descriptor it
                // had kept open would no longer show. The link case probes the same FIFO, since
                // that is where the link leads.
                EXPECT_FALSE(FifoHasReader(dir.Bytes("fifo.vepl"))) << "the reader holds the FIFO open";
            }
            wxString line;
            while (reader.Next(line))
                got.push_back(Bytes(line));
            EXPECT_EQ(reader.Refused(), !c.regular);
            // A refusal shows in Error() as well, as EINVAL, so a caller that looks only there
            // does not take a refused path for an empty file.
            EXPECT_EQ(reader.Error(), c.regular ? 0 : EINVAL) << strerror(reader.Error());
        }
        if (c.regular)
        {
            EXPECT_EQ(got, (std::vector<std::string>{"VEMO Playlist", "/m/a.mp3"}));
            EXPECT_EQ(log.Text(), "");
        }
        else
        {
            EXPECT_TRUE(got.empty()) << got.size() << " lines";
            // Unlike a missing or locked file, which stays silent, a refused path must log exactly
            // one error.
            EXPECT_EQ(log.Errors(), 1) << log.Text();
            EXPECT_TRUE(log.Text().Contains("'" + path + "' is not a regular file")) << log.Text();
        }
    }
}

// The open beneath the reader, which anything else that reads a whole file
// can share: what it reports, and a descriptor that reads as any other.
TEST(KivRegularFile, OpensOnlyARegularFile)
{
    TempDir dir;
    for (const PathCase& c : PathCases())
    {
        SCOPED_TRACE(c.label);
        const std::string path = Make(dir, c);
        // Both start at -2, which is neither a descriptor, nor the -1 expected on refusal, nor the
        // 0 expected in error, so the checks below pass only if the call has set them.
        int fd = -2;
        int error = -2;
        KivOpenResult result;
        {
            KivHangGuard guard(std::string("Opening ") + c.label);
            result = KivOpenRegularFile(path.c_str(), fd, error);
        }
        // Holds for refused paths too: at this level NotRegular is carried by the result alone,
        // and the EINVAL seen in the reader's test does not appear here.
        EXPECT_EQ(error, 0) << strerror(error);
        if (!c.regular)
        {
            EXPECT_EQ(result, KivOpenResult::NotRegular);
            EXPECT_EQ(fd, -1);
            continue;
        }
        ASSERT_EQ(result, KivOpenResult::Opened);
        ASSERT_GE(fd, 0);
        // The mask keeps the access mode and O_NONBLOCK, so equality with O_RDONLY demands a
        // read-only descriptor with that flag off.
        EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY) << "reads block as usual";
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a program the player starts gets no copy";
        char buf[64];
        // The content is 23 bytes and fits the buffer, so a single read returns all of it. It also
        // shows that the descriptor still stands at the start of the file.
        EXPECT_EQ(read(fd, buf, sizeof buf), static_cast<ssize_t>(std::strlen(ListBytes)));
        close(fd);
    }
    int fd = -2;
    int error = 0;
    // A missing file is Failed, not NotRegular, and here error carries the reason. It starts at 0,
    // so ENOENT can only come from the call.
    EXPECT_EQ(KivOpenRegularFile(dir.Bytes("missing").c_str(), fd, error), KivOpenResult::Failed);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(fd, -1);
}

TEST(KivLineReader, AWholeFileReportsNoError)
{
    TempDir dir;
    // There is no LF after the last line, so that line is ended by the end of the file, which must
    // not be reported as an error.
    ASSERT_TRUE(WriteBytes(dir.Bytes("list"), "VEMO Playlist\n/m/a.mp3"));
    KivLineReader reader(dir.Path("list"));
    wxString line;
    EXPECT_EQ(reader.Error(), 0) << "before the first line";
    while (reader.Next(line))
        EXPECT_EQ(reader.Error(), 0);
    EXPECT_EQ(reader.Error(), 0) << "at the end";
}

TEST(KivLineReader, NonUtf8FileName)
{
    // Declared before dir, so it is destroyed after it and stays in force for as long as the
    // folder object exists.
    kivtest::FileNameConvGuard conv;
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.Bytes("caf\xe9 \xff.vepl"), "VEMO Playlist\n/m/\xe9t\xe9.mp3\n"));
    KivLineReader reader(dir.Path("caf\xe9 \xff.vepl"));
    wxString line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "VEMO Playlist");
    ASSERT_TRUE(reader.Next(line));
    // Compared as bytes, because each 0xE9 is held in the line as an escape character and not as
    // the letter U+00E9.
    EXPECT_EQ(Bytes(line), "/m/\xe9t\xe9.mp3");
    EXPECT_FALSE(reader.Next(line));
}
}
