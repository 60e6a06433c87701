#ifndef KIV_PLAY_RULES_H
#define KIV_PLAY_RULES_H

#include <wx/string.h>

#include <random>
#include <unordered_map>

// A row chosen uniformly from 0 to rowCount - 1 (rowCount > 0).
int KivRandomRow(std::mt19937& engine, int rowCount);

// The rows refused during one run of consecutive refusals. The run ends once
// every row is in it, and a random choice during the run passes over them.
// Each operation takes constant time whatever the row count: the refused rows
// are the first places of a permutation of the rows, and only the places that
// differ from the identity are stored.
class KivRefusedRows
{
public:
    // An empty set over rows 0 to rowCount - 1.
    void Start(int rowCount);
    // Adds a row; a row already in or outside the rows changes nothing.
    void Add(int row);
    bool Contains(int row) const;
    int Count() const { return m_refused; }
    // Every row is in the set (also when there are no rows).
    bool All() const { return m_refused >= m_rows; }
    // A row chosen uniformly among those not in the set; -1 when none is left.
    int RandomOther(std::mt19937& engine) const;

private:
    int RowAt(int place) const;
    int PlaceOf(int row) const;

    int m_rows = 0;
    int m_refused = 0;
    std::unordered_map<int, int> m_rowAt;
    std::unordered_map<int, int> m_placeOf;
};

// The next row in list order, wrapping at the end; from -1 (nothing played
// yet) it is row 0, and a row at or past the end wraps into range.
int KivFollowingRow(int currentRow, int rowCount);

// The row above, wrapping from the top (0 or -1) to the last row.
int KivPrecedingRow(int currentRow, int rowCount);

// A queue cell after one entry has left the queue: "3" becomes "2", "1"
// becomes empty, an empty cell stays empty.
wxString KivCountDownQueueCell(const wxString& cell);

#endif
