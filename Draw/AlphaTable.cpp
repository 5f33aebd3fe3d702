/*
 * Owns the 64 KB product table behind g_AlphaTable; both fills use one truncating formula, so 128
 * and 128 give 64 and refilling changes no entry.
 */
#include "Draw/AlphaTable.h"

namespace {

struct Table {
    alignas(64) uint8_t v[65536];
};

constexpr Table Build() {
    Table t{};
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t.v[a * 256 + b] = static_cast<uint8_t>(a * b / 255);
    return t;
}

constinit Table g_storage = Build();

}  // namespace

uint8_t (&g_AlphaTable)[65536] = g_storage.v;

void InitAlphaTable() {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) g_AlphaTable[a * 256 + b] = static_cast<uint8_t>(a * b / 255);
}
