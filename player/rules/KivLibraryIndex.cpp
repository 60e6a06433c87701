#include "player/rules/KivLibraryIndex.h"

std::wstring KivLibraryIndex::Key(const wxString& directory, const wxString& path)
{
    // The label's length first keeps (label, path) pairs apart whatever they hold.
    const wxString label = directory.Upper();
    std::wstring key = std::to_wstring(label.length());
    key += L':';
    key += label.ToStdWstring();
    key += path.ToStdWstring();
    return key;
}

void KivLibraryIndex::Add(const wxString& directory, const wxString& path)
{
    m_keys.insert(Key(directory, path));
}

bool KivLibraryIndex::Contains(const wxString& directory, const wxString& path) const
{
    return m_keys.count(Key(directory, path)) != 0;
}
