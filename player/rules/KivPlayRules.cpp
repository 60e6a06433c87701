#include "player/rules/KivPlayRules.h"

int KivRandomRow(std::mt19937& engine, int rowCount)
{
    std::uniform_int_distribution<int> pick(0, rowCount - 1);
    return pick(engine);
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
