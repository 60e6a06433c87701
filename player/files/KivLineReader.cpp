/*
 * Splits bytes into lines, either from a buffer in memory or block by block from a file. For a
 * file, the constructor opens it, Next turns into text what NextBytes finds, and NextBytes calls
 * Fill whenever the buffer holds no further newline. The reading calls share one buffer and two
 * offsets into it, so bytes handed out last only until the next call.
 */
#include "player/files/KivLineReader.h"

#include "player/files/KivRegularFile.h"
#include "player/files/KivText.h"

#include <wx/log.h>

#include <cerrno>
#include <cstring>

namespace
{
const size_t BlockSize = 256 * 1024;

// Drops one "\r" at most: "a\r\r" gives "a\r". The length test keeps an empty line from reading
// the byte before it.
size_t WithoutCarriageReturn(const char* line, size_t length)
{
    return length > 0 && line[length - 1] == '\r' ? length - 1 : length;
}
}

void KivSplitLines(const char* data, size_t size,
                   const std::function<void(const char* line, size_t length)>& onLine)
{
    const char* p = data;
    const char* const end = data + size;
    while (p < end)
    {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl)
        {
            onLine(p, end - p);
            return;
        }
        onLine(p, WithoutCarriageReturn(p, nl - p));
        p = nl + 1;
    }
}

int KivFileErrorOf(const wxFile& file)
{
    return file.GetLastError() != 0 ? file.GetLastError() : EIO;
}

KivLineReader::KivLineReader(const wxString& path)
{
    // Set before the open, so that every path but Opened leaves Fill returning false without
    // touching the file.
    m_atEnd = true;
    // The name goes to the system as wxFile would pass it; one that cannot
    // be converted names no file.
    const wxCharBuffer name = path.fn_str();
    if (!name.data())
    {
        m_error = ENOENT;
        return;
    }
    int fd = -1;
    switch (KivOpenRegularFile(name.data(), fd, m_error))
    {
    case KivOpenResult::Opened:
        m_file.Attach(fd);
        m_atEnd = false;
        break;
    case KivOpenResult::NotRegular:
        // A file that cannot be opened is passed over in silence; this one is
        // there by the name the user gave and would never read, so the user
        // hears why nothing came of it.
        wxLogError("'%s' is not a regular file; it was not read", path);
        m_refused = true;
        m_error = EINVAL;
        break;
    case KivOpenResult::Failed:
        break;
    }
}

bool KivLineReader::Fill()
{
    if (m_atEnd)
        return false;
    // Drops the lines already handed out. m_scanned counts from m_begin, so it still holds after
    // the move.
    if (m_begin > 0)
    {
        m_buffer.erase(0, m_begin);
        m_begin = 0;
    }
    const size_t old = m_buffer.size();
    m_buffer.resize(old + BlockSize);
    ssize_t got;
    {
        wxLogNull quiet;
        got = m_file.Read(&m_buffer[old], BlockSize);
    }
    if (got == wxInvalidOffset || got <= 0)
    {
        m_buffer.resize(old);
        m_atEnd = true;
        // Zero bytes is the plain end of the file; anything else that gets here is an error.
        m_failed = got != 0;
        if (m_failed)
            m_error = KivFileErrorOf(m_file);
        m_file.Close();
        return false;
    }
    m_buffer.resize(old + static_cast<size_t>(got));
    return true;
}

bool KivLineReader::NextBytes(const char*& data, size_t& length)
{
    for (;;)
    {
        const size_t from = m_begin + m_scanned;
        const char* base = m_buffer.data();
        const char* nl = static_cast<const char*>(
            std::memchr(base + from, '\n', m_buffer.size() - from));
        if (nl)
        {
            const size_t end = nl - base;
            data = base + m_begin;
            length = WithoutCarriageReturn(data, end - m_begin);
            m_begin = end + 1;
            m_scanned = 0;
            return true;
        }
        // The next search starts at the new bytes, so a long line isn't searched again from its
        // start with each block. With "ab\ncd" and "ab" handed out, m_begin is 3 and m_scanned
        // becomes 2; after Fill the search starts at offset 2.
        m_scanned = m_buffer.size() - m_begin;
        if (!Fill())
            break;
    }
    if (m_begin < m_buffer.size() && !m_failed)
    {
        data = m_buffer.data() + m_begin;
        length = m_buffer.size() - m_begin;
        m_begin = m_buffer.size();
        m_scanned = 0;
        return true;
    }
    // Leaves nothing to hand out, so later calls return false too.
    m_begin = m_buffer.size();
    m_scanned = 0;
    return false;
}

bool KivLineReader::Next(wxString& line)
{
    const char* data;
    size_t length;
    if (!NextBytes(data, length))
        return false;
    line = KivFromBytes(data, length);
    return true;
}
