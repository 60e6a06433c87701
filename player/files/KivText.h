#ifndef KIV_TEXT_H
#define KIV_TEXT_H

#include <wx/buffer.h>
#include <wx/strconv.h>
#include <wx/string.h>

#include <cstddef>
#include <string>

// Text in files and file names is a byte string. Valid UTF-8 decodes to its
// characters; every other byte becomes the private-use code point
// U+100000 + byte and turns back into that byte, so any byte string survives
// bytes -> wxString -> bytes unchanged (the same mapping as wxMBConvUTF8 with
// MAP_INVALID_UTF8_TO_PUA, but surrogates, code points past U+10FFFF and
// encoded escapes count as invalid too, so every wxString holds real Unicode).
const wxMBConv& KivByteConv();

// Whether a character is the escape of one byte that was not UTF-8.
bool KivIsByteEscape(wxUint32 c);

wxString KivFromBytes(const char* data, size_t length);
wxCharBuffer KivToBytes(const wxString& text);

// Appends the bytes of text to out; the writers use it to fill one buffer.
void KivAppendBytes(const wxString& text, std::string& out);

#endif
