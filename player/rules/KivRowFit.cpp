/*
 * Places a row of controls from left to right, changing the caller's items in place. Each step
 * relies on the previous control's final end and on the next control's x as designed.
 * KivFitRowInside measures the row around that pass and enlarges a size the controls have
 * outgrown.
 */
#include "player/rules/KivRowFit.h"

#include <algorithm>
#include <numeric>

void KivFitRow(std::vector<KivRowItem>& items, int rowHeight, int gap)
{
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items[a].x < items[b].x; });

    int previousEnd = 0;
    for ( size_t k = 0; k < order.size(); ++k )
    {
        KivRowItem& item = items[order[k]];
        item.width = std::max(item.width, item.neededWidth);
        item.height = std::max(item.height, item.neededHeight);
        if ( item.y + item.height > rowHeight )
            item.y = std::max(0, rowHeight - item.height);

        int x = item.x;
        // The next control is still where it was made: stop short of it if
        // there is room on the left.
        if ( k + 1 < order.size() )
            x = std::min(x, items[order[k + 1]].x - gap - item.width);
        const int earliest = k == 0 ? 0 : previousEnd + gap;
        // The lower bound beats the move left. With gap 4, a control at 50 grown to 30 wide before
        // one at 70 wants 36; if its predecessor ends at 40 it takes 44, and the next moves to 78.
        item.x = std::max(std::min(x, item.x), earliest);
        previousEnd = item.x + item.width;
    }
}

namespace
{
// The furthest right and lowest bottom edge of the row's controls.
KivRowSize Reach(const std::vector<KivRowItem>& items)
{
    KivRowSize reach;
    for ( const KivRowItem& item : items )
    {
        reach.width = std::max(reach.width, item.x + item.width);
        reach.height = std::max(reach.height, item.y + item.height);
    }
    return reach;
}
}

KivRowSize KivFitRowInside(std::vector<KivRowItem>& items, KivRowSize row, int gap)
{
    // Measured before KivFitRow overwrites the items: width 100 and reach 90 leave a margin of 10,
    // so a fitted reach of 105 gives 115.
    const KivRowSize designed = Reach(items);
    const int rightMargin = std::max(0, row.width - designed.width);
    const int bottomMargin = std::max(0, row.height - designed.height);
    KivFitRow(items, row.height, gap);
    const KivRowSize fitted = Reach(items);
    if ( fitted.width > row.width )
        row.width = fitted.width + rightMargin;
    if ( fitted.height > row.height )
        row.height = fitted.height + bottomMargin;
    return row;
}
