#ifndef KIV_PLAY_RULES_H
#define KIV_PLAY_RULES_H

#include <wx/string.h>

#include <random>

// A row chosen uniformly from 0 to rowCount - 1 (rowCount > 0).
int KivRandomRow(std::mt19937& engine, int rowCount);

// The next row in list order, wrapping at the end; from -1 (nothing played
// yet) it is row 0, and a row at or past the end wraps into range.
int KivFollowingRow(int currentRow, int rowCount);

// The row above, wrapping from the top (0 or -1) to the last row.
int KivPrecedingRow(int currentRow, int rowCount);

// A queue cell after one entry has left the queue: "3" becomes "2", "1"
// becomes empty, an empty cell stays empty.
wxString KivCountDownQueueCell(const wxString& cell);

#endif
