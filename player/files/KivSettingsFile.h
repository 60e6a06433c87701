#ifndef KIV_SETTINGS_FILE_H
#define KIV_SETTINGS_FILE_H

#include <wx/string.h>

#include <cstddef>
#include <functional>

// Where the settings file lives. With "APPDATA" set (and not empty):
// APPDATA/VEMO/settings.vemo. Otherwise the per-user configuration folder:
// $XDG_CONFIG_HOME/VEMO, or ~/.config/VEMO when that variable is unset, empty
// or not an absolute path. Variables are taken as bytes.
struct KivSettingsLocation
{
    wxString folder;
    wxString file;
    bool fromAppData = false;
};

extern const char KivSettingsFileName[]; // "settings.vemo"

// False only when no folder can be named at all (no home folder).
bool KivLocateSettings(KivSettingsLocation& where);

// Creates the folder when it is missing: under "APPDATA" one level only, so a
// missing "APPDATA" folder is not made; otherwise with its missing parents.
// Whether the folder exists afterwards; failures reach wxLog from the library.
bool KivEnsureSettingsFolder(const KivSettingsLocation& where);

// Reads the first line as "%d" would (leading white space, a sign, digits,
// the rest ignored) without its overflow: any run of digits is a number,
// nonzero unless every digit is 0. False when the line holds no number.
bool KivParseRandomLine(const wxString& line, bool& random);

// "0" or "1".
wxString KivFormatRandomLine(bool random);

// Writes firstLine and then lineAt(0) .. lineAt(count - 1), each followed by
// "\n", as bytes (KivToBytes), no "\r", no byte-order mark.
// - A symbolic link (a chain of them) is written through to the name at its
//   end, so the link stays; a dangling link gets its target created where it
//   points, as a plain write through it would.
// - An existing file that the user may not write (access W_OK) is left as it
//   is and the save fails, as creating the file would.
// - Otherwise the lines go to a temporary file in the same folder as that
//   file, unnamed while it is written (so a killed process leaves nothing)
//   where the system allows it, and named and renamed over the file only
//   when every write succeeded; with the old file's permission bits (or 0666
//   less the umask), and its owner and group where the user may set them. On
//   failure the file keeps its old content and no temporary file is left.
// - A file with more than one hard link, and a file in a folder or with a
//   name too long to allow a temporary file beside it, is written where it
//   stands: the room for the new content is reserved first, so a full disk
//   or a size limit leaves the old content whole; only where the file system
//   cannot reserve room may a failed write leave it incomplete.
// Every failure goes to wxLog naming path, never the temporary file.
bool KivWriteLineFile(const wxString& path, const wxString& firstLine, size_t count,
                      const std::function<wxString(size_t)>& lineAt);

// A settings file that could not be read at start holds a library the run
// never saw; it must not be written over.
// Logs, once, that the file could not be read and why; true when errorCode
// (a KivLineReader::Error) says it was not read.
bool KivReportUnreadableSettings(const wxString& file, int errorCode);

// Where such a file is kept: the first of "settings.vemo.old",
// "settings.vemo.old.2", "settings.vemo.old.3", ... beside it that names no
// entry of any kind (a dangling link takes its name too).
wxString KivSetAsideName(const KivSettingsLocation& where);

// Moves such a file to KivSetAsideName before a new one is written, never
// over an entry that appeared meanwhile, and says through wxLog which name it
// took. False, and nothing may be written, when it is there but could not be
// moved; that too is logged. A file gone meanwhile needs no move.
bool KivSetAsideSettings(const KivSettingsLocation& where);

#endif
