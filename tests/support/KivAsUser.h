#ifndef KIV_AS_USER_H
#define KIV_AS_USER_H

// Root ignores mode bits, so a case about them runs as an ordinary user: the
// test program runs itself once more as uid and gid 65534 (through util-linux
// setpriv), filtered down to the calling test.
//
//     TEST(Suite, Case)
//     {
//         if ( !KivRunAsOrdinaryUser() )
//             return; // the child ran the body; its failures are reported
//         ... the body, as an ordinary user ...
//     }
//
// Header only: the unit tests have no GUI support library to link.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kivasuser
{
const char MarkVariable[] = "VEMO_AS_USER_MARK";
const uid_t User = 65534;
const gid_t Group = 65534;

inline int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

inline void RemoveTree(const std::string& path)
{
    nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

inline bool CopyFile(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if ( !in )
        return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[4096];
    size_t n;
    while ( ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0 )
        ok = std::fwrite(buf, 1, n, out) == n;
    std::fclose(in);
    if ( out )
        ok = std::fclose(out) == 0 && ok;
    return ok;
}

// The environment for the child, with these names set (empty value: unset).
inline std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::string> env;
    for ( char** e = environ; *e; ++e )
    {
        const std::string entry = *e;
        bool replaced = false;
        for ( const auto& s : set )
            replaced = replaced || entry.compare(0, s.first.size() + 1, s.first + "=") == 0;
        if ( !replaced )
            env.push_back(entry);
    }
    for ( const auto& s : set )
        if ( !s.second.empty() )
            env.push_back(s.first + "=" + s.second);
    return env;
}
}

inline bool KivRunAsOrdinaryUser(int timeoutSeconds = 300)
{
    using namespace kivasuser;
    if ( const char* mark = std::getenv(MarkVariable) )
    {
        // The child: show that the body ran, and as whom.
        if ( geteuid() == 0 )
        {
            ADD_FAILURE() << "still root in the child";
            return false;
        }
        const int fd = open(mark, O_WRONLY | O_CREAT, 0600);
        if ( fd >= 0 )
            close(fd);
        return true;
    }
    if ( geteuid() != 0 )
        return true; // an ordinary user already

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if ( len <= 0 )
    {
        ADD_FAILURE() << "cannot name this test program";
        return false;
    }
    exe[len] = '\0';

    // A folder of the user's own for its home, its temporary files and the
    // mark, removed with whatever the child leaves in it. Under /tmp, which
    // every user reaches; root's own TMPDIR may be closed to others.
    std::string scratch = "/tmp/vemo-user-XXXXXX";
    if ( !mkdtemp(&scratch[0]) || chown(scratch.c_str(), User, Group) != 0 )
    {
        ADD_FAILURE() << "cannot make a folder for the ordinary user: " << std::strerror(errno);
        return false;
    }
    const std::string mark = scratch + "/ran";

    std::vector<std::pair<std::string, std::string>> set = {
        {MarkVariable, mark},
        {"HOME", scratch},
        {"TMPDIR", scratch},
        {"XDG_RUNTIME_DIR", ""},
    };
    // The display's cookie, where the user may read it.
    if ( const char* auth = std::getenv("XAUTHORITY") )
    {
        const std::string copy = scratch + "/Xauthority";
        if ( CopyFile(auth, copy) && chown(copy.c_str(), User, Group) == 0 )
            set.push_back({"XAUTHORITY", copy});
    }
    const std::vector<std::string> env = ChildEnvironment(set);
    std::vector<char*> envp;
    for ( const std::string& e : env )
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string reuid = "--reuid=" + std::to_string(User);
    const std::string regid = "--regid=" + std::to_string(Group);
    const char* argv[] = {"setpriv", reuid.c_str(), regid.c_str(), "--clear-groups",
                          exe, filter.c_str(), nullptr};

    std::fflush(nullptr);
    const pid_t pid = fork();
    if ( pid == 0 )
    {
        execvpe("setpriv", const_cast<char* const*>(argv), envp.data());
        _exit(127);
    }
    if ( pid < 0 )
    {
        ADD_FAILURE() << "fork failed";
        RemoveTree(scratch);
        return false;
    }
    // Polls for the child's end: nothing else here is waited on.
    int status = 0;
    pid_t done = 0;
    const time_t until = time(nullptr) + timeoutSeconds;
    while ( (done = waitpid(pid, &status, WNOHANG)) == 0 && time(nullptr) < until )
    {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if ( done == 0 )
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the run as an ordinary user did not end within " << timeoutSeconds << " s";
    }
    else
    {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the run as an ordinary user failed (status " << status << "); its output is above";
        EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "the test did not run as an ordinary user";
    }
    RemoveTree(scratch);
    return false;
}

#endif
