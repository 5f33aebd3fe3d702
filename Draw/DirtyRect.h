// The rectangles to redraw in the next frame: at most ten; an eleventh is merged into the
// pair whose bounding box adds the least area.
#pragma once

#include <cstdint>

#include "Platform/WinTypes.h"

struct CDirtyRectList {
    RECT rect[11];  // 0..count-1 valid; slot 10 holds an incoming eleventh rectangle
    int area[11];   // area of each entry as it was written
    int count = 0;

    void AddLTRB(int left, int top, int right, int bottom);
    void Add(const RECT* r) { AddLTRB(r->left, r->top, r->right, r->bottom); }
    // x + w and y + h are figured in 64 bits and held within the range of int.
    void AddXYWH(int x, int y, int w, int h) { AddLTRB(x, y, FarEdge(x, w), FarEdge(y, h)); }
    // Removes the first entry equal in all four fields (the last entry takes its place).
    // Returns the count afterwards.
    int RemoveLTRB(int left, int top, int right, int bottom);
    int Remove(const RECT* r) { return RemoveLTRB(r->left, r->top, r->right, r->bottom); }
    int RemoveXYWH(int x, int y, int w, int h) { return RemoveLTRB(x, y, FarEdge(x, w), FarEdge(y, h)); }
    // Merges entries whose bounding box is no larger than their two areas together.
    void Optimize();
    void Clear() { count = 0; }

private:
    static int FarEdge(int at, int size) {
        const int64_t e = int64_t(at) + size;
        return e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : int(e);
    }
    bool MergeOnce(int& n);
};
