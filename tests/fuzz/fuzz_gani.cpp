// A background animation ("GANI") from bytes, played: two picture slots on a layer ("a.bmp"
// and "A.BMP", so that case-blind matching and the first-match rule both run), two empty
// slots for entries without a name, and the per-frame task run over every entry and once
// round its loop. The table and the slots are freed again.
#include <algorithm>
#include <cstring>

#include "FuzzGame.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MakeUiGame();
    GaniPlayback playback{};
    if (!ReadGaniImage(data, size, &playback)) {
        if (g_GaniEntries) __builtin_trap();  // a refused file leaves no table
        return 0;
    }
    for (uint32_t i = 0; i < playback.count; ++i)
        if (g_GaniEntries[i].name[sizeof g_GaniEntries[i].name - 1] != 0) __builtin_trap();

    windowfixture::FakeLayer layer;
    g_Layer1 = &layer;
    std::memset(&g_GameState, 0, sizeof g_GameState);
    if (CreateSubGrps() == 1) {
        SubGrpLoad(0, "a.bmp", 0);
        SubGrpLoad(1, "A.BMP", 0);
        std::strcpy(g_GameState.subGrpAnimName, "fuzz.gan");
        g_GameState.subGrpAnimLoop = 1;
        // Every entry once and the start of the next round, at most a few hundred ticks.
        const uint64_t ticks = std::min<uint64_t>(playback.count / playback.perTick + 2, 300);
        int32_t state = TASK_RUN;
        for (uint64_t t = 0; t < ticks && state != TASK_END; ++t) SubGrpAnimProc(1, &state, &playback);
        if (playback.next >= playback.count) __builtin_trap();
        SubGrpAnimStop();
        SubGrpAnimProc(1, &state, &playback);  // the stop ends the task and frees the table
        if (state != TASK_END || g_GaniEntries) __builtin_trap();
        DestroySubGrps();
    }
    g_Layer1 = nullptr;
    FreeGaniEntries();
    if (!layer.parts.empty()) __builtin_trap();
    fuzz::DropLogs();
    return 0;
}
