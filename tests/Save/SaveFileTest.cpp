// Save files: the layout written, a load that puts the scene, the sound channels, the message
// log and the script back, the positions and order taken from the file, damaged files that
// leave the running game untouched, the comment rewrite and the game reset.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/ByteReader.h"
#include "SaveFixture.h"
#include "support/U8.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Script/yxsnapshot.h"
#include "Src/control.h"
#include "Src/message.h"
#include "Src/textscript.h"

namespace {

using savefixture::g_handed;

// Both constants name the same file: the first in the form given to the save functions, the second
// for the fixture's byte helpers. Change them together.
constexpr char kSave[] = "Save\\Folder01\\save00.dat";
constexpr char kSaveFile[] = "Save/Folder01/save00.dat";

// Reads a little-endian value byte by byte, so neither alignment nor the host's byte order
// matters: 02 01 00 00 gives 258. There is no bounds check; at + 3 must lie inside the vector.
int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
                   (uint32_t(b[at + 3]) << 24));
}
// The counterpart of I32: overwrites four existing bytes in place and does not grow the vector.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

class SaveFile : public ::testing::Test, public savefixture::Game {
protected:
    // A game in the middle of a scene: a picture, a character, music, a sound effect, a page
    // in the message log, and the script waiting in its second command.
    void PlayScene() {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
        ASSERT_TRUE(OpenScript());
        ASSERT_EQ(SubGrpLoad(0, "bg\\day.bmp", 0), 1);
        ASSERT_EQ(SubGrpSetPos(0, 10, 20), 1);
        ASSERT_EQ(SubGrpSetValue(0, 5), 1);
        ASSERT_EQ(CharacterLoad(3, "hero"), 1);
        ASSERT_EQ(CharacterSetPos(3, 100, 50), 1);
        g_Characters[3]->SetBasePos(1, 2);
        // The two music channels get opposite fades, so that a load can be checked for treating
        // them differently.
        bgmbuf_SetName(0, "BGM\\bgm01.ogg");
        bgmbuf_SetVolume(0, 100);
        bgmbuf_Play(0, 0);
        bgmbuf_SetFadeMode(0, SOUND_FADE_IN);
        bgmbuf_SetName(1, "BGM\\bgm02.ogg");
        bgmbuf_Play(1, 0);
        bgmbuf_SetFadeMode(1, SOUND_FADE_OUT);
        sebuf_SetName(2, "se01");
        sebuf_SetVolume(2, 90);
        sebuf_SetPan(2, -3);
        ASSERT_EQ(g_MessageLog.Add(1, "main", "ヒロイン", "こんにちは", "v001"), 1);
        g_GameState.inGame = 1;
        g_GameState.skipMode = 1;
        g_GameState.choiceCount = 0;
        // 42 marks the saved game; ChangeGame puts 7 here, so the value tells which of the two
        // states is in force.
        g_ScriptVars[500] = 42;
        // Each step hands one command to the test table. The second one, with arg1 20, is the
        // command the script is waiting in when a test saves.
        EXPECT_EQ(g_ScriptEngine.Step(), 0);
        EXPECT_EQ(g_ScriptEngine.Step(), 0);
        ASSERT_EQ(g_handed.size(), 2u);
        EXPECT_EQ(g_handed[1].arg1, 20);
    }
    // The running game moved on: other scene, other log, other variables.
    void ChangeGame() {
        // Loading an empty name empties the slot.
        ASSERT_EQ(SubGrpLoad(0, "", 0), 1);
        ASSERT_EQ(CharacterLoad(3, ""), 1);
        g_MessageLog.Clear();
        g_ScriptVars[500] = 7;
        g_GameState.inGame = 0;
        // Emptied so that commands recorded after a load are those of the replayed script.
        g_handed.clear();
    }
};

}  // namespace

