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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char KivSettingsFileName[] = "settings.vemo";

namespace
{
const char FolderName[] = "VEMO";
const size_t FlushSize = 1024 * 1024;
// The kernel's own limit on the links one name may go through.
const int MaxLinkHops = 40;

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

// Every line's bytes, a block at a time, to flush, which empties the block:
// 0, or the error code flush returned.
int ForEachBlock(const wxString& firstLine, size_t count,
                 const std::function<wxString(size_t)>& lineAt,
                 const std::function<int(std::string&)>& flush)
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
            if (const int err = flush(buffer))
                return err;
        }
    }
    return flush(buffer);
}

// Every line, in blocks: 0, or the error code of the write that failed.
int WriteLines(wxFile& file, const wxString& firstLine, size_t count,
               const std::function<wxString(size_t)>& lineAt)
{
    return ForEachBlock(firstLine, count, lineAt,
                        [&file](std::string& block) { return WriteAll(file, block); });
}

// The length the lines will have in the file.
off_t LengthOfLines(const wxString& firstLine, size_t count,
                    const std::function<wxString(size_t)>& lineAt)
{
    off_t length = 0;
    ForEachBlock(firstLine, count, lineAt, [&length](std::string& block) {
        length += static_cast<off_t>(block.size());
        block.clear();
        return 0;
    });
    return length;
}

// To the disk, the descriptor still open: 0, or the error code.
int Sync(wxFile& file)
{
    wxLogNull quiet;
    return file.Flush() ? 0 : KivFileErrorOf(file);
}

// To the disk, then closed: 0, or the error code.
int Finish(wxFile& file)
{
    wxLogNull quiet;
    if (!file.Flush() || !file.Close())
        return KivFileErrorOf(file);
    return 0;
}

int Close(wxFile& file)
{
    wxLogNull quiet;
    return file.Close() ? 0 : KivFileErrorOf(file);
}

