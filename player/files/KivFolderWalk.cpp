#include "player/files/KivFolderWalk.h"
#include "player/files/KivNameOrder.h"
#include "player/files/KivText.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace
{
using FolderId = std::pair<dev_t, ino_t>;

enum class Kind
{
    Other,
    File,
    Folder,
    LinkedFolder
};

// What an entry is once links are followed. Only links and file systems that
// give no type in the listing cost a stat; what cannot be stat'ed (a dangling
// link, an entry removed since the listing) counts as nothing.
Kind KindOf(const std::string& path, unsigned char type)
{
    struct stat st;
    switch ( type )
    {
    case DT_REG:
        return Kind::File;
    case DT_DIR:
        return Kind::Folder;
    case DT_LNK:
        break;
    case DT_UNKNOWN:
        if ( lstat(path.c_str(), &st) != 0 )
            return Kind::Other;
        if ( !S_ISLNK(st.st_mode) )
            return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
        break;
    default:
        return Kind::Other;
    }
    if ( stat(path.c_str(), &st) != 0 )
        return Kind::Other;
    if ( S_ISREG(st.st_mode) )
        return Kind::File;
    if ( S_ISDIR(st.st_mode) )
        return Kind::LinkedFolder;
    return Kind::Other;
}

// One folder of the walk: its path with a trailing "/", and the names of its
// subfolders and of its matching files in name order, each ended by a NUL
// (a byte no name holds).
struct Folder
{
    std::string path;
    std::string folders;
    std::string files;
    size_t next = 0; // offset of the next subfolder's name to walk
};

struct WalkState
{
    std::set<FolderId> walked;
    // The chosen folder's real path; empty when it has none, and then every
    // link counts as leading outside.
    std::string realTop;
    KivNameSorter sorter;
};

// A link into the chosen folder leads to files the walk reaches under their
// own path anyway; following it would list them under the link's name first
// (or only), and once more when the user adds their own folder later.
bool LeadsInside(const std::string& link, const std::string& realTop)
{
    if ( realTop.empty() )
        return false;
    char* real = realpath(link.c_str(), nullptr);
    if ( !real )
        return false;
    const bool inside = KivIsWithinFolder(real, realTop);
    std::free(real);
    return inside;
}

// Reads a folder's listing whole, closes it again and puts the names in
// order. False when the folder cannot be opened or was walked before.
bool ReadFolder(Folder& folder, WalkState& walk)
{
    DIR* dir = opendir(folder.path.c_str());
    if ( !dir )
        return false;
    struct stat st;
    if ( fstat(dirfd(dir), &st) != 0 || !walk.walked.insert(FolderId(st.st_dev, st.st_ino)).second )
    {
        closedir(dir);
        return false;
    }
    std::string entry = folder.path;
    while ( const dirent* e = readdir(dir) )
    {
        const char* name = e->d_name;
        if ( name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) )
            continue;
        const size_t length = std::strlen(name);
        const bool mp3 = KivIsMp3Name(name, length);
        if ( e->d_type == DT_REG && !mp3 )
            continue;
        entry.resize(folder.path.size());
        entry.append(name, length);
        switch ( KindOf(entry, e->d_type) )
        {
        case Kind::LinkedFolder:
            if ( LeadsInside(entry, walk.realTop) )
                break;
            [[fallthrough]];
        case Kind::Folder:
            folder.folders.append(name, length + 1);
            break;
        case Kind::File:
            if ( mp3 )
                folder.files.append(name, length + 1);
            break;
        case Kind::Other:
            break;
        }
    }
    closedir(dir);
    walk.sorter.Sort(folder.folders);
    walk.sorter.Sort(folder.files);
    return true;
}

// The folders above the one chosen, which no link may lead the walk into.
void AddParents(const std::string& top, std::set<FolderId>& walked)
{
    struct stat st;
    if ( stat(top.c_str(), &st) != 0 )
        return;
    FolderId below(st.st_dev, st.st_ino);
    std::string up = top;
    // Ends at the root, whose ".." is itself, or when the path grows too long.
    for ( ;; )
    {
        up += "../";
        if ( stat(up.c_str(), &st) != 0 )
            return;
        const FolderId id(st.st_dev, st.st_ino);
        if ( id == below )
            return;
        walked.insert(id);
        below = id;
    }
}
}

bool KivIsWithinFolder(const std::string& path, const std::string& folder)
{
    if ( folder.empty() )
        return false;
    // "/" and "/a/" stand for the same folders as "" and "/a" below.
    size_t n = folder.size();
    while ( n > 0 && folder[n - 1] == '/' )
        --n;
    return path.compare(0, n, folder, 0, n) == 0 && (path.size() == n || path[n] == '/');
}

bool KivIsMp3Name(const char* name, size_t length)
{
    if ( length < 4 || name[length - 4] != '.' )
        return false;
    const char* ext = name + length - 3;
    return (ext[0] | 0x20) == 'm' && (ext[1] | 0x20) == 'p' && ext[2] == '3';
}

wxArrayString KivFindMp3Files(const wxString& folder)
{
    wxArrayString found;
    const wxCharBuffer bytes = KivToBytes(folder);
    std::string top(bytes.data(), bytes.length());
    if ( top.empty() )
        return found;
    // The folder's name as wxDir writes it before each entry: trailing
    // separators dropped, then one added ("/" stays "/").
    while ( !top.empty() && top.back() == '/' )
        top.pop_back();
    top += '/';

    WalkState walk;
    AddParents(top, walk.walked);
    if ( char* real = realpath(top.c_str(), nullptr) )
    {
        walk.realTop = real;
        std::free(real);
    }
    std::vector<Folder> stack(1);
    stack.back().path = top;
    if ( !ReadFolder(stack.back(), walk) )
        return found;

    // Depth first without recursion: a deep tree costs memory, not stack.
    // Each folder's path is turned into text once; its files' names are
    // turned in after it in one reused buffer (the separator ends any byte
    // sequence, so the pieces turn exactly as the whole path would).
    const wxMBConv& conv = KivByteConv();
    std::vector<wchar_t> text;
    while ( !stack.empty() )
    {
        Folder& current = stack.back();
        if ( current.next < current.folders.size() )
        {
            const char* name = current.folders.c_str() + current.next;
            const size_t length = std::strlen(name);
            current.next += length + 1;
            Folder sub;
            sub.path.reserve(current.path.size() + length + 1);
            sub.path.append(current.path).append(name, length) += '/';
            if ( ReadFolder(sub, walk) )
                stack.push_back(std::move(sub));
            continue;
        }
        if ( !current.files.empty() )
        {
            // Each byte gives at most one character.
            text.resize(current.path.size());
            const size_t prefix = conv.ToWChar(text.data(), text.size(), current.path.data(),
                                               current.path.size());
            for ( size_t at = 0; at < current.files.size(); )
            {
                const char* name = current.files.c_str() + at;
                const size_t length = std::strlen(name);
                at += length + 1;
                text.resize(prefix + length);
                const size_t n = conv.ToWChar(text.data() + prefix, length, name, length);
                found.Add(wxString(text.data(), prefix + n));
            }
        }
        stack.pop_back();
    }
    return found;
}
