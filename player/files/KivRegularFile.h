#ifndef KIV_REGULAR_FILE_H
#define KIV_REGULAR_FILE_H

// Opening a file that the player reads as a whole (a playlist, the settings
// file) without ever waiting. A FIFO blocks open() until a writer comes and a
// device such as /dev/zero never ends: neither is a file the player can read,
// so only a regular file (a link to one counts) is opened.

enum class KivOpenResult
{
    Opened,     // fd is open for reading
    NotRegular, // a FIFO, socket, device or folder: not opened, or closed again
    Failed      // the system refused; error says why (ENOENT: no such file)
};

// path is the name's bytes as the system takes them. The path is judged by
// stat() before anything is opened, so a device is never opened at all (an
// open alone may act on one: a serial line resets what hangs on it). Should
// the path change in between, the open cannot wait (O_NONBLOCK) nor take a
// terminal for the process (O_NOCTTY), and fstat() judges what it reached.
// On Opened, fd is O_CLOEXEC with reads that block as usual, and the caller
// closes it; otherwise fd is -1. error is the system's error code on Failed,
// 0 otherwise.
KivOpenResult KivOpenRegularFile(const char* path, int& fd, int& error);

#endif