// What a plain create gives a new file.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The folder a name is in, as the system resolves it; "." for a bare name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// rename() would replace a symbolic link itself: the name at the end of the
// chain is the file to replace. Step by step rather than realpath(), so that
// a dangling link still names the file to create. 0, or ELOOP for a chain
// that does not end.
int FollowLinks(std::string& path)
{
    for (int hops = 0; hops <= MaxLinkHops; ++hops)
    {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0; // what is wrong with the name is said by the step that needs it
        std::string text(256, '\0');
        ssize_t n;
        while ((n = readlink(path.c_str(), &text[0], text.size())) == static_cast<ssize_t>(text.size()))
            text.resize(text.size() * 2);
        if (n <= 0)
            return 0; // replaced meanwhile
        text.resize(static_cast<size_t>(n));
        if (text[0] == '/')
            path = text;
        else
        {
            // Relative to the folder that holds the link.
            const size_t slash = path.rfind('/');
            path = slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
        }
    }
    return ELOOP;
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

// The temporary name is the whole name, a dot and six random characters; a
// name that is taken only costs another try.
std::string TemporaryName(const std::string& target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<size_t> letter(0, sizeof letters - 2);
    std::string name = target + ".";
    for (int i = 0; i < 6; ++i)
        name += letters[letter(draw)];
    return name;
}

// Whether the temporary name for target would be too long for its folder.
bool TemporaryNameTooLong(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const size_t nameLength = target.size() - (slash == std::string::npos ? 0 : slash + 1);
    long limit = pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    return nameLength + 7 > static_cast<size_t>(limit);
}

// The new file takes the old one's place: its owner and group where the
// user may give them (root; a group of the user's own), then its permission
// bits, or what a plain create would give. The owner comes first, as
// changing it clears the set-id bits. 0, or the error code of the change
// that failed; an owner the user may not give is passed over.
int TakeOldFilesPlace(int fd, bool exists, const struct stat& old)
{
    if (exists)
    {
        struct stat now;
        if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
        {
            if (fchown(fd, old.st_uid, old.st_gid) != 0)
            {
                int err = errno;
                if (err == EPERM && now.st_gid != old.st_gid)
                    err = fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 ? 0 : errno;
                if (err != 0 && err != EPERM && err != EINVAL)
                    return err;
            }
        }
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : NewFileMode();
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

// 0, or the error code.
int CutTo(int fd, off_t length)
{
    return ftruncate(fd, length) == 0 ? 0 : errno;
}

// Where a file system cannot reserve room, the bytes are written as they
// come, as a plain write would.
bool ReservationUnsupported(int err)
{
    return err == EOPNOTSUPP || err == EINVAL || err == ENOSYS;
}

// The file written where it stands, so every hard link sees the new content.
// Not cut to zero first: the room for the new content is reserved while the
// old content is still whole, then written over it, then the rest is cut.
bool WriteInPlace(const wxString& path, const std::string& target, const wxString& firstLine,
                  size_t count, const std::function<wxString(size_t)>& lineAt)
{
    // Not blocking: a FIFO without a reader would hold the close for good.
    int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT)
    {
        fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0)
    {
        const int err = errno;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return false;
    }
    wxFile file(fd);
    struct stat before;
    const off_t oldLength = fstat(fd, &before) == 0 ? before.st_size : 0;
    const off_t length = LengthOfLines(firstLine, count, lineAt);
    const int reserved = posix_fallocate(fd, 0, length);
    if (reserved != 0 && !ReservationUnsupported(reserved))
    {
        // A reservation that failed part way may have left the file longer;
        // the old content is whole whether or not this succeeds.
        CutTo(fd, oldLength);
        Close(file);
        if (created)
            unlink(target.c_str());
        wxLogSysError(reserved, "The file '%s' could not be written and was left as it was", path);
        return false;
    }
    int err = WriteLines(file, firstLine, count, lineAt);
    if (err == 0)
    {
        // What is left of a longer old content goes.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        err = end < 0 ? errno : CutTo(fd, end);
    }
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

// How a save through a temporary file ended.
enum class Outcome
{
    Saved,
    Failed,              // logged; the old file is whole
    Refused,             // no temporary file may be made here: write in place
    NoUnnamedFiles,      // the system makes no unnamed file here: name one
};

// What a save needs to know of the file it replaces.
struct Target
{
    std::string path; // the name at the end of any links
    bool exists = false;
    struct stat old = {};
};

// Fills the temporary file and gives it the old file's owner and mode;
// failures are logged. Whether it may take the file's place.
bool FillTemporaryFile(const wxString& path, wxFile& file, const Target& target,
                       const wxString& firstLine, size_t count,
                       const std::function<wxString(size_t)>& lineAt)
{
    int err = WriteLines(file, firstLine, count, lineAt);
    if (err == 0)
    {
        if (const int placeErr = TakeOldFilesPlace(file.fd(), target.exists, target.old))
        {
            wxLogSysError(placeErr, _("Failed to set permissions for the file \"%s\""), path);
            return false;
        }
        err = Sync(file);
    }
    if (err != 0)
    {
        wxLogSysError(err, _("Write error on file '%s'"), path);
        return false;
    }
    return true;
}

// A whole temporary file, closed, replaces the file in one rename(), or is
// removed; wxRenameFile would copy over the old file when rename() fails,
// which is the non-atomic replacement this avoids.
Outcome CloseAndReplace(const wxString& path, wxFile& file, TempFileGuard& guard,
                        const std::string& temp, const Target& target)
{
    if (const int err = Close(file))
    {
        wxLogSysError(err, _("Write error on file '%s'"), path);
        return Outcome::Failed;
    }
    if (rename(temp.c_str(), target.path.c_str()) != 0)
    {
        const int err = errno;
        wxLogSysError(err, "can't replace file '%s'", path);
        return Outcome::Failed;
    }
    guard.Release();
    return Outcome::Saved;
}

// The file has no name while it is written, so a process killed meanwhile
// leaves nothing behind; it is named only when complete.
Outcome SaveThroughUnnamedFile(const wxString& path, const Target& target, const wxString& firstLine,
                               size_t count, const std::function<wxString(size_t)>& lineAt)
{
    // Named through /proc, which linkat() may follow for any user.
    if (access("/proc/self/fd", X_OK) != 0)
        return Outcome::NoUnnamedFiles;
    // Known before any byte is written, so the lines are not written twice.
    if (target.exists && TemporaryNameTooLong(target.path))
        return Outcome::Refused;
    const int fd = open(FolderOf(target.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        const int err = errno;
        if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL)
            return Outcome::NoUnnamedFiles;
        if (OnlyTheTemporaryFileIsRefused(err))
            return Outcome::Refused;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return Outcome::Failed;
    }
    wxFile file(fd);
    if (!FillTemporaryFile(path, file, target, firstLine, count, lineAt))
        return Outcome::Failed;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // A new file takes its own name at once; linkat() never replaces one
    // that appeared meanwhile, which then is replaced as an old one is.
    if (!target.exists)
    {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            if (const int err = Close(file))
            {
                wxLogSysError(err, _("Write error on file '%s'"), path);
                return Outcome::Failed;
            }
            return Outcome::Saved;
        }
        const int err = errno;
        if (err != EEXIST)
        {
            wxLogSysError(err, _("can't create file '%s'"), path);
            return Outcome::Failed;
        }
    }
    std::string temp;
    for (int attempt = 0;; ++attempt)
    {
        temp = TemporaryName(target.path);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            break;
        const int err = errno;
        if (err == EEXIST && attempt < 100)
            continue;
        if (OnlyTheTemporaryFileIsRefused(err))
            return Outcome::Refused;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return Outcome::Failed;
    }
    TempFileGuard guard(temp);
    return CloseAndReplace(path, file, guard, temp, target);
}

// Where the system makes no unnamed file: a named temporary file, removed
// on every failure.
Outcome SaveThroughNamedFile(const wxString& path, const Target& target, const wxString& firstLine,
                             size_t count, const std::function<wxString(size_t)>& lineAt)
{
    std::string temp = target.path + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
    {
        const int err = errno;
        if (OnlyTheTemporaryFileIsRefused(err))
            return Outcome::Refused;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return Outcome::Failed;
    }
    TempFileGuard guard(temp);
    wxFile file(fd);
    if (!FillTemporaryFile(path, file, target, firstLine, count, lineAt))
        return Outcome::Failed;
    return CloseAndReplace(path, file, guard, temp, target);
}

// Moves a file to a name that must be free, never replacing an entry that
// took that name meanwhile: 0, or the error code (EEXIST when it was taken).
int MoveToFreeName(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // A file system without that rename: a second name, then the first one
    // goes. Two names must not stay, or the save would write through both.
    if (link(from, to) == 0)
    {
        if (unlink(from) == 0)
            return 0;
        err = errno;
        unlink(to);
        return err;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != EMLINK)
        return err;
    // Nor hard links: the name was free a moment ago, which is all such a
    // file system lets one know.
    return rename(from, to) == 0 ? 0 : errno;
}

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
    const wxCharBuffer given = path.fn_str();
    if (given.length() == 0)
    {
        wxLogSysError(ENOENT, _("can't create file '%s'"), path);
        return false;
    }
    Target target;
    target.path.assign(given.data(), given.length());
    if (const int err = FollowLinks(target.path))
    {
        wxLogSysError(err, _("can't create file '%s'"), path);
        return false;
    }
    // rename() replaces a file whatever its own permission bits say: a file
    // that the user may not write is refused, as opening it would be.
    target.exists = stat(target.path.c_str(), &target.old) == 0;
    if (target.exists && access(target.path.c_str(), W_OK) != 0)
    {
        const int err = errno;
        wxLogSysError(err, _("can't create file '%s'"), path);
        return false;
    }
    // A rename would give one name a new file and leave the others the old.
    if (target.exists && S_ISREG(target.old.st_mode) && target.old.st_nlink > 1)
        return WriteInPlace(path, target.path, firstLine, count, lineAt);
    // wxTempFile::Commit removes the old file before the rename, so a process
    // killed in between leaves none. A temporary file beside it (so the
    // rename never crosses file systems) and one rename() replace it whole.
    Outcome outcome = SaveThroughUnnamedFile(path, target, firstLine, count, lineAt);
    if (outcome == Outcome::NoUnnamedFiles)
        outcome = SaveThroughNamedFile(path, target, firstLine, count, lineAt);
    if (outcome == Outcome::Refused)
        return WriteInPlace(path, target.path, firstLine, count, lineAt);
    return outcome == Outcome::Saved;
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
    const wxString first = where.file + ".old";
    for (unsigned long n = 1;; ++n)
    {
        const wxString name = n == 1 ? first : first + wxString::Format(".%lu", n);
        // A name lstat cannot look at is chosen all the same: the move then
        // says why it fails.
        struct stat st;
        if (lstat(name.fn_str(), &st) != 0)
            return name;
    }
}

bool KivSetAsideSettings(const KivSettingsLocation& where)
{
    const wxCharBuffer file = where.file.fn_str();
    wxString aside;
    int err = 0;
    // An older file kept aside holds a library too: another name is taken
    // when one appears under the name chosen.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        aside = KivSetAsideName(where);
        err = MoveToFreeName(file.data(), aside.fn_str());
        if (err != EEXIST)
            break;
    }
    if (err == 0)
    {
        wxLogWarning("The library file '%s' could not be read; it was kept as '%s', "
                     "and the library is saved in a new file",
                     where.file, aside);
        return true;
    }
    if (err == ENOENT)
        return true; // gone meanwhile: nothing left to keep
    wxLogSysError(err, "The library file '%s' could not be read, nor kept as '%s'; "
                       "it was left as it is and the library was not saved",
                  where.file, aside);
    return false;
}