TEST_F(SaveFile, TheFileHoldsEveryPartInItsPlace) {
    PlayScene();
    const std::string comment = U8(u8"テスト");
    ASSERT_EQ(WriteSaveFile(kSave, comment.c_str()), 1);
    std::vector<uint8_t> b = ReadFile(kSaveFile);
    const size_t logSize = g_MessageLog.Serialize().size();
    // 10220 bytes of fixed records come first, then 20580 bytes of script state, then the message
    // log, whose size depends on its pages.
    ASSERT_EQ(b.size(), 10220 + 20580 + logSize);
    EXPECT_EQ(std::memcmp(b.data(), "SAVE", 4), 0);
    EXPECT_EQ(I32(b, 4), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), comment);
    // The comment field runs from offset 24 to 87, and what the text leaves over must be zero.
    for (size_t i = 24 + comment.size(); i < 88; ++i) ASSERT_EQ(b[i], 0);
    EXPECT_EQ(I32(b, 88 + 0), 1);  // inGame
    EXPECT_EQ(I32(b, 88 + 4), 1);  // skipMode as it was
    // Nine order entries of four bytes end at 852, where the character records begin. These are
    // 296 bytes long, so slot 3 starts at 852 + 888 = 1740 and nine of them end at 3516, where the
    // first picture record stands.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(I32(b, 816 + 4 * i), g_CharacterOrder[i]);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[852 + 3 * 296]), "hero");
    EXPECT_EQ(I32(b, 852 + 3 * 296 + 264), 100);
    EXPECT_EQ(I32(b, 852 + 3 * 296 + 280), 1);  // attached
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[3516]), "bg\\day.bmp");
    EXPECT_EQ(I32(b, 3516 + 264), 10);
    EXPECT_EQ(I32(b, 3516 + 284), 5);
    // Sound records are 284 bytes with the name 16 bytes in: slot 2 starts at 5520 and its name at
    // 5536. The music records follow at 7224.
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[4952 + 2 * 284 + 16]), "se01");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[7224 + 16]), "BGM\\bgm01.ogg");
    // The four bytes before the script state hold its length, so the message log is found at 10220
    // plus this value.
    EXPECT_EQ(I32(b, 10216), 20580);
    EXPECT_EQ(std::memcmp(&b[10220], "RPD1", 4), 0);
    EXPECT_EQ(std::memcmp(&b[10220 + 20580], "MLOG", 4), 0);

    SaveFileHeader h;
    ASSERT_EQ(ReadSaveFileHeader(kSave, &h), 1);
    EXPECT_EQ(h.version, 3);
    EXPECT_GE(h.saved.wYear, 2024);
    EXPECT_EQ(std::string(h.comment), comment);
}

TEST_F(SaveFile, ALoadPutsTheSavedGameBack) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, "c"), 1);
    ChangeGame();

    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_EQ(g_FrameInterrupt, 1);
    EXPECT_EQ(g_GameState.inGame, 1);
    EXPECT_EQ(g_GameState.skipMode, 0);  // skip and auto mode are not resumed
    EXPECT_EQ(g_GameState.autoMode, 0);
    EXPECT_EQ(g_ScriptVars[500], 42);
    ASSERT_EQ(g_MessageLog.GetCount(), 1);

    CSubGrp* picture = g_SubGrps[0];
    EXPECT_EQ(picture->name, "bg\\day.bmp");
    EXPECT_EQ(picture->x, 10);
    EXPECT_EQ(picture->y, 20);
    EXPECT_EQ(picture->value, 5);
    // Pictures are attached to layer 1 and characters to layer 2; being loaded does not yet mean
    // being on the layer.
    EXPECT_TRUE(OnLayer(1, picture->GetSprite()));
    CCharacter* hero = g_Characters[3];
    EXPECT_EQ(hero->name, "hero");
    EXPECT_EQ(hero->x, 100);
    EXPECT_EQ(hero->baseX, 1);
    EXPECT_EQ(hero->baseY, 2);
    EXPECT_TRUE(OnLayer(2, hero->GetBody()));
    EXPECT_EQ(hero->IsBlinkPlaying(), 1);

    // Music that was fading in plays on at its volume; music that was fading out stays
    // silent; sound effects keep their settings and are not played.
    EXPECT_EQ(g_BgmBuffer[0].playing, 1);
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, SOUND_FADE_NONE);
    EXPECT_EQ(g_BgmBuffer[0].volume, 100);
    EXPECT_EQ(g_BgmBuffer[1].playing, 0);
    EXPECT_STREQ(g_BgmBuffer[1].name, "BGM\\bgm02.ogg");
    EXPECT_STREQ(g_SeBuffer[2].name, "se01");
    EXPECT_EQ(g_SeBuffer[2].volume, 90);
    EXPECT_EQ(g_SeBuffer[2].pan, -3);
    EXPECT_EQ(g_SeBuffer[2].playing, 0);

    // The script replays to the resume point and runs the interrupted command again.
    g_FrameInterrupt = 0;
    // ChangeGame emptied g_handed, so one entry with arg1 20 shows that the first command was
    // passed over in the replay and the second was handed out again.
    g_ScriptEngine.RegistSyscalls(savefixture::kTestTable);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].arg0, 2);
    EXPECT_EQ(g_handed[0].arg1, 20);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_handed.back().arg0, 3);
}

