// A read-only file system of one file, for tests of reads that stall as on a
// share that stops answering: while the stall file exists, every read that
// touches the bytes from STALL_FROM up to STALL_TO waits until the file is
// gone or the longest stall has passed, then answers as usual. Each stalled
// read appends its offset to the log, so a test can wait until the reader is
// really blocked.
//
//   vemo_stall_fs SOURCE STATE_FOLDER STALL_FROM STALL_TO MAX_STALL_S MOUNTPOINT
//
// SOURCE is read once at start; the file system serves it under its own name.
// STATE_FOLDER/stall switches the stalls on, STATE_FOLDER/stalls is the log.
#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char* g_data;
static off_t g_size;
static char g_name[NAME_MAX + 2];
static char g_stallFile[PATH_MAX];
static char g_logFile[PATH_MAX];
static off_t g_stallFrom;
static off_t g_stallTo;
static double g_maxStall;

static double Now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int Stalling(void)
{
    return access(g_stallFile, F_OK) == 0;
}

static void LogStall(off_t offset)
{
    const int fd = open(g_logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if ( fd < 0 )
        return;
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", (long long)offset);
    if ( write(fd, line, (size_t)n) != n )
        perror("stall log");
    close(fd);
}

static int DoGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    if ( strcmp(path, "/") == 0 )
    {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if ( strcmp(path, g_name) == 0 )
    {
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = g_size;
        return 0;
    }
    return -ENOENT;
}

static int DoReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                     struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if ( strcmp(path, "/") != 0 )
        return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, g_name + 1, NULL, 0, 0);
    return 0;
}

static int DoOpen(const char* path, struct fuse_file_info* fi)
{
    if ( strcmp(path, g_name) != 0 )
        return -ENOENT;
    if ( (fi->flags & O_ACCMODE) != O_RDONLY )
        return -EACCES;
    // Every read comes here, none is answered from the page cache.
    fi->direct_io = 1;
    return 0;
}

static int DoRead(const char* path, char* buf, size_t size, off_t offset,
                  struct fuse_file_info* fi)
{
    (void)fi;
    if ( strcmp(path, g_name) != 0 )
        return -ENOENT;
    if ( offset + (off_t)size > g_stallFrom && offset < g_stallTo && Stalling() )
    {
        LogStall(offset);
        struct fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
        const double until = Now() + g_maxStall;
        while ( Stalling() && Now() < until && !fuse_interrupted() &&
                !fuse_session_exited(session) )
            usleep(5000);
    }
    if ( offset >= g_size )
        return 0;
    if ( offset + (off_t)size > g_size )
        size = (size_t)(g_size - offset);
    memcpy(buf, g_data + offset, size);
    return (int)size;
}

static const struct fuse_operations g_ops = {
    .getattr = DoGetattr,
    .open = DoOpen,
    .read = DoRead,
    .readdir = DoReaddir,
};

int main(int argc, char** argv)
{
    if ( argc != 7 )
    {
        fprintf(stderr, "usage: %s SOURCE STATE_FOLDER STALL_FROM STALL_TO MAX_STALL_S MOUNTPOINT\n",
                argv[0]);
        return 2;
    }
    // The test that started us may die without cleaning up: go with it, and
    // auto_unmount takes the mount away.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    FILE* source = fopen(argv[1], "rb");
    if ( !source || fseeko(source, 0, SEEK_END) != 0 || (g_size = ftello(source)) < 0 ||
         fseeko(source, 0, SEEK_SET) != 0 )
    {
        perror(argv[1]);
        return 1;
    }
    g_data = malloc(g_size ? (size_t)g_size : 1);
    if ( !g_data || fread(g_data, 1, (size_t)g_size, source) != (size_t)g_size )
    {
        perror(argv[1]);
        return 1;
    }
    fclose(source);
    const char* base = strrchr(argv[1], '/');
    snprintf(g_name, sizeof g_name, "/%s", base ? base + 1 : argv[1]);
    snprintf(g_stallFile, sizeof g_stallFile, "%s/stall", argv[2]);
    snprintf(g_logFile, sizeof g_logFile, "%s/stalls", argv[2]);
    g_stallFrom = (off_t)strtoll(argv[3], NULL, 10);
    g_stallTo = (off_t)strtoll(argv[4], NULL, 10);
    g_maxStall = strtod(argv[5], NULL);

    char* fuseArgv[] = { argv[0], "-f", "-o", "ro,auto_unmount,fsname=vemo_stall_fs", argv[6], NULL };
    return fuse_main(5, fuseArgv, &g_ops, NULL);
}
