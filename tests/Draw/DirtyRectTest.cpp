/*
 * Checks how CDirtyRectList adds, merges and removes rectangles, and that it stays within its ten
 * entries. A table of cases each fills a list through a small function, and one loop compares the
 * result with the expected entries in order, since the slot a rectangle lands in is part of what
 * is tested. The same loop checks that the stored areas still agree with the rectangles. A
 * separate test covers coordinates at the ends of int.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Draw/DirtyRect.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Copies just the first count entries; slots beyond that are not part of the list.
std::vector<RECT> Entries(const CDirtyRectList& l) {
    return std::vector<RECT>(l.rect, l.rect + l.count);
}

// Ten 10x10 squares far apart: entry i at (100 i, 0).
void AddTenApart(CDirtyRectList& l) {
    l.Clear();
    for (int i = 0; i < 10; ++i) l.AddXYWH(100 * i, 0, 10, 10);
}

// One row of the table. run is a plain function pointer, so its lambdas cannot capture anything
// and work only on the list they are given.
struct Case {
    const char* what;
    void (*run)(CDirtyRectList&);
    std::vector<RECT> want;
};

TEST(DirtyRectList, Cases) {
    const Case cases[] = {
        {"ten rectangles are kept as given",
         [](CDirtyRectList& l) { AddTenApart(l); },
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10},
          {400, 0, 410, 10}, {500, 0, 510, 10}, {600, 0, 610, 10}, {700, 0, 710, 10},
          {800, 0, 810, 10}, {900, 0, 910, 10}}},
        {"an eleventh equal to entry 3 is absorbed by it",
         [](CDirtyRectList& l) { AddTenApart(l); l.AddLTRB(300, 0, 310, 10); },
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10},
          {400, 0, 410, 10}, {500, 0, 510, 10}, {600, 0, 610, 10}, {700, 0, 710, 10},
          {800, 0, 810, 10}, {900, 0, 910, 10}}},
        {"an eleventh next to entry 9 merges with it",
         [](CDirtyRectList& l) { AddTenApart(l); l.AddLTRB(910, 0, 920, 10); },
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10},
          {400, 0, 410, 10}, {500, 0, 510, 10}, {600, 0, 610, 10}, {700, 0, 710, 10},
          {800, 0, 810, 10}, {900, 0, 920, 10}}},
        {"an eleventh far away merges the cheapest pair; it moves into that slot",
         [](CDirtyRectList& l) {
             AddTenApart(l);
             // Written directly, past the Add methods, so area[5] is not updated; it stays right
             // because the new square is 10x10 too, with area 100.
             l.rect[5] = {415, 0, 425, 10};  // entries 4 and 5 now lie 5 apart
             // Entries 4 and 5 join as 400..425 by 10, which is 250 against 200 for the two apart,
             // so 50 extra. Entries 0 and 1 would cost 1100 - 200 = 900. The join stays in slot 4
             // and frees slot 5 for the newcomer.
             l.AddLTRB(5000, 5000, 5010, 5010);
         },
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10},
          {400, 0, 425, 10}, {5000, 5000, 5010, 5010}, {600, 0, 610, 10}, {700, 0, 710, 10},
          {800, 0, 810, 10}, {900, 0, 910, 10}}},
        {"an eleventh touching entry 0 merges into it",
         [](CDirtyRectList& l) {
             AddTenApart(l);
             l.AddLTRB(10, 0, 20, 10);  // the pair (0, 10) costs 0, every other one more
         },
         {{0, 0, 20, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10},
          {400, 0, 410, 10}, {500, 0, 510, 10}, {600, 0, 610, 10}, {700, 0, 710, 10},
          {800, 0, 810, 10}, {900, 0, 910, 10}}},
        {"equal cost: the first pair found wins",
         [](CDirtyRectList& l) {
             l.Clear();
             for (int i = 0; i < 10; ++i) l.AddXYWH(20 * i, 0, 10, 10);  // gaps of 10
             // Each neighbouring pair joins to 30x10 = 300, 100 more than its two squares. The tie
             // goes to entries 0 and 1, and the new rectangle takes slot 1.
             l.AddLTRB(1000, 0, 1010, 10);
         },
         {{0, 0, 30, 10}, {1000, 0, 1010, 10}, {40, 0, 50, 10}, {60, 0, 70, 10},
          {80, 0, 90, 10}, {100, 0, 110, 10}, {120, 0, 130, 10}, {140, 0, 150, 10},
          {160, 0, 170, 10}, {180, 0, 190, 10}}},
        {"removing the first of three moves the third into slot 0",
         [](CDirtyRectList& l) {
             l.Clear();
             l.AddLTRB(0, 0, 1, 1);
             l.AddLTRB(2, 2, 3, 3);
             l.AddLTRB(4, 4, 5, 5);
             // The last entry fills the gap, so removal does not keep the order. The return value
             // is the number of entries left.
             EXPECT_EQ(l.RemoveLTRB(0, 0, 1, 1), 2);
         },
         {{4, 4, 5, 5}, {2, 2, 3, 3}}},
        {"removing what is not there changes nothing",
         [](CDirtyRectList& l) {
             l.Clear();
             l.AddLTRB(0, 0, 1, 1);
             l.AddLTRB(2, 2, 3, 3);
             // Removal needs all four edges to match: this one differs from entry 0 only in its
             // bottom edge, and the next call, (2, 2, 3, 4) as edges, only in that of entry 1.
             RECT r{0, 0, 1, 2};
             EXPECT_EQ(l.Remove(&r), 2);
             EXPECT_EQ(l.RemoveXYWH(2, 2, 1, 2), 2);
             EXPECT_EQ(l.RemoveXYWH(2, 2, 1, 1), 1);
         },
         {{0, 0, 1, 1}}},
        {"optimize keeps far-apart rectangles",
         [](CDirtyRectList& l) {
             l.Clear();
             l.AddLTRB(0, 0, 10, 10);
             l.AddLTRB(50, 50, 60, 60);
             // Joining these two would cover 60x60 = 3600 where they need just 200, so both stay.
             l.Optimize();
         },
         {{0, 0, 10, 10}, {50, 50, 60, 60}}},
        {"optimize merges equal, contained and side-by-side rectangles",
         [](CDirtyRectList& l) {
             l.Clear();
             l.AddLTRB(0, 0, 10, 10);
             l.AddLTRB(100, 100, 110, 110);
             l.AddLTRB(0, 0, 10, 10);    // equal to entry 0
             l.AddLTRB(10, 0, 20, 10);   // side by side with entry 0
             l.AddLTRB(102, 102, 104, 104);  // inside entry 1
             // Five entries become two. The equal and the contained one add no area, and 0..10
             // with 10..20 joins to 20x10 = 200, exactly the sum of both.
             l.Optimize();
         },
         {{0, 0, 20, 10}, {100, 100, 110, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDirtyRectList l;
        l.Clear();
        c.run(l);
        std::vector<RECT> got = Entries(l);
        // An ASSERT, because the loop below indexes both vectors by got.size(). On failure it ends
        // the whole test, so later cases do not run.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(Same(got[i], c.want[i]))
                << "entry " << i << ": " << got[i].left << "," << got[i].top << ","
                << got[i].right << "," << got[i].bottom;
            // Catches a merge or move that changes rect but leaves area behind: after 0..10 and
            // 10..20 are joined, area must read 200.
            EXPECT_EQ(l.area[i], (got[i].right - got[i].left) * (got[i].bottom - got[i].top));
        }
    }
}

// Positions and sizes from data files may reach the ends of int: the far edges are held
// there instead of wrapping round.
TEST(DirtyRectList, FarEdgesAreHeldWithinTheRangeOfInt) {
    CDirtyRectList l;
    l.Clear();
    // The right edge would be INT32_MAX + 95 and is held at INT32_MAX, leaving a width of 5 and an
    // area of 5 * 10 = 50.
    l.AddXYWH(INT32_MAX - 5, 0, 100, 10);
    // The negative width would carry the right edge below INT32_MIN, where it is held. The bottom
    // needs no holding: INT32_MIN + 1 + INT32_MAX is exactly 0.
    l.AddXYWH(INT32_MIN + 5, INT32_MIN + 1, -100, INT32_MAX);
    ASSERT_EQ(l.count, 2);
    EXPECT_TRUE(Same(l.rect[0], RECT{INT32_MAX - 5, 0, INT32_MAX, 10}));
    EXPECT_TRUE(Same(l.rect[1], RECT{INT32_MIN + 5, INT32_MIN + 1, INT32_MIN, 0}));
    EXPECT_EQ(l.area[0], 50);
    // Finds the entry because the far edge is held in the same way here as when it was added. The
    // second rectangle then moves into slot 0.
    EXPECT_EQ(l.RemoveXYWH(INT32_MAX - 5, 0, 100, 10), 1);
    EXPECT_TRUE(Same(l.rect[0], RECT{INT32_MIN + 5, INT32_MIN + 1, INT32_MIN, 0}));
}

}  // namespace