TEST_F(SaveFile, DuringAScrollTheSlotsStandAtTheirScrollBases) {
    PlayScene();
    // Of the three states, 1 alone counts as a running scroll; 0 and 2 must save the actual
    // positions.
    for (int scrollState : {0, 1, 2}) {
        SCOPED_TRACE(scrollState);
        // The positions are set anew in each round because the load in the round with state 1
        // leaves the slots at their scroll bases.
        ASSERT_EQ(SubGrpSetPos(0, 10, 20), 1);
        ASSERT_EQ(CharacterSetPos(3, 100, 50), 1);
        g_GameState.scrollState = scrollState;
        g_GameState.scrollBase[0] = {7, 8};
        // Pictures and characters share one array of bases: pictures start at index 0 and
        // characters at 4, so character 3 is index 7.
        g_GameState.scrollBase[4 + 3] = {70, 80};
        ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
        ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
        const bool scrolling = scrollState == 1;
        EXPECT_EQ(g_SubGrps[0]->x, scrolling ? 7 : 10);
        EXPECT_EQ(g_SubGrps[0]->y, scrolling ? 8 : 20);
        EXPECT_EQ(g_Characters[3]->x, scrolling ? 70 : 100);
        EXPECT_EQ(g_Characters[3]->y, scrolling ? 80 : 50);
    }
}

TEST_F(SaveFile, TheSavedOrderDecidesWhoIsAttached) {
    PlayScene();
    // A second character serves as the control: it shows that the attaching itself still works
    // when slot 3 is left out.
    ASSERT_EQ(CharacterLoad(5, "hero"), 1);
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    std::vector<uint8_t> b = ReadFile(kSaveFile);
    // Slot 3 is named by no entry of the order (its entry is out of range): it is loaded
    // and placed but not attached; slot 5 still is.
    for (int position = 0; position < 9; ++position)
        if (I32(b, 816 + 4 * position) == 3) PutI32(b, 816 + 4 * position, 99);
    WriteFileBytes(kSaveFile, b);
    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_EQ(g_Characters[3]->loaded, 1);
    EXPECT_EQ(g_Characters[3]->x, 100);
    EXPECT_FALSE(OnLayer(2, g_Characters[3]->GetBody()));
    EXPECT_TRUE(OnLayer(2, g_Characters[5]->GetBody()));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g_CharacterOrder[i], i) << "a damaged order falls back to the default";
}

TEST_F(SaveFile, ALoadRestartsTheBackgroundAnimationAndTheNextSaveKeepsIt) {
    PlayScene();
    std::vector<uint8_t> gani;
    GaniEntry moves[2] = {};
    for (int i = 0; i < 2; ++i) {
        moves[i].type = 1;
        std::strcpy(moves[i].name, "bg\\day.bmp");
        moves[i].x = i + 1;
    }
    BuildGaniImage(moves, 2, 1, gani);
    Write("walk.gan", gani);
    ASSERT_GT(SubGrpAnimRegist("walk.gan", 1), 0);
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> first = ReadFile(kSaveFile);

    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_STREQ(g_GameState.subGrpAnimName, "walk.gan");
    EXPECT_EQ(g_GameState.subGrpAnimLoop, 1);
    EXPECT_NE(g_GaniEntries, nullptr);  // it runs again
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> second = ReadFile(kSaveFile);
    // The name and loop flag of the animation are stored again as they were loaded.
    const size_t from = 88 + offsetof(GameState, subGrpAnimName), to = 88 + offsetof(GameState, scrollState);
    ASSERT_GE(second.size(), to);
    EXPECT_EQ(std::vector<uint8_t>(second.begin() + from, second.begin() + to),
              std::vector<uint8_t>(first.begin() + from, first.begin() + to));
}

