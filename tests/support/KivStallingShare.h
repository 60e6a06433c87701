#ifndef KIV_STALLING_SHARE_H
#define KIV_STALLING_SHARE_H

#include <wx/string.h>

#include <sys/types.h>

#include <climits>
#include <string>
#include <vector>

// A file on a FUSE file system of its own whose reads stall on demand, as on
// a share that stops answering. The file system runs in a child process
// (tests/stallfs), so killing it ends every stalled read with an error.
// While Stall(true) holds, each read that touches the bytes [from, to) waits
// until Stall(false) or until maxStallSeconds have passed. The mount needs
// /dev/fuse, fusermount3 and the right to mount.
class KivStallingShare
{
public:
    // Serves a copy of source under a folder named folderName.
    KivStallingShare(const wxString& source, const wxString& folderName,
                     off_t from = 0, off_t to = LLONG_MAX, int maxStallSeconds = 20);
    ~KivStallingShare();
    KivStallingShare(const KivStallingShare&) = delete;
    KivStallingShare& operator=(const KivStallingShare&) = delete;

    bool Mounted() const { return m_mounted; }
    // Whether the machine lets no one here mount a FUSE file system (no
    // /dev/fuse, or no right to mount), as opposed to one that failed.
    bool Unavailable() const { return m_unavailable; }
    // Why the mount failed.
    const wxString& Problem() const { return m_problem; }
    // The served file's path.
    const wxString& Path() const { return m_path; }

    void Stall(bool on);
    // How many reads have begun to stall so far.
    int StallsBegun() const;
    // Stalls on, then waits until a read is held; false when none came.
    bool StallNextRead(int timeoutMs = 5000);

private:
    wxString m_state;
    wxString m_mountpoint;
    wxString m_path;
    wxString m_problem;
    long m_pid = -1;
    bool m_mounted = false;
    bool m_unavailable = false;
};

// In a test body: goes on with a mounted share, skips the test where the
// machine gives no FUSE, and fails it where the file system failed.
#define KIV_REQUIRE_STALLING_SHARE(share)                                    \
    do                                                                       \
    {                                                                        \
        if ( !(share).Mounted() )                                            \
        {                                                                    \
            if ( (share).Unavailable() )                                     \
                GTEST_SKIP() << (share).Problem().utf8_string();             \
            FAIL() << (share).Problem().utf8_string();                       \
        }                                                                    \
    } while ( false )

// A tone as an mp3 whose stream reads often: at 320 kbit/s the parser's
// 64 KiB blocks last 1.6 s each, so a stall soon holds a playing stream.
wxString KivMakeHighRateMp3(const wxString& folder, const wxString& name, double seconds,
                            bool lengthHeader = true);

// The event loop's long waits: a 10 ms timer notes each gap between two of
// its ticks that is longer than the bound. A handler that blocks shows as one
// such gap.
class KivLoopWatch
{
public:
    explicit KivLoopWatch(int boundMs = 500);
    ~KivLoopWatch();
    KivLoopWatch(const KivLoopWatch&) = delete;
    KivLoopWatch& operator=(const KivLoopWatch&) = delete;

    // Forgets the gaps seen so far.
    void Reset();
    // The gaps over the bound, in milliseconds, the one still open included.
    std::vector<long> LongGaps();
    // The same as text, for a failure message.
    std::string Describe();

private:
    struct State;
    State* m_state;
};

#endif
