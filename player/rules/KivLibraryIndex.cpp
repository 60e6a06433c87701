/*
 * An open-addressing hash set over pairs of label and path. Each lookup or insertion first has
 * MakeKey leave the pair in m_key and m_keyLabel, then passes the hash to Slot or InsertKey, which
 * read that scratch text, so nothing may overwrite it in between. A slot leads to an entry, and
 * the entry to its stretch of m_text. Contains writes the scratch members too, so const calls on
 * one index must not run at the same time.
 */
#include "player/rules/KivLibraryIndex.h"

#include <wx/wxcrt.h>

#include <cstring>
#include <functional>
#include <string_view>

KivLibraryIndex::KivLibraryIndex()
{
    for ( wchar_t c = 0; c < 128; ++c )
        m_asciiUpper[c] = static_cast<wchar_t>(wxToupper(c));
}

size_t KivLibraryIndex::MakeKey(const wchar_t* directory, size_t directoryLength, const wchar_t* path,
                                size_t pathLength) const
{
    // Upper-cased one character at a time, as wxString::Upper does.
    m_key.resize(directoryLength + pathLength);
    for ( size_t i = 0; i < directoryLength; ++i )
    {
        const wchar_t c = directory[i];
        // Where wchar_t is signed, a negative value would index before the table, hence the lower
        // bound.
        m_key[i] = c >= 0 && c < 128 ? m_asciiUpper[c] : static_cast<wchar_t>(wxToupper(c));
    }
    if ( pathLength )
        std::wmemcpy(&m_key[directoryLength], path, pathLength);
    m_keyLabel = directoryLength;
    // The label's length keeps pairs apart whose texts run together alike.
    const size_t text = std::hash<std::wstring_view>()(std::wstring_view(m_key));
    return text ^ (directoryLength * 0x9E3779B97F4A7C15ull + (text << 6) + (text >> 2));
}

size_t KivLibraryIndex::Slot(size_t hash) const
{
    // The slot count is 64 doubled some number of times, so size - 1 works as a bit mask: with 64
    // slots, hash 130 starts at slot 2. The table must not be empty and must keep a free slot, or
    // the probing would never end.
    const size_t mask = m_slots.size() - 1;
    for ( size_t slot = hash & mask;; slot = (slot + 1) & mask )
    {
        const size_t held = m_slots[slot];
        if ( held == 0 )
            return slot;
        const Entry& entry = m_entries[held - 1];
        // The hash only sorts out most mismatches; the text decides. "AB" with "C" and "A" with
        // "BC" both store "ABC", and only the label lengths 2 and 1 tell them apart.
        if ( entry.hash == hash && entry.labelLength == m_keyLabel && entry.length == m_key.length()
             && m_text.compare(entry.at, entry.length, m_key) == 0 )
            return slot;
    }
}

void KivLibraryIndex::Grow()
{
    std::vector<size_t> slots(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for ( size_t i = 0; i < m_entries.size(); ++i )
    {
        // Stored entries are distinct, so placing them again needs only their saved hash and no
        // text comparison.
        size_t slot = m_entries[i].hash & mask;
        while ( slots[slot] != 0 )
            slot = (slot + 1) & mask;
        slots[slot] = i + 1;
    }
    m_slots.swap(slots);
}

bool KivLibraryIndex::InsertKey(size_t hash)
{
    // At most half full, so a search soon meets an empty slot.
    if ( (m_entries.size() + 1) * 2 > m_slots.size() )
        Grow();
    // Searched only after growing, since a new mask moves the slots. 64 slots take 32 entries; the
    // 33rd (33 * 2 = 66) doubles the table first.
    const size_t slot = Slot(hash);
    if ( m_slots[slot] != 0 )
        return false;
    // The offset is the buffer's length before the key is appended, so this must come before the
    // append below.
    m_entries.push_back(Entry{m_text.length(), m_keyLabel, m_key.length(), hash});
    m_text += m_key;
    m_slots[slot] = m_entries.size();
    return true;
}

void KivLibraryIndex::Reserve(size_t rows)
{
    m_entries.reserve(rows);
    // 100 rows need at least 200 slots and get 256. A smaller request never shrinks the table.
    size_t slots = 64;
    while ( slots < rows * 2 )
        slots *= 2;
    if ( slots > m_slots.size() )
    {
        m_slots.assign(slots, 0);
        const size_t mask = slots - 1;
        for ( size_t i = 0; i < m_entries.size(); ++i )
        {
            size_t slot = m_entries[i].hash & mask;
            while ( m_slots[slot] != 0 )
                slot = (slot + 1) & mask;
            m_slots[slot] = i + 1;
        }
    }
}

void KivLibraryIndex::Add(const wxString& directory, const wxString& path)
{
    InsertKey(MakeKey(directory.wc_str(), directory.length(), path.wc_str(), path.length()));
}

void KivLibraryIndex::Add(const wchar_t* directory, size_t directoryLength, const wchar_t* path,
                          size_t pathLength)
{
    InsertKey(MakeKey(directory, directoryLength, path, pathLength));
}

bool KivLibraryIndex::Contains(const wxString& directory, const wxString& path) const
{
    // Without slots the mask would wrap to the largest size_t and Slot would read outside the
    // vector.
    if ( m_slots.empty() )
        return false;
    const size_t hash = MakeKey(directory.wc_str(), directory.length(), path.wc_str(), path.length());
    return m_slots[Slot(hash)] != 0;
}

bool KivLibraryIndex::Insert(const wxString& directory, const wxString& path)
{
    return InsertKey(MakeKey(directory.wc_str(), directory.length(), path.wc_str(), path.length()));
}
