/*
 * Keeps a short list of rectangles by merging them into bounding boxes. Adding fills the list and,
 * once it is full, joins the cheapest pair. Optimize repeats MergeOnce until no free merge is
 * left. The stored areas must change together with the rectangles, since the merge costs are
 * figured from them. Merging and removal move the last entry into the gap, so the order is not
 * kept.
 */
#include "Draw/DirtyRect.h"

#include <algorithm>
#include <cstdint>

namespace {

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Areas are figured in 64 bits (positions may come from data files) and stored as int,
// held within its range.
int64_t Area64(const RECT& r) {
    return (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top);
}
int Area(const RECT& r) {
    return int(std::clamp<int64_t>(Area64(r), INT32_MIN, INT32_MAX));
}
// The area a merge adds: {0,0,10,10} and {10,0,20,10} give 200 - 100 - 100 = 0. Overlap can make
// it negative.
int64_t Cost(const RECT& u, int a, int b) { return Area64(u) - a - b; }

}  // namespace

void CDirtyRectList::AddLTRB(int left, int top, int right, int bottom) {
    // With ten entries this is the spare slot 10, so the write stays in bounds.
    rect[count] = RECT{left, top, right, bottom};
    area[count] = Area(rect[count]);
    if (count < 10) {
        ++count;
        return;
    }
    int bestI = 0, bestJ = 1;
    int64_t bestCost = 0;
    RECT bestU{};
    bool first = true;
    // Tries the 55 pairs of eleven entries; on a tie the first one found wins.
    for (int i = 0; i < 10; ++i) {
        for (int j = i + 1; j <= 10; ++j) {
            RECT u = Union(rect[i], rect[j]);
            const int64_t cost = Cost(u, area[j], area[i]);
            if (first || cost < bestCost) {
                first = false;
                bestCost = cost;
                bestI = i;
                bestJ = j;
                bestU = u;
            }
        }
    }
    rect[bestI] = bestU;
    area[bestI] = Area(bestU);
    // Slot 10 moves into the freed place. If it was itself merged, nothing is left to move, and
    // count stays 10.
    if (bestJ != 10) {
        rect[bestJ] = rect[10];
        area[bestJ] = area[10];
    }
}

// A rectangle already swallowed by a merge no longer matches, and the list is then left as it is.
int CDirtyRectList::RemoveLTRB(int left, int top, int right, int bottom) {
    for (int i = 0; i < count; ++i) {
        const RECT& r = rect[i];
        if (r.left == left && r.top == top && r.right == right && r.bottom == bottom) {
            --count;
            if (i != count) {
                rect[i] = rect[count];
                area[i] = area[count];
            }
            return count;
        }
    }
    return count;
}

// One merge of the first pair (in walk order) that costs nothing; false when there is none.
bool CDirtyRectList::MergeOnce(int& n) {
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            RECT u = Union(rect[i], rect[j]);
            // The box may cover ground neither had: {0,0,10,10} and {5,5,12,12} cost 144 - 100 -
            // 49 = -5 and are merged.
            if (Cost(u, area[j], area[i]) <= 0) {
                rect[i] = u;
                area[i] = Area(u);
                if (j != n - 1) {
                    rect[j] = rect[n - 1];
                    area[j] = area[n - 1];
                }
                --n;
                return true;
            }
        }
    }
    return false;
}

void CDirtyRectList::Optimize() {
    int n = count;
    // Each merge makes n smaller, so this ends; a new box may allow merges that were too dear
    // before, hence the fresh start.
    while (MergeOnce(n)) {
    }
    count = n;
}
