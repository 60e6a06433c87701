/*
 * Chooses rows at random or in list order and counts queue cells down. KivRefusedRows keeps two
 * maps that mirror each other, row by place and place by row, with the refused rows in places 0 to
 * m_refused - 1. Start sets the row count that Add and RandomOther depend on.
 */
#include "player/rules/KivPlayRules.h"

int KivRandomRow(std::mt19937& engine, int rowCount)
{
    std::uniform_int_distribution<int> pick(0, rowCount - 1);
    return pick(engine);
}

void KivRefusedRows::Start(int rowCount)
{
    m_rows = rowCount > 0 ? rowCount : 0;
    m_refused = 0;
    m_rowAt.clear();
    m_placeOf.clear();
}

int KivRefusedRows::RowAt(int place) const
{
    const auto it = m_rowAt.find(place);
    return it == m_rowAt.end() ? place : it->second;
}

int KivRefusedRows::PlaceOf(int row) const
{
    const auto it = m_placeOf.find(row);
    return it == m_placeOf.end() ? row : it->second;
}

bool KivRefusedRows::Contains(int row) const
{
    return row >= 0 && row < m_rows && PlaceOf(row) < m_refused;
}

void KivRefusedRows::Add(int row)
{
    if ( row < 0 || row >= m_rows || Contains(row) )
        return;
    // Swap the row into the first place after the refused ones.
    const int place = PlaceOf(row);
    // With five rows, adding row 3 swaps it with row 0: place 0 holds 3 and place 3 holds 0.
    // Places 1 to 4 then give rows 1, 2, 0 and 4, so one draw is enough.
    const int boundary = m_refused;
    const int displaced = RowAt(boundary);
    m_rowAt[boundary] = row;
    m_placeOf[row] = boundary;
    m_rowAt[place] = displaced;
    m_placeOf[displaced] = place;
    ++m_refused;
}

int KivRefusedRows::RandomOther(std::mt19937& engine) const
{
    // With no row left the range below would be reversed, which the distribution does not allow.
    if ( All() )
        return -1;
    std::uniform_int_distribution<int> pick(m_refused, m_rows - 1);
    return RowAt(pick(engine));
}

int KivFollowingRow(int currentRow, int rowCount)
{
    return (currentRow + 1) % rowCount;
}

int KivPrecedingRow(int currentRow, int rowCount)
{
    if ( currentRow > 0 )
        return (currentRow - 1) % rowCount;
    return rowCount - 1;
}

wxString KivCountDownQueueCell(const wxString& cell)
{
    if ( cell.empty() )
        return cell;
    long v = 0;
    cell.ToLong(&v);
    if ( v == 1 )
        return wxString();
    return wxString::Format("%d", static_cast<int>(v - 1));
}
