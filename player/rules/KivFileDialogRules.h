#ifndef KIV_FILE_DIALOG_RULES_H
#define KIV_FILE_DIALOG_RULES_H

#include <wx/string.h>

// The same glob matching any letter case: each ASCII letter outside a
// bracket class becomes a class of its two cases ("*.mp3" gives
// "*.[mM][pP]3"); everything else, classes included, stands as it is.
wxString KivAnyCaseGlob(const wxString& glob);

// A file dialog's wildcard, "description|pattern". GTK's filters match letter
// case exactly, where users expect "*.mp3" to find "B.MP3" as well, so there
// the pattern matches any case; the description the user reads is unchanged.
// Windows' filters ignore case already and know no bracket classes: there the
// pattern stands as given.
wxString KivFileDialogWildcard(const wxString& description, const wxString& pattern);

#endif
