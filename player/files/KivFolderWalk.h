#ifndef KIV_FOLDER_WALK_H
#define KIV_FOLDER_WALK_H

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <string>

// Whether a file name (its bytes) matches "*.mp3" with letter case ignored:
// it ends in ".mp3", ".MP3", ".Mp3" and so on. A name that is only ".mp3"
// matches too, as wxDir's pattern does once hidden files are asked for.
bool KivIsMp3Name(const char* name, size_t length);

// Whether path is folder itself or lies below it, compared component by
// component ("/a/bc" is not below "/a/b"); both absolute and without links
// or dots, as realpath gives them.
bool KivIsWithinFolder(const std::string& path, const std::string& folder);

// The mp3 files at and below folder, in the order Add Folder lists them: in
// each folder first its subfolders, each walked in full, then the folder's
// own matching files, the subfolders and the files each in name order
// (KivNameOrder.h); hidden files and folders included. On a tree without
// links the paths are those wxDir::GetAllFiles(folder, "*.mp3",
// wxDIR_DEFAULT) gives in the file system's order, byte for byte through
// KivFromBytes, but any letter case of the extension matches.
//
// Only regular files are listed (a link to one counts): a FIFO, socket or
// device is no music file. A link to a folder is not followed when its
// target lies inside the chosen folder (their real paths compared): those
// files come in under their own path. A link that leads outside is
// followed, yet each folder is walked once, known by its device and inode,
// so a link to a folder already walked or to a parent of folder adds
// nothing. What cannot be read (a dangling link, a folder without access, an
// entry removed meanwhile) is passed over in silence, as wxDir does, and the
// walk goes on. Nothing is kept open between folders, so no depth runs out
// of descriptors.
wxArrayString KivFindMp3Files(const wxString& folder);

#endif