TEST_F(SaveFile, AStoppedBlinkComesBackOnItsFrame) {
    PlayScene();
    CCharacter* hero = g_Characters[3];
    hero->GetEyes()->Stop();
    hero->SetEyeFrame(2);
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> b = ReadFile(kSaveFile);
    EXPECT_EQ(I32(b, 852 + 3 * 296 + 288), 0);  // eye animation not playing
    EXPECT_EQ(I32(b, 852 + 3 * 296 + 292), 2);  // on its third frame
    ASSERT_EQ(hero->SetBlink(1), 1);
    hero->SetEyeFrame(0);
    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    hero = g_Characters[3];
    EXPECT_EQ(hero->IsBlinkPlaying(), 0);
    ASSERT_NE(hero->GetEyes(), nullptr);
    EXPECT_EQ(hero->GetEyes()->GetFrame(), 2);
}

TEST_F(SaveFile, DamagedFilesLeaveTheRunningGameUntouched) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> good = ReadFile(kSaveFile);
    ChangeGame();
    ASSERT_EQ(g_MessageLog.Add(9, "main", "", "the game that runs", ""), 1);
    // The pointer is kept to show that a refused load has not replaced the running script machine.
    ScriptVm* machine = g_ScriptEngine.GetMachine();

    // Slot 0 is empty in the running game but holds a picture in the save, and variable 500 is 7
    // against 42, so restored parts become visible.
    auto expectUntouched = [&] {
        EXPECT_EQ(g_MessageLog.GetCount(), 1);
        EXPECT_EQ(g_ScriptVars[500], 7);
        EXPECT_EQ(g_ScriptEngine.GetMachine(), machine);
        EXPECT_EQ(g_SubGrps[0]->loaded, 0);
        EXPECT_EQ(g_FrameInterrupt, 0);
    };
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Each case overwrites four bytes of a good file. The magic differs in one bit, which turns
    // the S into a lower-case s. The length 0x7FFFFFF0 would overflow a signed 32-bit sum once
    // 10220 is added, and 20579 is one byte less than the block needs.
    const Case cases[] = {
        {"version 2", 4, 2},
        {"another magic", 0, 0x45564153 ^ 0x20},
        {"a script state larger than the file", 10216, 0x7FFFFFF0},
        {"a script state shorter than its block", 10216, 20579},
        {"a script state of another kind", 10220, 0x33445052},  // "RPD3"
        {"snapshot sections out of order", 10220 + 12, 20000},
        {"a message log of another version", 10220 + 20580 + 4, 2},
        {"a message log with too many pages", 10220 + 20580 + 8, 0x10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        PutI32(b, c.at, c.value);
        WriteFileBytes(kSaveFile, b);
        EXPECT_EQ(LoadSaveFile(kSave), LOAD_FAILED);
        expectUntouched();
    }
    // Cut short anywhere before the end of the message-log block.
    for (size_t size : {size_t(0), size_t(3), size_t(87), size_t(816), size_t(10219), size_t(10220 + 100),
                        good.size() - 1}) {
        // The lengths sit at borders of the layout: 87 is one short of the header, 816 is the
        // start of the character order, 10219 is one short of the fixed records, and the last
        // drops the final byte of the log.
        SCOPED_TRACE(size);
        WriteFileBytes(kSaveFile, std::vector<uint8_t>(good.begin(), good.begin() + long(size)));
        EXPECT_EQ(LoadSaveFile(kSave), LOAD_FAILED);
        expectUntouched();
    }
    EXPECT_EQ(LoadSaveFile("Save\\Folder01\\missing.dat"), LOAD_FAILED);
    expectUntouched();
}

