#include "player/files/KivSettingsFile.h"

#include "player/files/KivLineReader.h"
#include "player/files/KivText.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wxcrt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

// wxFile reports a failed call itself, naming a descriptor; the caller names
// the user's file instead. A short write is returned quietly, so the rest is
// written until the system refuses it. 0, or the error code.
int WriteAll(wxFile& file, std::string& buffer)
{
    wxLogNull quiet;
    const char* p = buffer.data();
    size_t left = buffer.size();
    while (left > 0)
    {
        const size_t n = file.Write(p, left);
        if (n == 0)
            return KivFileErrorOf(file);
        p += n;
        left -= n;
    }
    buffer.clear();
    return 0;
}

// Every line, in blocks: 0, or the error code of the write that failed.
int WriteLines(wxFile& file, const wxString& firstLine, size_t count,
               const std::function<wxString(size_t)>& lineAt)
{
    std::string buffer;
    buffer.reserve(FlushSize + 4096);
    KivAppendBytes(firstLine, buffer);
    buffer += '\n';
    for (size_t i = 0; i < count; ++i)
    {
        KivAppendBytes(lineAt(i), buffer);
        buffer += '\n';
        if (buffer.size() >= FlushSize)
        {
            if (const int err = WriteAll(file, buffer))
                return err;
        }
    }
    return WriteAll(file, buffer);
}

// To the disk, then closed: 0, or the error code.
int Finish(wxFile& file)
{
    wxLogNull quiet;
    if (!file.Flush() || !file.Close())
        return KivFileErrorOf(file);
    return 0;
}

// What a plain create gives a new file.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Reasons a temporary file cannot be made beside a file that the user may
// write, which do not stop writing the file itself: the folder refuses new
// names, or the temporary name is longer than the file system allows. Want
// of descriptors or space is no such reason: cutting the old file short
// then would lose it.
bool OnlyTheTemporaryFileIsRefused(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// The plain write: the file cut to zero length and written where it stands.
bool WriteInPlace(const wxString& path, const wxString& firstLine, size_t count,
                  const std::function<wxString(size_t)>& lineAt)
{
    wxFile file;
    bool created;
    {
        wxLogNull quiet;
        created = file.Create(path, true, wxS_DEFAULT);
    }
    if (!created)
    {
        wxLogSysError(KivFileErrorOf(file), _("can't create file '%s'"), path);
        return false;
    }
    int err = WriteLines(file, firstLine, count, lineAt);
    if (err == 0)
        err = Finish(file);
    if (err != 0)
    {
        wxLogSysError(err, _("Write error on file '%s'"), path);
        return false;
    }
    return true;
}

// The temporary file goes unless it was renamed into place.
class TempFileGuard
{
public:
    explicit TempFileGuard(const std::string& path) : m_path(path) {}
    ~TempFileGuard()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    void Release() { m_path.clear(); }

private:
    std::string m_path;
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
    // The names go to the system as wxFile would pass them.
    const wxCharBuffer target = path.fn_str();
    if (target.length() == 0)
    {
        wxLogSysError(ENOENT, _("can't create file '%s'"), path);
        return false;
    }
    // rename() replaces a file whatever its own permission bits say: a file
    // that the user may not write is refused, as opening it would be.
    struct stat old;
    const bool exists = stat(target.data(), &old) == 0;
    if (exists && access(target.data(), W_OK) != 0)
    {
        const int err = errno;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return false;
    }
    // wxTempFile::Commit removes the old file before the rename, so a process
    // killed in between leaves none. A temporary file beside it (so the
    // rename never crosses file systems) and one rename() replace it whole.
    // The temporary name is the whole name, a dot and six random characters.
    std::string temp(target.data(), target.length());
    temp += ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0)
    {
        const int err = errno;
        if (OnlyTheTemporaryFileIsRefused(err))
            return WriteInPlace(path, firstLine, count, lineAt);
        wxLogSysError(err, _("can't create file '%s'"), path);
        return false;
    }
    TempFileGuard guard(temp);
    wxFile file(fd);
    int err = WriteLines(file, firstLine, count, lineAt);
    if (err == 0)
    {
        // The old file's bits, or what a plain create would give.
        const mode_t mode = exists ? (old.st_mode & 07777) : NewFileMode();
        if (fchmod(fd, mode) != 0)
        {
            const int chmodErr = errno;
            wxLogSysError(chmodErr, _("Failed to set permissions for the file \"%s\""), path);
            return false;
        }
        err = Finish(file);
    }
    if (err != 0)
    {
        wxLogSysError(err, _("Write error on file '%s'"), path);
        return false;
    }
    // wxRenameFile would copy over the old file when rename() fails, which is
    // the non-atomic replacement this avoids.
    if (rename(temp.c_str(), target.data()) != 0)
    {
        const int renameErr = errno;
        wxLogSysError(renameErr, "can't replace file '%s'", path);
        return false;
    }
    guard.Release();
    return true;
}

bool KivReportUnreadableSettings(const wxString& file, int errorCode)
{
    if (errorCode == 0)
        return false;
    wxLogSysError(errorCode, "Could not read the library file '%s'", file);
    return true;
}

wxString KivSetAsideName(const KivSettingsLocation& where)
{
    return where.file + ".old";
}

bool KivSetAsideSettings(const KivSettingsLocation& where)
{
    const wxString aside = KivSetAsideName(where);
    // A plain rename: wxRenameFile would fall back to copying.
    if (wxRename(where.file, aside) == 0)
    {
        wxLogWarning("The library file '%s' could not be read; it was kept as '%s', "
                     "and the library is saved in a new file",
                     where.file, aside);
        return true;
    }
    const int err = errno;
    if (err == ENOENT)
        return true; // gone meanwhile: nothing left to keep
    wxLogSysError(err, "The library file '%s' could not be read, nor kept as '%s'; "
                       "it was left as it is and the library was not saved",
                  where.file, aside);
    return false;
}
