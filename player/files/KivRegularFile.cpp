#include "player/files/KivRegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KivOpenResult KivOpenRegularFile(const char* path, int& fd, int& error)
{
    fd = -1;
    error = 0;
    struct stat st;
    if (stat(path, &st) != 0)
    {
        error = errno;
        return KivOpenResult::Failed;
    }
    if (!S_ISREG(st.st_mode))
        return KivOpenResult::NotRegular;
    const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
    {
        error = errno;
        return KivOpenResult::Failed;
    }
    if (fstat(opened, &st) != 0)
    {
        error = errno;
        close(opened);
        return KivOpenResult::Failed;
    }
    if (!S_ISREG(st.st_mode))
    {
        close(opened);
        return KivOpenResult::NotRegular;
    }
    // Linux's own file systems ignore O_NONBLOCK on a regular file, but a
    // file system in user space is handed the flag and may honour it; a read
    // answered with EAGAIN would pass for a failure.
    const int flags = fcntl(opened, F_GETFL);
    if (flags != -1)
        fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    fd = opened;
    return KivOpenResult::Opened;
}
