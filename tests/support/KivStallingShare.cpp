/*
 * Runs a FUSE file system in a child process and steers it through files in a state folder: while
 * "stall" exists reads are to be held, and each line in "stalls" counts as one that began to wait.
 * The constructor settles whether the share is mounted, unavailable or failed, and the destructor
 * lifts the stall before it ends the child. The rest makes an mp3 that is read at a high rate and
 * times the event loop by its timer ticks.
 */
#include "KivStallingShare.h"
#include "KivTestSupport.h"

#include <wx/filename.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Beside the test program, where the build puts it, unless named otherwise.
wxString FileSystemProgram()
{
    wxString program;
    if ( wxGetEnv("VEMO_STALL_FS", &program) && !program.empty() )
        return program;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating zero, so one byte of the buffer is kept back for it. Without
    // an answer the bare name is left to the PATH search of execvp in KivSpawn.
    if ( n <= 0 )
        return "vemo_stall_fs";
    self[n] = '\0';
    return wxFileName(wxString(self, wxConvLibc)).GetPath() + "/vemo_stall_fs";
}
}

KivStallingShare::KivStallingShare(const wxString& source, const wxString& folderName,
                                   off_t from, off_t to, int maxStallSeconds)
{
    m_state = KivTempDir();
    m_mountpoint = KivTempDir() + "/" + folderName;
    m_path = m_mountpoint + "/" + wxFileName(source).GetFullName();
    if ( !wxFileName::Mkdir(m_mountpoint) )
    {
        m_problem = "no mount point";
        return;
    }
    // A machine without FUSE for us is told apart from a file system that
    // failed: the first skips the stall tests, the second fails them.
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if ( fuse < 0 )
    {
        m_unavailable = true;
        m_problem = wxString::Format("this machine gives no FUSE: /dev/fuse: %s", strerror(errno));
        return;
    }
    close(fuse);
    const wxString program = FileSystemProgram();
    wxArrayString argv;
    argv.Add(program);
    argv.Add(source);
    argv.Add(m_state);
    argv.Add(wxString::Format("%lld", static_cast<long long>(from)));
    argv.Add(wxString::Format("%lld", static_cast<long long>(to)));
    argv.Add(wxString::Format("%d", maxStallSeconds));
    argv.Add(m_mountpoint);
    const wxString errors = m_state + "/stderr.txt";
    m_pid = KivSpawn(argv, errors);
    bool ended = false;
    // Mounted means that the served file shows up within ten seconds while the child lives. A
    // child that ends also makes the predicate true, to stop the wait at once, and "ended" then
    // turns the result to false.
    m_mounted = m_pid > 0 && KivWaitFor([&] {
        int status = 0;
        if ( waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG) == m_pid )
        {
            ended = true;
            return true;
        }
        return wxFileName::FileExists(m_path);
    }, 10000) && !ended;
    // The child has been reaped, so its number may pass to another process; -1 keeps the
    // destructor from signalling that one.
    if ( ended )
        m_pid = -1;
    if ( !m_mounted && KivReadBytes(errors).find("not permitted") != std::string::npos )
        m_unavailable = true;
    if ( !m_mounted )
        m_problem = wxString::Format(
            "%s did not mount a FUSE file system on %s (it needs /dev/fuse, fusermount3 from "
            "the fuse3 package and the right to mount): %s",
            program, m_mountpoint, KivReadBytes(errors));
}

KivStallingShare::~KivStallingShare()
{
    Stall(false);
    if ( m_pid > 0 )
    {
        kill(static_cast<pid_t>(m_pid), SIGTERM);
        KivWaitExit(m_pid, 5000);
    }
    // auto_unmount takes the mount away once the file system ends; this is
    // for a file system that could not say goodbye.
    const std::string where(m_mountpoint.fn_str());
    umount2(where.c_str(), MNT_DETACH);
}

void KivStallingShare::Stall(bool on)
{
    const wxString control = m_state + "/stall";
    // The file's existence is the whole signal. The test before removal matters because the
    // destructor calls this even when no stall is on.
    if ( on )
        KivWriteBytes(control, "");
    else if ( wxFileName::FileExists(control) )
        wxRemoveFile(control);
}

int KivStallingShare::StallsBegun() const
{
    const wxString file = m_state + "/stalls";
    if ( !wxFileName::FileExists(file) )
        return 0;
    const std::string log = KivReadBytes(file);
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
}

bool KivStallingShare::StallNextRead(int timeoutMs)
{
    // Counted before the stall goes on: a read held at once would otherwise be in the count
    // already, and the wait would miss it.
    const int before = StallsBegun();
    Stall(true);
    return KivWaitFor([&] { return StallsBegun() > before; }, timeoutMs);
}

wxString KivMakeHighRateMp3(const wxString& folder, const wxString& name, double seconds,
                            bool lengthHeader)
{
    std::vector<const char*> options{"--resample", "44.1", "-b", "320"};
    if ( !lengthHeader )
        options.push_back("-t");
    return KivMakeMp3(folder, name, seconds, options);
}

struct KivLoopWatch::State
{
    using Clock = std::chrono::steady_clock;
    wxTimer timer;
    Clock::time_point last = Clock::now();
    std::vector<long> gaps;
    long boundMs;

    long Since() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count());
    }
};

KivLoopWatch::KivLoopWatch(int boundMs)
    : m_state(new State)
{
    m_state->boundMs = boundMs;
    State* state = m_state;
    m_state->timer.Bind(wxEVT_TIMER, [state](wxTimerEvent&) {
        // Measured before "last" moves on. With a bound of 500, a handler that blocks for 700 ms
        // delays the tick and leaves a gap of about 700.
        const long gap = state->Since();
        if ( gap > state->boundMs )
            state->gaps.push_back(gap);
        state->last = State::Clock::now();
    });
    m_state->timer.Start(10);
}

KivLoopWatch::~KivLoopWatch()
{
    m_state->timer.Stop();
    delete m_state;
}

void KivLoopWatch::Reset()
{
    m_state->gaps.clear();
    m_state->last = State::Clock::now();
}

std::vector<long> KivLoopWatch::LongGaps()
{
    // Works on a copy, so the open gap is reported but not stored; the tick that ends it records
    // its full length.
    std::vector<long> gaps = m_state->gaps;
    const long open = m_state->Since();
    if ( open > m_state->boundMs )
        gaps.push_back(open);
    return gaps;
}

std::string KivLoopWatch::Describe()
{
    std::string text;
    for ( long gap : LongGaps() )
        text += (text.empty() ? "" : ", ") + std::to_string(gap) + " ms";
    return text.empty() ? "no long gap" : "long gaps: " + text;
}
