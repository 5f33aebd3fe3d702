// Damaged copies of window definitions, message-log blocks and read-message files: every
// reader ends with a clean answer, whatever the bytes (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Src/messagelog.h"
#include "Src/messageskip.h"
#include "WindowFixture.h"

using namespace windowfixture;

namespace {

// A copy of good with a few bytes changed, cut or grown at random.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& good, std::mt19937& rng) {
    std::vector<uint8_t> b = good;
    // One to four edits. The loop stops once the buffer is empty, because the remainder by
    // b.size() would then divide by zero.
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        switch (rng() % 4) {
            case 0: b[rng() % b.size()] = uint8_t(rng()); break;
            case 1: b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8)); break;
            // The new size is below the old one, so this edit cuts at least one byte and may leave
            // nothing.
            case 2: b.resize(rng() % b.size()); break;
            default: b.insert(b.begin() + long(rng() % b.size()), uint8_t(rng())); break;
        }
    }
    return b;
}

TEST(DefinitionFuzz, DamagedWindowDefinitions) {
    Game game;
    WriteMessageWindow(game);
    const std::string path = "win_message\\win_message.wdd";
    std::ifstream in(game.Data(path), std::ios::binary);
    // The intact bytes are read before the loop overwrites the same file, so each round damages
    // the original and not an earlier damaged copy.
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(good.empty());
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(20261218);
    FakeLayer layer;
    for (int round = 0; round < 200; ++round) {
        game.Write(path, Damage(good, rng));
        const int id = LoadObjectWindow(nullptr, WINDOW_MESSAGE);
        // 0 means the definition was refused, which is a valid outcome. An accepted one must be
        // found under the returned id and survive being shown, moved and hidden.
        if (id != 0) {
            CObjectWindow* w = GetObjectWindow(id);
            ASSERT_NE(w, nullptr);
            w->Show(&layer, 1);
            w->Move(int(rng() % 800), int(rng() % 600));
            w->Show(&layer, 0);
        }
        DeleteAllObjectWindows();
        // No part may stay on the layer once its window is gone.
        ASSERT_TRUE(layer.parts.empty());
    }
}

TEST(DefinitionFuzz, DamagedLogBlocksAndReadMessageFiles) {
    CMessageLog log;
    // The texts are 0, 7, 14, 21 and 28 characters long, so the empty text is covered too.
    for (int i = 0; i < 5; ++i) log.Add(i, nullptr, "name", std::string(size_t(i) * 7, 'x').c_str(), "v");
    const std::vector<uint8_t> goodLog = log.Serialize();
    CMessageSkipData skip;
    for (int i = 0; i < 20; ++i) skip.TestRead(i % 3 ? "main" : "sub", i, 1);
    const std::vector<uint8_t> goodSkip = skip.Serialize();
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b = Damage(goodLog, rng);
        CMessageLog back;
        size_t used = 0;
        // A block may be refused, but an accepted one must not claim more bytes than it was given.
        if (back.Deserialize(b.data(), b.size(), &used)) {
            EXPECT_LE(used, b.size());
        }
        // The walk is made after a refused block as well: it has to come to an end and hand out
        // only real entries.
        int pos[2] = {-1, 0};
        MessageLogEntry* e = nullptr;
        while (back.StepBack(pos, &e)) ASSERT_NE(e, nullptr);

        b = Damage(goodSkip, rng);
        CMessageSkipData s;
        s.Deserialize(b.data(), b.size());
        // A script name must end within 32 bytes, terminator included, even when the file was
        // damaged there.
        for (int i = 0; i < s.GetCount(); ++i) ASSERT_LT(std::strlen(s.GetBlock(size_t(i))->script), 32u);
    }
}

}  // namespace
