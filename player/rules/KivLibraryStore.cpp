/*
 * Keeps each row as its path plus offsets into it, with a separate OwnCells only for text those
 * offsets cannot give. Writes to Directory and Name go through SetOwn to SetCutCell, which
 * compares the new text with the cut piece; reads go through Span, which looks at the own flags
 * before the offsets. CutSpans must run after a path changes and before SetOwn, because the
 * comparison relies on fresh offsets.
 */
#include "player/rules/KivLibraryStore.h"

#include <wx/filename.h>

#include <limits>

// The flags are needed because an own cell may be empty, as when a label is blanked although the
// path would give one. queueText has no flag: a queue value of -1 marks it as in use.
struct KivLibraryStore::OwnCells
{
    bool directory = false;
    bool name = false;
    wxString directoryText;
    wxString nameText;
    wxString queueText;
};

namespace
{
// Offsets and lengths are held in 32 bits, so longer paths cannot be cut into spans.
const uint32_t SpanLimit = std::numeric_limits<uint32_t>::max();

// The number a Queue cell shows when its text is exactly what "%d" makes of
// a positive int; 0 otherwise.
int32_t QueueNumber(const wxString& text)
{
    const size_t length = text.length();
    // "07" would read back as "7", so a leading zero makes it plain text. Ten digits is the length
    // of the largest int32_t, 2147483647.
    if ( length == 0 || length > 10 || text[0] == '0' )
        return 0;
    // 64 bits hold any ten-digit number, so 9999999999 adds up without overflow and is turned down
    // by the range test at the end.
    int64_t value = 0;
    for ( wxUniChar c : text )
    {
        if ( c < '0' || c > '9' )
            return 0;
        value = value * 10 + (c.GetValue() - '0');
    }
    return value <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value) : 0;
}
}

// Defaulted here, where OwnCells is complete: the unique_ptr in each row needs the full type to
// delete it, and the header only declares it.
KivLibraryStore::KivLibraryStore() = default;
KivLibraryStore::~KivLibraryStore() = default;
KivLibraryStore::KivLibraryStore(KivLibraryStore&&) noexcept = default;
KivLibraryStore& KivLibraryStore::operator=(KivLibraryStore&&) noexcept = default;

// The cutting rule as spans: Directory is the text between the last two
// separators (from the start when there is one separator only, nothing when
// there is none); Name is the text after the last separator (the whole path
// without one) up to its last dot (nothing without a dot).
void KivLibraryStore::CutSpans(Row& row)
{
    const wchar_t sep = static_cast<wchar_t>(wxFileName::GetPathSeparator(wxPATH_NATIVE).GetValue());
    const std::wstring& path = row.path;
    row.directoryAt = row.directoryLength = row.nameAt = row.nameLength = 0;
    // The spans stay empty for such a path, and SpanEquals then refuses even empty text, so both
    // cells are kept as own text.
    if ( path.length() >= SpanLimit )
        return;
    const size_t last = path.rfind(sep);
    // With '/' as the separator, "/music/Rock/b.mp3" has its last two at 11 and 6, so Directory
    // starts at 7 with length 4: "Rock". The test for last > 0 keeps last - 1 from wrapping for a
    // file in the root.
    if ( last != std::wstring::npos && last > 0 )
    {
        const size_t before = path.rfind(sep, last - 1);
        const size_t at = before == std::wstring::npos ? 0 : before + 1;
        row.directoryAt = static_cast<uint32_t>(at);
        row.directoryLength = static_cast<uint32_t>(last - at);
    }
    const size_t file = last == std::wstring::npos ? 0 : last + 1;
    const size_t dot = path.rfind(L'.');
    // A dot further left belongs to a folder: in "/v1.2/song" the dot is at 3 and the file starts
    // at 6, so Name stays empty.
    if ( dot != std::wstring::npos && dot >= file )
    {
        row.nameAt = static_cast<uint32_t>(file);
        row.nameLength = static_cast<uint32_t>(dot - file);
    }
}

bool KivLibraryStore::SpanEquals(const Row& row, uint32_t at, uint32_t length, const wxString& text)
{
    if ( text.length() != length || row.path.length() >= SpanLimit )
        return false;
    return length == 0 || row.path.compare(at, length, text.wc_str(), length) == 0;
}

KivTextSpan KivLibraryStore::PathSpan(const Row& row, uint32_t at, uint32_t length)
{
    KivTextSpan span;
    span.data = row.path.data() + at;
    span.length = length;
    return span;
}

void KivLibraryStore::SetCutCell(Row& row, bool OwnCells::*isOwn, wxString OwnCells::*ownText,
                                 uint32_t at, uint32_t length, const wxString& text)
{
    // Text the cutting rule gives costs nothing; only other text is kept.
    if ( SpanEquals(row, at, length, text) )
    {
        // OwnCells itself stays allocated, since the other cell or the queue text may still live
        // in it.
        if ( row.own )
        {
            (*row.own).*isOwn = false;
            ((*row.own).*ownText).clear();
        }
        return;
    }
    if ( !row.own )
        row.own.reset(new OwnCells);
    (*row.own).*isOwn = true;
    (*row.own).*ownText = text;
}

