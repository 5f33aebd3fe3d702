// Damaged images: every offset, record and walk is checked against the loaded image, so
// they fail calls, end labels or read as empty strings, and never reach other memory.
#include "YxTestSupport.h"
#include "fuzz/FuzzScripts.h"

using namespace yxfmt;

namespace {

using fuzzscripts::kScene;

// Writes a field low byte first, so 0x7FFFFFF0 is stored as F0 FF FF 7F. There is no range check:
// at + 3 must lie inside the image.
void SetU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) image[at + k] = uint8_t(v >> (8 * k));
}
// Inverse of SetU32. Each byte is widened to uint32_t before its shift; a byte of 0x80 or more
// shifted by 24 as a plain int would run into the sign bit.
uint32_t GetU32(const std::vector<uint8_t>& image, size_t at) {
    return uint32_t(image[at]) | (uint32_t(image[at + 1]) << 8) | (uint32_t(image[at + 2]) << 16) |
           (uint32_t(image[at + 3]) << 24);
}

}  // namespace

TEST_F(YxMachineTest, DamagedHeadersAndTablesFailTheCall) {
    const std::vector<uint8_t> good = Assemble(kScene);
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    // Values just below 2^32 also test the arithmetic: 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, so a
    // check that adds before it compares would accept them. The label start and length cases
    // follow the table offset in the header to the first record, where the start comes first and
    // the length 4 bytes on.
    const Case cases[] = {
        {"label table past the end", [](auto& im) { SetU32(im, kOffLabelTable, 0xFFFFFFF0u); }},
        {"label start past the end", [](auto& im) { SetU32(im, GetU32(im, kOffLabelTable), 0x7FFFFFF0u); }},
        {"label length past the end", [](auto& im) { SetU32(im, GetU32(im, kOffLabelTable) + 4, 0xFFFFFFFFu); }},
        {"label names past the end", [](auto& im) { SetU32(im, kOffLabelNames, uint32_t(im.size())); }},
        {"no label names", [](auto& im) { SetU32(im, kOffLabelNameCount, 0); }},
        {"code past the end", [](auto& im) { SetU32(im, kOffCode, 0xFFFFFF00u); }},
        {"header cut short", [](auto& im) { im.resize(kOldHeaderSize - 1); }},
        {"current header cut short", [](auto& im) { im.resize(kHeaderSize - 1); }},
        {"larger than the image area", [](auto& im) { im.resize(kImageAreaSize + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damages from adding up.
        std::vector<uint8_t> image = good;
        c.damage(image);
        PutImage("main", image);
        MakeMachine(16);
        // 2 is the failed call. With no label running, Step then answers 1, the same value that
        // ends a finished scene.
        EXPECT_EQ(Start(), 2);
        EXPECT_EQ(Step(), 1);
    }
}

TEST_F(YxMachineTest, AHugeNameCountStopsAtTheImageEnd) {
    std::vector<uint8_t> image = Assemble(kScene);
    // The count is far beyond the names present, so it can't be what stops a search for a missing
    // name.
    SetU32(image, kOffLabelNameCount, 0x7FFFFFFFu);
    PutImage("main", image);
    EXPECT_EQ(Start("main", "sub"), 0);      // found before the walk runs off
    EXPECT_EQ(Start("main", "nosuch"), 2);   // the walk ends at the image end
}

TEST_F(YxMachineTest, DamagedStringTablesReadAsEmpty) {
    const std::vector<uint8_t> good = Assemble(kScene);
    const auto cases = {
        std::pair{kOffStringIndex, 0xFFFFFFF8u},
        std::pair{kOffStringData, 0xFFFFFFF8u},
        std::pair{kOffStringCount, 0xFFFFFFFFu},
    };
    for (auto [field, value] : cases) {
        SCOPED_TRACE(field);
        std::vector<uint8_t> image = good;
        // The string record damaged next is located through the good image: this image's own index
        // field may now hold 0xFFFFFFF8, and writing there would leave the vector.
        SetU32(image, field, value);
        // A string record whose length runs past the end, too.
        SetU32(image, GetU32(good, kOffStringIndex) + 12, 0x10000000u);
        PutImage("main", image);
        MakeMachine(16);
        ASSERT_EQ(Start(), 0);
        char buf[32] = "x";
        for (int n : {0, 1, 2, 1000}) {
            yxGetString(vm_, n, buf, sizeof buf);
            // With the count enlarged and the index intact, string 0 may still read as its real
            // text, so it is exempt; from string 1 on, the result must be empty.
            if (field != kOffStringCount || n >= 1) {
                EXPECT_STREQ(buf, "") << n;
            }
        }
        g_ScriptArgs[0] = 0;
        g_ScriptArgs[1] = 1;
        // The result isn't compared: the call only has to return while the tables are damaged.
        yxFormatArgs(vm_, buf, sizeof buf);
    }
}

TEST_F(YxMachineTest, JumpsAndOperandsOutsideTheImageEndTheLabel) {
    struct Case {
        const char* what;
        const char* source;
    };
    // These images assemble normally, so Start succeeds and the bad target or operand is first met
    // in Step. The "sys 1" behind each jump would hand over a command if the jump were simply
    // skipped.
    const Case cases[] = {
        {"jump far ahead", ".label main\n jmp 30000\n sys 1\n"},
        {"jump before the code", ".label main\n jmp -30000\n sys 1\n"},
        {"operand past the image", ".label main\n .word 0x4200\n"},  // mov with two operands, none there
        {"pool name out of range", ".label main\n callf 30000, 30000\n exit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("main", c.source);
        MakeMachine(16);
        ASSERT_EQ(Start(), 0);
        int r = Step();
        // Either ending will do, but the label must be over: the next Step has to give 1.
        EXPECT_TRUE(r == 1 || r == 2) << r;
        EXPECT_EQ(Step(), 1);
        EXPECT_TRUE(commands_.empty());
    }
}

TEST_F(YxMachineTest, BitFlippedAndTruncatedImagesNeverCrash) {
    const std::vector<uint8_t> good = Assemble(kScene);
    // Checks no values, since a damaged image may fail to start or still play. Six steps at most,
    // because a damaged jump can loop forever.
    auto exercise = [&](const std::vector<uint8_t>& image) {
        PutImage("main", image);
        MakeMachine(4);
        if (Start() != 0) return;
        for (int i = 0; i < 6; ++i) {
            char buf[64];
            for (int n = 0; n < 4; ++n) yxGetString(vm_, n, buf, sizeof buf);
            yxGetPoolString(vm_, 0, buf, sizeof buf, sizeof buf);
            g_ScriptArgs[0] = i;
            yxFormatArgs(vm_, buf, sizeof buf);
            yxGetPosition(vm_, buf, sizeof buf);
            if (Step() == 1) break;
        }
    };
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> image = good;
        // One bit per byte, moving along with the index: byte 0 flips bit 0, byte 9 flips bit 1.
        // The second round inverts the whole byte.
        image[i] ^= uint8_t(1u << (i % 8));
        exercise(image);
        image = good;
        image[i] ^= 0xFF;
        exercise(image);
    }
    // Starts with an empty image and stops one byte short of the full one.
    for (size_t len = 0; len < good.size(); ++len)
        exercise(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(len)));
    // The undamaged scene still plays: three counts, the call, the call by pool names, the message.
    exercise(good);
    SUCCEED();
}

TEST_F(YxMachineTest, TheSceneFixturePlays) {
    Put("main", kScene);
    ASSERT_EQ(Start(), 0);
    int r;
    while ((r = Step()) == 0) {
    }
    EXPECT_EQ(r, 1);
    std::vector<int> ids;
    for (const HandedCommand& c : commands_) ids.push_back(c.id);
    // The sub label twice: by the call, then by file and label names from the pool.
    EXPECT_EQ(ids, (std::vector<int>{5, 5, 5, 6, 6, 0x36}));
    char text[32];
    // The result counts the characters without the closing zero: "score=" is 6, "00000" makes 11,
    // " 0 %" makes 15.
    EXPECT_EQ(yxFormatArgs(vm_, text, sizeof text), 15);
    EXPECT_STREQ(text, "score=00000 0 %");
}
