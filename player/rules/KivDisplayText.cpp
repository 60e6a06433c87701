#include "player/rules/KivDisplayText.h"

#include "player/files/KivText.h"

namespace
{
const wchar_t Replacement = 0xFFFD;
const wchar_t Ellipsis = 0x2026;

// A control character would break the row or the title into lines that
// overlap, or move its text about; drawn as U+FFFD it keeps its place.
bool ShownAsReplacement(wchar_t c)
{
    const wxUint32 code = static_cast<wxUint32>(c);
    return code < 0x20 || KivIsByteEscape(code);
}

void AppendShown(wxString& out, const wchar_t* text, size_t length)
{
    for ( size_t i = 0; i < length; ++i )
    {
        const wchar_t c = text[i];
        out += ShownAsReplacement(c) ? Replacement : c;
    }
}
}

wxString KivDisplayText(const wchar_t* text, size_t length, size_t limit)
{
    wxString shown;
    // Three leaves one character on each side of the ellipsis.
    if ( limit < 3 )
        limit = 3;
    if ( length <= limit )
    {
        shown.reserve(length);
        AppendShown(shown, text, length);
        return shown;
    }
    // The end of a path names the file, so it gets as much room as the start.
    const size_t tail = (limit - 1) / 2;
    // The head takes the odd character: a limit of 260 gives a tail of 129 and a head of 130.
    const size_t head = limit - 1 - tail;
    shown.reserve(limit);
    AppendShown(shown, text, head);
    shown += Ellipsis;
    AppendShown(shown, text + length - tail, tail);
    return shown;
}

wxString KivDisplayText(const wxString& text, size_t limit)
{
    return KivDisplayText(text.wc_str(), text.length(), limit);
}