TEST_F(SaveFile, EveryCutIsRefusedByTheReader) {
    PlayScene();
    std::vector<uint8_t> good;
    // Building and parsing happen in memory, without the disk, which makes it practical to try
    // every length.
    ASSERT_EQ(BuildSaveFile("", good), 1);
    SaveImage image;
    CMessageLog log;
    ASSERT_EQ(ParseSaveFile(good.data(), good.size(), &image, &log), 1);
    EXPECT_EQ(log.GetCount(), 1);
    for (size_t size = 0; size < good.size(); ++size) {
        // A fresh image and log for each length keep the result of one parse out of the next.
        SaveImage im;
        CMessageLog l;
        ASSERT_EQ(ParseSaveFile(good.data(), size, &im, &l), 0) << size;
    }
}

TEST_F(SaveFile, TheReaderTakesBitFlippedFilesOnlyWithinBounds) {
    PlayScene();
    ASSERT_EQ(g_MessageLog.Add(2, "main", "b", "second page", "v2"), 1);
    std::vector<uint8_t> good;
    ASSERT_EQ(BuildSaveFile("", good), 1);
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(99);
    // The sizes, counts and offsets: the script state's size, the snapshot's header and the
    // message log's counts and lengths.
    const size_t logAt = 10220 + 20580;
    const size_t hot[] = {10216, 10217, 10218, 10219, 10224, 10228, 10232, 10236, 10240,
                          logAt + 4, logAt + 8, logAt + 12 + 32, logAt + 12 + 36, logAt + 12 + 40};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        for (int i = 0, flips = 1 + int(random() % 4); i < flips; ++i) {
            // About two thirds of the flips hit one of the four bytes from a listed offset on; the
            // rest land anywhere in the file.
            size_t at = random() % 3 ? hot[random() % (sizeof hot / sizeof hot[0])] + random() % 4 : random() % b.size();
            // Keeps the index valid should a listed offset plus its random part pass the end.
            if (at >= b.size()) at = b.size() - 1;
            b[at] ^= uint8_t(1u << (random() % 8));
        }
        // About a quarter of the rounds also cut the file, so that wrong lengths and missing bytes
        // meet.
        if (random() % 4 == 0) b.resize(random() % b.size());
        SaveImage image;
        CMessageLog log;
        // A damaged file may still be accepted, for instance after a flip inside the comment. What
        // is accepted must hold a script state that passes the engine's own check.
        if (ParseSaveFile(b.data(), b.size(), &image, &log)) {
            EXPECT_TRUE(CScriptEngine::CheckSavedState(image.scriptState.data(), image.scriptState.size()));
        }
    }
}

TEST_F(SaveFile, BitFlippedFilesLoadOrFailButNeverBreakMemory) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> good = ReadFile(kSaveFile);
    std::mt19937 random(1234);
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i) {
            // Half of the flips go to the records at the front, where the loader acts on values.
            const size_t at = random() % 2 ? random() % 10300 : random() % b.size();
            b[at] ^= uint8_t(1u << (random() % 8));
        }
        WriteFileBytes(kSaveFile, b);
        const int result = LoadSaveFile(kSave);
        // All three results are allowed. After a failed or broken load the game is not rebuilt;
        // the next round loads on top of whatever state is left.
        ASSERT_TRUE(result == LOAD_FAILED || result == LOAD_BROKEN || result == LOAD_DONE);
        if (result != LOAD_DONE) continue;
        ++loaded;
        // Running the restored script makes it use the loaded values. The result is ignored, since
        // a damaged script may well stop with an error.
        for (int step = 0; step < 3; ++step) g_ScriptEngine.Step();
    }
    // Without this check the test would also pass if every damaged file were refused and no
    // restored state ever ran.
    EXPECT_GT(loaded, 0);
}

