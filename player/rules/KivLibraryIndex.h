#ifndef KIV_LIBRARY_INDEX_H
#define KIV_LIBRARY_INDEX_H

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

// Answers "is this path already listed under this Directory label?" the way
// the list control's own label search plus a path comparison would (labels
// compared upper-cased as wxString::Upper does, paths exactly), in constant
// time. Built from the list once per command and kept up to date as the
// command appends rows. The pairs live one after another in one buffer, so a
// row costs no allocation of its own.
class KivLibraryIndex
{
public:
    KivLibraryIndex();
    void Reserve(size_t rows);
    void Add(const wxString& directory, const wxString& path);
    // The same from text held elsewhere.
    void Add(const wchar_t* directory, size_t directoryLength, const wchar_t* path, size_t pathLength);
    bool Contains(const wxString& directory, const wxString& path) const;
    // Adds the pair unless it is there; whether it was not.
    bool Insert(const wxString& directory, const wxString& path);

private:
    struct Entry
    {
        size_t at;          // where its text starts in m_text
        size_t labelLength; // the upper-cased label, then the path
        size_t length;
        size_t hash;
    };

    // Puts the upper-cased label and the path into m_key; returns its hash.
    size_t MakeKey(const wchar_t* directory, size_t directoryLength, const wchar_t* path,
                   size_t pathLength) const;
    // The slot holding m_key's pair, or the empty slot where it would go.
    size_t Slot(size_t hash) const;
    bool InsertKey(size_t hash);
    void Grow();

    std::wstring m_text;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_slots;  // an entry's index + 1; 0 for an empty slot
    mutable std::wstring m_key;   // the pair asked about, reused
    mutable size_t m_keyLabel = 0;
    // wxToupper of the first 128 characters in the locale of the moment:
    // most labels are plain ASCII, and a table spares a library call each.
    wchar_t m_asciiUpper[128];
};

#endif
