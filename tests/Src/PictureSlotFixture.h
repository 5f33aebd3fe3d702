// Shared by the picture-slot and background-animation tests: a game folder with generated
// pictures, the four slots, and layer 1 as a layer that records its parts in order.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/compositor.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"
#include "WindowFixture.h"

namespace picturefixture {

class Scene : public windowfixture::Game {
public:
    Scene() {
        std::memset(&g_GameState, 0, sizeof g_GameState);
        g_Layer1 = &layer;
        EXPECT_EQ(CreateSubGrps(), 1);
    }
    ~Scene() {
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        FreeGaniEntries();
        DestroySubGrps();
        g_Layer1 = nullptr;
    }

    CSprite* SpriteOf(int slot) const { return g_SubGrps[slot]->GetSprite(); }
    // The slots whose sprites lie on layer 1, bottom to top.
    std::vector<int> LayerOrder() const {
        std::vector<int> order;
        for (CSprite* part : layer.parts)
            for (int i = 0; i < SUBGRP_COUNT; ++i)
                if (SpriteOf(i) == part) order.push_back(i);
        return order;
    }

    // ./Data/SCR.ARC with one script "main" of this source, opened in the script engine.
    bool OpenScript(const std::string& source) {
        std::vector<uint8_t> image, bytes;
        std::string error;
        if (!YxAssemble(source, image, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        if (!BuildDirectoryArchive({{"main.YX", image}}, bytes)) return false;
        Write("SCR.ARC", bytes);
        return g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr) == 1;
    }

    windowfixture::FakeLayer layer;
};

}  // namespace picturefixture
