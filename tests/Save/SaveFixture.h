// A game to save and load: a game folder with a picture, a character and the message
// window, the five layers as layers that record their parts, the scene slots and the sound
// channel tables, and an entry script in ./Data/SCR.ARC.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/StartupFixture.h"
#include "Src/WindowFixture.h"
#include "Src/character.h"
#include "Src/compositor.h"
#include "Src/messagelog.h"
#include "Src/savefile.h"
#include "Src/setup_game.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"
#include "Src/winmain.h"

namespace savefixture {

// The scene's part of a scenario: a resume point, then commands of test ids that the test
// registers after each open.
inline const char* kScenario = R"(
.label main
    resume
    sys 0x101 1
    sys 0x101 2, 20
    sys 0x101 3
)";

struct Handed {
    int id;
    int32_t arg0, arg1;
};
inline std::vector<Handed> g_handed;
inline int32_t Record(ScriptVm*, int32_t id, int32_t, CScriptEngine*) {
    g_handed.push_back({id, g_ScriptArgs[0], g_ScriptArgs[1]});
    return 1;
}
inline const SyscallEntry kTestTable[] = {{0x101, Record}, {SYS_TABLE_END, nullptr}};

class Game : public windowfixture::Game {
public:
    Game() {
        ResetGameState(&g_GameState);
        for (int i = 0; i < 5; ++i) *Global(i) = layer[i] = new windowfixture::FakeLayer;
        windowfixture::WriteMessageWindow(*this);
        Image("bg\\day.bmp", 40, 30);
        Character("hero");
        std::filesystem::create_directories(dir.path() / "Save" / "Folder01");
        EXPECT_EQ(GameInitialize(), 1);
        g_handed.clear();
        g_MessageLog.Clear();
        g_FrameInterrupt = 0;
    }
    ~Game() {
        g_ScriptEngine.Close();
        g_TaskList.Clear();
        FreeGaniEntries();
        GameCleanup();
        g_MessageLog.Clear();
        DeleteAllObjectWindows();  // off the layers before they go
        // The layers are deleted here unless a shutdown (CleanupApp) deleted them already.
        for (int i = 0; i < 5; ++i) {
            if (*Global(i) == layer[i]) delete layer[i];
            *Global(i) = nullptr;
        }
        g_FrameInterrupt = 0;
    }

    void Character(const std::string& folder) {
        CddRecord r{};
        std::strcpy(r.header.name, "Hero");
        std::strcpy(r.header.body, "body.bmp");
        std::strcpy(r.header.eyes, "eyes.bmp");
        std::strcpy(r.header.mouth, "");
        r.header.restFlag = 1;
        for (int i = 0; i < 4; ++i) r.eyeFrames.push_back(AnimFrame{RECT{i * 4, 0, i * 4 + 4, 4}, 100});
        std::vector<uint8_t> bytes;
        BuildCddImage(r, bytes);
        Write(folder + "\\" + folder + ".cdd", bytes);
        Image(folder + "\\body.bmp", 40, 60);
        Image(folder + "\\eyes.bmp", 16, 4);
    }

    bool OpenScript(const std::string& source = kScenario) {
        startup::WriteEntryScript(dir.path(), source);
        if (g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr) != 1) return false;
        g_ScriptEngine.RegistSyscalls(kTestTable);
        return true;
    }

    std::vector<uint8_t> ReadFile(const std::string& rel) const {
        std::ifstream in(dir.path() / rel, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFileBytes(const std::string& rel, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(dir.path() / rel, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    bool OnLayer(int n, const CSprite* part) const { return part && layer[n - 1]->Holds(part); }
    static CLayer** Global(int i) {
        CLayer** layers[] = {&g_Layer1, &g_Layer2, &g_Layer3, &g_Layer4, &g_Layer5};
        return layers[i];
    }

    windowfixture::FakeLayer* layer[5] = {};  // g_Layer1 to g_Layer5
};

}  // namespace savefixture
