#include "player/files/KivSettingsFile.h"

#include "player/files/KivText.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wxcrt.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

const char KivSettingsFileName[] = "settings.vemo";

namespace
{
const char FolderName[] = "VEMO";
const size_t FlushSize = 1024 * 1024;

wxString Join(const wxString& base, const wxString& name)
{
    const wxString sep = wxFileName::GetPathSeparator();
    if (base.EndsWith(sep))
        return base + name;
    return base + sep + name;
}

// wxFile::Write reports a failed write itself; a short one it returns
// quietly, so the rest is written until the system refuses it.
bool WriteAll(wxFile& file, std::string& buffer)
{
    const char* p = buffer.data();
    size_t left = buffer.size();
    while (left > 0)
    {
        const size_t n = file.Write(p, left);
        if (n == 0)
            return false;
        p += n;
        left -= n;
    }
    buffer.clear();
    return true;
}

// The mode the new file gets: the old file's, or what a plain create would give.
int ModeFor(const wxString& path)
{
    wxStructStat st;
    if (wxStat(path, &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary file goes unless it was renamed into place.
class TempFileGuard
{
public:
    explicit TempFileGuard(const wxString& path) : m_path(path) {}
    ~TempFileGuard()
    {
        if (!m_path.empty())
            wxRemoveFile(m_path);
    }
    void Release() { m_path.clear(); }

private:
    wxString m_path;
};

// The variable's bytes as a path: wxGetEnv converts through the C library's
// locale and loses a value that is not valid there.
bool GetEnvPath(const char* name, wxString& value)
{
    const char* bytes = std::getenv(name);
    if (!bytes)
        return false;
    value = KivFromBytes(bytes, std::strlen(bytes));
    return true;
}
}

bool KivLocateSettings(KivSettingsLocation& where)
{
    const wxString sep = wxFileName::GetPathSeparator();
    wxString value;
    if (GetEnvPath("APPDATA", value) && !value.empty())
    {
        // Joined as they stand, as on the system that defines the variable.
        where.folder = value + sep + FolderName;
        where.file = where.folder + sep + KivSettingsFileName;
        where.fromAppData = true;
        return true;
    }
    wxString base;
    if (GetEnvPath("XDG_CONFIG_HOME", value) && wxIsAbsolutePath(value))
        base = value;
    else
    {
        wxString home;
        if (!GetEnvPath("HOME", home) || home.empty())
            home = wxGetHomeDir();
        if (home.empty())
            return false;
        base = Join(home, ".config");
    }
    where.folder = Join(base, FolderName);
    where.file = where.folder + sep + KivSettingsFileName;
    where.fromAppData = false;
    return true;
}

bool KivEnsureSettingsFolder(const KivSettingsLocation& where)
{
    if (wxFileName::DirExists(where.folder))
        return true;
    wxFileName::Mkdir(where.folder, 0777, where.fromAppData ? 0 : wxPATH_MKDIR_FULL);
    return wxFileName::DirExists(where.folder);
}

bool KivParseRandomLine(const wxString& line, bool& random)
{
    wxString::const_iterator it = line.begin();
    const wxString::const_iterator end = line.end();
    // The white space of the C locale, as scanf skips it.
    while (it != end && (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\v' ||
                         *it == '\f' || *it == '\r'))
        ++it;
    if (it != end && (*it == '+' || *it == '-'))
        ++it;
    bool digits = false;
    bool nonzero = false;
    for (; it != end && *it >= '0' && *it <= '9'; ++it)
    {
        digits = true;
        if (*it != '0')
            nonzero = true;
    }
    if (!digits)
        return false;
    random = nonzero;
    return true;
}

wxString KivFormatRandomLine(bool random)
{
    return wxString::Format("%d", random ? 1 : 0);
}

bool KivWriteLineFile(const wxString& path, const wxString& firstLine, size_t count,
                      const std::function<wxString(size_t)>& lineAt)
{
    // wxTempFile::Commit removes the old file before the rename, so a process
    // killed in between leaves none. A temporary file beside it (so the
    // rename never crosses file systems) and one rename() replace it whole.
    // The trailing dot keeps the whole name in the prefix.
    wxFile file;
    const wxString temp = wxFileName::CreateTempFileName(path + ".", &file);
    if (temp.empty() || !file.IsOpened())
        return false; // reported by the library
    TempFileGuard guard(temp);
    std::string buffer;
    buffer.reserve(FlushSize + 4096);
    KivAppendBytes(firstLine, buffer);
    buffer += '\n';
    for (size_t i = 0; i < count; ++i)
    {
        KivAppendBytes(lineAt(i), buffer);
        buffer += '\n';
        if (buffer.size() >= FlushSize && !WriteAll(file, buffer))
            return false;
    }
    if (!WriteAll(file, buffer) || !file.Flush() || !file.Close())
        return false;
    if (wxChmod(temp, static_cast<mode_t>(ModeFor(path))) != 0)
    {
        wxLogSysError(_("Failed to set permissions for the file \"%s\""), temp);
        return false;
    }
    // wxRenameFile would copy over the old file when rename() fails, which is
    // the non-atomic replacement this avoids.
    if (wxRename(temp, path) != 0)
    {
        wxLogSysError(_("File '%s' couldn't be renamed '%s'"), temp, path);
        return false;
    }
    guard.Release();
    return true;
}
