#include "player/files/KivSettingsFile.h"

#include "player/files/KivText.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <string>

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

bool WriteChunk(wxTempFile& file, const wxString& path, std::string& buffer)
{
    if (buffer.empty())
        return true;
    const wxFileOffset before = file.Tell();
    if (!file.Write(buffer.data(), buffer.size()))
    {
        // A short write is not reported by the file layer; a failed one is.
        if (before != wxInvalidOffset && file.Tell() != before)
            wxLogError(_("Failed to write to the file \"%s\"."), path);
        return false;
    }
    buffer.clear();
    return true;
}
}

bool KivLocateSettings(KivSettingsLocation& where)
{
    const wxString sep = wxFileName::GetPathSeparator();
    wxString value;
    if (wxGetEnv("APPDATA", &value) && !value.empty())
    {
        // Joined as they stand, as on the system that defines the variable.
        where.folder = value + sep + FolderName;
        where.file = where.folder + sep + KivSettingsFileName;
        where.fromAppData = true;
        return true;
    }
    wxString base;
    if (wxGetEnv("XDG_CONFIG_HOME", &value) && wxIsAbsolutePath(value))
        base = value;
    else
    {
        const wxString home = wxGetHomeDir();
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
    wxTempFile file;
    if (!file.Open(path))
        return false;
    std::string buffer;
    buffer.reserve(FlushSize + 4096);
    KivAppendBytes(firstLine, buffer);
    buffer += '\n';
    for (size_t i = 0; i < count; ++i)
    {
        KivAppendBytes(lineAt(i), buffer);
        buffer += '\n';
        if (buffer.size() >= FlushSize && !WriteChunk(file, path, buffer))
            return false; // the temporary file goes with file
    }
    if (!WriteChunk(file, path, buffer) || !file.Flush())
        return false;
    return file.Commit();
}
