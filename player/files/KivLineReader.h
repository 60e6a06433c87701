#ifndef KIV_LINE_READER_H
#define KIV_LINE_READER_H

#include <wx/file.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>

// The way every text file of the player is read. A line is the bytes before
// the next "\n"; one "\r" right before the "\n" is dropped so files edited on
// Windows load; a non-empty rest after the last "\n" is the last line (a "\r"
// ending it stays). Lines have no length limit, and NUL bytes stay in the
// line like any other byte.

// Splits a buffer held in memory by the same rule, handing each line's bytes
// to onLine.
void KivSplitLines(const char* data, size_t size,
                   const std::function<void(const char* line, size_t length)>& onLine);

// The error code the library kept from a file's last failed call; EIO should
// it have none, so a failure never reads as success. The writers use it too.
int KivFileErrorOf(const wxFile& file);

class KivLineReader
{
public:
    // Only a regular file (or a link to one) is read, and opening it never
    // waits. Anything else at the path (a FIFO, a device, a socket, a folder)
    // yields no lines and is refused with one error through wxLog naming
    // path. A file that cannot be opened (missing, no access) yields no lines
    // and logs nothing.
    explicit KivLineReader(const wxString& path);

    // The next line as text (bytes through KivFromBytes); false at the end of
    // the file or after the first read error. Lines read before an error
    // stand; an unfinished line cut off by the error is dropped.
    bool Next(wxString& line);

    // The same, as bytes valid until the next call.
    bool NextBytes(const char*& data, size_t& length);

    // Why the file could not be read: the system's error code of the open or
    // the read that failed, EINVAL for a file refused as no regular file, 0
    // while none has (a whole file ends with 0). The lines yielded are the
    // same either way; a caller that must not mistake an unreadable file for
    // an empty one asks here.
    int Error() const { return m_error; }

    // Whether the path was refused as no regular file; the refusal has been
    // logged already, so a caller adds no message of its own for it.
    bool Refused() const { return m_refused; }

private:
    bool Fill();

    wxFile m_file;
    std::string m_buffer;
    size_t m_begin = 0;   // start of the next line in m_buffer
    size_t m_scanned = 0; // bytes after m_begin known to hold no "\n"
    bool m_atEnd = false;
    bool m_failed = false;
    bool m_refused = false;
    int m_error = 0;
};

#endif
