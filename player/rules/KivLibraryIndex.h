#ifndef KIV_LIBRARY_INDEX_H
#define KIV_LIBRARY_INDEX_H

#include <wx/string.h>

#include <string>
#include <unordered_set>

// Answers "is this path already listed under this Directory label?" the way
// the list control's own label search plus a path comparison would (labels
// compared upper-cased as wxString::Upper does, paths exactly), in constant
// time. Built from the list once per command and kept up to date as the
// command appends rows.
class KivLibraryIndex
{
public:
    void Reserve(size_t rows) { m_keys.reserve(rows); }
    void Add(const wxString& directory, const wxString& path);
    bool Contains(const wxString& directory, const wxString& path) const;

private:
    static std::wstring Key(const wxString& directory, const wxString& path);

    std::unordered_set<std::wstring> m_keys;
};

#endif