TEST_F(SaveFile, AFailedSaveKeepsTheSaveMadeBefore) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, "first"), 1);
    const std::vector<uint8_t> first = ReadFile(kSaveFile);
    // A part of the game that cannot be saved: the character slots are gone.
    DestroyCharacters();
    EXPECT_EQ(WriteSaveFile(kSave, "second"), 0);
    // Comparing all bytes shows that the failed save neither emptied nor partly overwrote the
    // older file.
    EXPECT_EQ(ReadFile(kSaveFile), first);
    // The characters are made again so that the next save can fail only for want of a script
    // state.
    ASSERT_EQ(CreateCharacters(), 1);
    // No script state to save.
    g_ScriptEngine.Close();
    EXPECT_EQ(WriteSaveFile(kSave, "third"), 0);
    EXPECT_EQ(ReadFile(kSaveFile), first);
    // A folder that does not exist.
    EXPECT_EQ(WriteSaveFile("Save\\Folder07\\save00.dat", "x"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Save" / "Folder07"));
    EXPECT_EQ(WriteSaveFile(nullptr, "x"), 0);
}

TEST_F(SaveFile, TheCommentIsRewrittenInPlace) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, "old comment"), 1);
    const std::vector<uint8_t> before = ReadFile(kSaveFile);
    const std::string forty(40, 'c');
    ASSERT_EQ(WriteSaveComment(kSave, forty.c_str()), 1);
    std::vector<uint8_t> after = ReadFile(kSaveFile);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[24]), 40), forty);
    // Forty characters fill offsets 24 to 63, which leaves 64 to 87 to be zero.
    for (size_t i = 64; i < 88; ++i) EXPECT_EQ(after[i], 0);
    // Outside the comment field nothing may change, and that includes the saved time in the
    // header.
    for (size_t i = 0; i < before.size(); ++i) {
        if (i >= 24 && i < 88) continue;
        ASSERT_EQ(after[i], before[i]) << i;
    }

    // At most 63 bytes are kept, the 64th stays zero.
    ASSERT_EQ(WriteSaveComment(kSave, std::string(100, 'x').c_str()), 1);
    after = ReadFile(kSaveFile);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[24])), std::string(63, 'x'));
    SaveFileHeader h;
    ASSERT_EQ(ReadSaveFileHeader(kSave, &h), 1);
    EXPECT_EQ(std::string(h.comment), std::string(63, 'x'));

    EXPECT_EQ(WriteSaveComment("Save\\Folder01\\missing.dat", "x"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Save" / "Folder01" / "missing.dat"));
    WriteFileBytes("Save/Folder01/short.dat", std::vector<uint8_t>(40, 1));
    // Forty bytes are fewer than the 88 of the header, so the file must be refused and keep its
    // content.
    EXPECT_EQ(WriteSaveComment("Save\\Folder01\\short.dat", "x"), 0);
    EXPECT_EQ(ReadFile("Save/Folder01/short.dat"), std::vector<uint8_t>(40, 1));
}

TEST_F(SaveFile, TheHeaderReaderRefusesWhatIsNotASave) {
    PlayScene();
    ASSERT_EQ(WriteSaveFile(kSave, "ok"), 1);
    std::vector<uint8_t> b = ReadFile(kSaveFile);
    SaveFileHeader h;
    ASSERT_EQ(ReadSaveFileHeader(kSave, &h), 1);
    PutI32(b, 4, 2);
    WriteFileBytes(kSaveFile, b);
    EXPECT_EQ(ReadSaveFileHeader(kSave, &h), 0);
    // The struct still held the good header from the call before, so a version of 0 shows that a
    // failed read clears it.
    EXPECT_EQ(h.version, 0);
    b.resize(87);
    // The right version is put back so that the missing 88th byte is the one reason left to refuse
    // the file.
    PutI32(b, 4, 3);
    WriteFileBytes(kSaveFile, b);
    EXPECT_EQ(ReadSaveFileHeader(kSave, &h), 0);
    // A comment without its NUL still ends inside its field.
    b.resize(88);
    // The file is now just the 88 bytes of the header, which is enough for this reader. Of the 64
    // letters 63 come back, as the last place goes to the terminator.
    std::memset(&b[24], 'z', 64);
    WriteFileBytes(kSaveFile, b);
    ASSERT_EQ(ReadSaveFileHeader(kSave, &h), 1);
    EXPECT_EQ(std::strlen(h.comment), 63u);
    EXPECT_EQ(ReadSaveFileHeader("Save\\nothing.dat", &h), 0);
}

TEST_F(SaveFile, TheResetKeepsTheMessageLogAndClearsTheRest) {
    PlayScene();
    // Both values are set away from what the reset must leave, 750 and 0, so that a reset which
    // skips them is noticed.
    g_GameState.transitionTime = 100;
    g_GameState.captureAllLayers = 1;
    ASSERT_EQ(ResetGame(), 1);
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
    EXPECT_EQ(g_GameState.inGame, 0);
    EXPECT_EQ(g_GameState.transitionTime, 750);
    EXPECT_EQ(g_GameState.captureAllLayers, 0);
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(g_SubGrps[0]->loaded, 0);
    EXPECT_EQ(g_Characters[3]->loaded, 0);
    EXPECT_EQ(g_BgmBuffer[0].playing, 0);
    EXPECT_TRUE(layer[1]->parts.empty());
    EXPECT_NE(GetObjectWindow(WINDOW_MESSAGE), nullptr);
    // The message window cannot be made again: the reset fails.
    std::filesystem::remove(Data("win_message\\win_message.wdd"));
    // The reset needs the window's definition file each time it runs, so with the file removed it
    // reports 0.
    EXPECT_EQ(ResetGame(), 0);
}

// A load or a return to the title made from a gallery or music window leaves the later
// window waits with their Up and Down keys and without a music watch.
TEST_F(SaveFile, TheResetForgetsTheScriptWindowsWaits) {
    PlayScene();
    g_GalleryWindowOpen = 1;
    g_MusicWatch = 1;
    ASSERT_EQ(ResetGame(), 1);
    EXPECT_EQ(g_GalleryWindowOpen, 0);
    EXPECT_EQ(g_MusicWatch, 0);
}

// A load or a return to the title made after a page of a message was released, or during a
// stop at a full page: the first message of the game that follows keeps its speaker's name
// when it ends, and its first page release leaves the area as a page wait does.
TEST_F(SaveFile, TheResetForgetsThePageStopsOfTheMessageInProgress) {
    PlayScene();
    g_MsgNameClearPending = 1;
    g_MsgPageFullStop = 1;
    ASSERT_EQ(ResetGame(), 1);
    EXPECT_EQ(g_MsgNameClearPending, 0);
    EXPECT_EQ(g_MsgPageFullStop, 0);
}

TEST_F(SaveFile, ASaveDuringATextEventScriptHoldsItsStateAndResumesIt) {
    std::vector<uint8_t> main, archive;
    std::string error;
    ASSERT_TRUE(YxAssemble(".label main\n sys StartTextScript \"ev01\", 1\n cmd 0x1FF\n ret\n", main, error)) << error;
    const std::string ev = ",anim,,p1\n,anim,,p2\n,anim,,p3\n";
    ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", main}, {"ev01", std::vector<uint8_t>(ev.begin(), ev.end())}}, archive));
    Write("SCR.ARC", archive);
    // The text event script's closing frame runs when the load deletes it: one pump.
    static BYTE noInterrupt = 0;
    // The hooks are static because SetTaskWaitHooks gets their address: if an ASSERT leaves the
    // test early, they stay installed and must still exist.
    static const TaskWaitHooks hooks{+[] { return true; }, &noInterrupt};
    SetTaskWaitHooks(&hooks);
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // starts the text event script
    ASSERT_NE(g_ScriptEngine.GetTextScript(), nullptr);
    EXPECT_EQ(g_ScriptEngine.Step(), 0);  // its first line
    g_ScriptVars[600] = 6;
    ASSERT_EQ(WriteSaveFile(kSave, ""), 1);
    const std::vector<uint8_t> b = ReadFile(kSaveFile);
    // With a text event script running, the state has another size and tag, RPD2 in place of RPD1,
    // so the message log does not start at 10220 + 20580 here.
    ASSERT_EQ(I32(b, 10216), int32_t(TEXT_SCRIPT_STATE_SIZE));
    EXPECT_EQ(std::memcmp(&b[10220], "RPD2", 4), 0);
    EXPECT_EQ(b.size(), 10220 + TEXT_SCRIPT_STATE_SIZE + g_MessageLog.Serialize().size());

    g_ScriptVars[600] = 0;
    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_EQ(g_ScriptVars[600], 6);
    EXPECT_EQ(g_ScriptEngine.GetTextScript(), nullptr);  // until the replay starts it again
    g_FrameInterrupt = 0;
    // The replay runs the StartTextScript command again, and that creates the text event script
    // anew.
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_NE(g_ScriptEngine.GetTextScript(), nullptr);
    // The engine is closed while the hooks are still installed, because a text event script is
    // running at this point; the hooks are taken out after that.
    g_ScriptEngine.Close();
    SetTaskWaitHooks(nullptr);
}