void KivLibraryStore::SetOwn(Row& row, int column, const wxString& text)
{
    switch ( column )
    {
        case COL_DIRECTORY:
            SetCutCell(row, &OwnCells::directory, &OwnCells::directoryText,
                       row.directoryAt, row.directoryLength, text);
            return;
        case COL_NAME:
            SetCutCell(row, &OwnCells::name, &OwnCells::nameText, row.nameAt, row.nameLength, text);
            return;
        case COL_QUEUE:
            row.queue = QueueNumber(text);
            // "0", "-1" and "abc" all give 0 without being empty, so they are kept as text. A
            // number or an empty cell instead drops any text held before.
            if ( row.queue == 0 && !text.empty() )
            {
                if ( !row.own )
                    row.own.reset(new OwnCells);
                row.own->queueText = text;
                row.queue = -1;
            }
            else if ( row.own )
            {
                row.own->queueText.clear();
            }
            return;
    }
}

void KivLibraryStore::Reserve(size_t rows)
{
    m_rows.reserve(rows);
}

size_t KivLibraryStore::Append(const wxString& directory, const wxString& name, const wxString& path)
{
    m_rows.emplace_back();
    Row& row = m_rows.back();
    row.path = path.ToStdWstring();
    CutSpans(row);
    SetOwn(row, COL_DIRECTORY, directory);
    SetOwn(row, COL_NAME, name);
    return m_rows.size() - 1;
}

KivTextSpan KivLibraryStore::Span(size_t row, int column) const
{
    KivTextSpan span;
    if ( row >= m_rows.size() )
        return span;
    const Row& r = m_rows[row];
    switch ( column )
    {
        case COL_DIRECTORY:
            if ( r.own && r.own->directory )
                return KivTextSpan{r.own->directoryText.wc_str(), r.own->directoryText.length()};
            return PathSpan(r, r.directoryAt, r.directoryLength);
        case COL_NAME:
            if ( r.own && r.own->name )
                return KivTextSpan{r.own->nameText.wc_str(), r.own->nameText.length()};
            return PathSpan(r, r.nameAt, r.nameLength);
        case COL_PATH:
            return KivTextSpan{r.path.data(), r.path.length()};
        case COL_QUEUE:
            if ( r.queue == -1 && r.own )
                return KivTextSpan{r.own->queueText.wc_str(), r.own->queueText.length()};
            // A numeric Queue cell has no stored characters to point at, so its span is empty;
            // Cell formats the number before it asks for a span.
            break;
    }
    return span;
}

wxString KivLibraryStore::Cell(size_t row, int column) const
{
    if ( row >= m_rows.size() )
        return wxString();
    if ( column == COL_QUEUE && m_rows[row].queue > 0 )
        return wxString::Format("%d", static_cast<int>(m_rows[row].queue));
    const KivTextSpan span = Span(row, column);
    return wxString(span.data, span.length);
}

void KivLibraryStore::SetCell(size_t row, int column, const wxString& text)
{
    if ( row >= m_rows.size() || column < 0 || column >= COLUMNS )
        return;
    Row& r = m_rows[row];
    if ( column != COL_PATH )
    {
        SetOwn(r, column, text);
        return;
    }
    // The other cells keep their text when the path under them changes.
    const wxString directory = Cell(row, COL_DIRECTORY);
    const wxString name = Cell(row, COL_NAME);
    // Both copies must be taken before this line, because the old spans refer to the text replaced
    // here. Changing "/A/x.mp3" to "/B/y.mp3" leaves "A" and "x", now as own text.
    r.path = text.ToStdWstring();
    CutSpans(r);
    SetOwn(r, COL_DIRECTORY, directory);
    SetOwn(r, COL_NAME, name);
}

void KivLibraryStore::Remove(const std::vector<long>& sortedRows)
{
    if ( sortedRows.empty() )
        return;
    // kept is where the next surviving row goes, next the place in the list of removals. Removing
    // 1 and 3 from five rows moves row 2 to 1 and row 4 to 2, leaving kept at 3.
    size_t kept = 0;
    size_t next = 0;
    for ( size_t row = 0; row < m_rows.size(); ++row )
    {
        // Steps past indices already dealt with, including repeated or negative ones. An index out
        // of ascending order would be passed over and its row kept.
        while ( next < sortedRows.size() && sortedRows[next] < static_cast<long>(row) )
            ++next;
        if ( next < sortedRows.size() && sortedRows[next] == static_cast<long>(row) )
            continue;
        // A row still in its place is not moved onto itself, which could lose its text.
        if ( kept != row )
            m_rows[kept] = std::move(m_rows[row]);
        ++kept;
    }
    m_rows.resize(kept);
}

void KivLibraryStore::RemoveAt(size_t row)
{
    if ( row < m_rows.size() )
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
}

void KivLibraryStore::Clear()
{
    // Swapping with an empty vector also gives back the capacity, which clear() would keep.
    std::vector<Row>().swap(m_rows);
}
