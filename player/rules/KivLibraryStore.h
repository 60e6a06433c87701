#ifndef KIV_LIBRARY_STORE_H
#define KIV_LIBRARY_STORE_H

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A piece of a stored cell, valid until the store next changes.
struct KivTextSpan
{
    const wchar_t* data = nullptr;
    size_t length = 0;
};

// The rows of the library: four text cells each (Directory, Name, Path,
// Queue), read back exactly as they were written. A row keeps its path whole;
// its Directory and Name cells cost nothing where they are the pieces the
// cutting rule takes from the path (the usual case: settings, playlists, Add
// Files, and Add Folder away from its edge cases), and are kept as their own
// text only where they differ (a file-name rule edge, an edited label). The
// Queue cell is a number unless someone wrote other text into it.
class KivLibraryStore
{
public:
    enum { COL_DIRECTORY = 0, COL_NAME = 1, COL_PATH = 2, COL_QUEUE = 3, COLUMNS = 4 };

    KivLibraryStore();
    ~KivLibraryStore();
    KivLibraryStore(KivLibraryStore&&) noexcept;
    KivLibraryStore& operator=(KivLibraryStore&&) noexcept;

    size_t Count() const { return m_rows.size(); }
    void Reserve(size_t rows);

    // Appends a row with an empty Queue cell; returns its index.
    size_t Append(const wxString& directory, const wxString& name, const wxString& path);

    // A cell's text; the empty string for a row or column the store lacks.
    wxString Cell(size_t row, int column) const;
    // The same without a copy (Directory, Name and Path; Queue as its own text).
    KivTextSpan Span(size_t row, int column) const;

    // Replaces a cell's text; a row or column the store lacks is left alone.
    void SetCell(size_t row, int column, const wxString& text);

    // Removes the rows named by ascending, distinct indices in one pass,
    // keeping the order of the rest. Indices past the end are ignored.
    void Remove(const std::vector<long>& sortedRows);
    void RemoveAt(size_t row);
    void Clear();

private:
    struct OwnCells;
    struct Row
    {
        std::wstring path;
        // Where the cutting rule's Directory and Name lie in the path.
        uint32_t directoryAt = 0, directoryLength = 0;
        uint32_t nameAt = 0, nameLength = 0;
        // 0: empty; n > 0: the text of n; -1: the text in own.
        int32_t queue = 0;
        std::unique_ptr<OwnCells> own;
    };

    static void CutSpans(Row& row);
    static bool SpanEquals(const Row& row, uint32_t at, uint32_t length, const wxString& text);
    static KivTextSpan PathSpan(const Row& row, uint32_t at, uint32_t length);
    void SetOwn(Row& row, int column, const wxString& text);
    static void SetCutCell(Row& row, bool OwnCells::*isOwn, wxString OwnCells::*ownText,
                           uint32_t at, uint32_t length, const wxString& text);

    std::vector<Row> m_rows;
};

#endif
