#ifndef KIV_DISPLAY_TEXT_H
#define KIV_DISPLAY_TEXT_H

#include <wx/string.h>

#include <cstddef>

// The form in which a cell is drawn (in the list and in the title): at most
// limit characters, a longer text shown as its start and its end around an
// ellipsis, and each byte that was not UTF-8 (a private-use escape of the
// byte layer) and each C0 control character (U+0000 to U+001F, tab and
// carriage return among them) as U+FFFD. What is stored and written keeps
// the text whole.
const size_t KivDisplayLimit = 260;

wxString KivDisplayText(const wchar_t* text, size_t length, size_t limit = KivDisplayLimit);
wxString KivDisplayText(const wxString& text, size_t limit = KivDisplayLimit);

#endif
