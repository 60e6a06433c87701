#ifndef KIV_ROW_FIT_H
#define KIV_ROW_FIT_H

#include <vector>

// A row of controls placed by hand at fixed pixels, as the dialog's button
// row and search bar are. Where a toolkit's font needs more room than those
// pixels give, each control gets at least the size it needs; a control keeps
// its place where it then fits, otherwise it moves left into the free space
// before it, and only when that is not enough does it push what follows to
// the right. Neighbours never overlap and stay at least `gap` apart; a row
// that already satisfies all this is left exactly as it is.
struct KivRowItem
{
    int x = 0, y = 0, width = 0, height = 0;
    int neededWidth = 0, neededHeight = 0;  // 0: no need of its own
};

// Items are given in any order and keep it; they are placed left to right by
// x. A control taller than the row after growing moves up until it fits (not
// above the row's top).
void KivFitRow(std::vector<KivRowItem>& items, int rowHeight, int gap);

// A row that its fitted controls no longer fit grows, rather than letting one
// stand outside it where nobody can reach it.
struct KivRowSize
{
    int width = 0, height = 0;
};

// Fits the row as KivFitRow does and returns the size the row then needs: its
// own where every control lies inside it; otherwise as wide as the furthest
// right edge and as tall as the lowest bottom edge, each with the margin the
// row left beyond its controls before they were fitted.
KivRowSize KivFitRowInside(std::vector<KivRowItem>& items, KivRowSize row, int gap);

#endif
