// Strings of the loaded image, formatting, full-width conversion and the variable helpers.
#include "YxTestSupport.h"
#include "support/U8.h"

namespace {

// Packs the first two bytes of a Shift-JIS text into one code with the lead byte on top, so 0x82
// 0xA0 becomes 0x82A0. The casts to uint8_t matter where char is signed: without them a byte from
// 0x80 up would be sign-extended and spoil the upper bits.
uint16_t CodeOf(const char* sjis) { return uint16_t((uint8_t(sjis[0]) << 8) | uint8_t(sjis[1])); }

}  // namespace

TEST_F(YxMachineTest, IndexedStringsAreCopiedWithinTheirMaximum) {
    Put("main", R"(
.string twenty "abcdefghijklmnopqrst"
.string empty ""
.label main
    mov v0, $twenty
    mov v1, "second"
    mov v2, "abcdefghijklmnopqrst"   ; the same text is stored once
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Step(), 0);
    // twenty, empty and "second" are numbers 0, 1 and 2. The repeated text in the last mov shares
    // number 0 instead of adding a fourth.
    EXPECT_EQ(yxGetStringCount(vm_), 3);
    EXPECT_EQ(g_ScriptVars[2], g_ScriptVars[0]);

    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    // The maximum counts the closing NUL, so 8 leaves room for 7 characters. The result is the
    // length copied, and bytes past the maximum keep their filler.
    EXPECT_EQ(yxGetString(vm_, g_ScriptVars[0], buf, 8), 7);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(buf[8], 'x');
    EXPECT_EQ(yxGetString(vm_, g_ScriptVars[1], buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "second");
    // A null destination asks for the full length, without the NUL.
    EXPECT_EQ(yxGetString(vm_, g_ScriptVars[0], nullptr, 0), 20);

    // A maximum of 0 or less writes nothing at all.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(yxGetString(vm_, 0, buf, 0), 0);
    EXPECT_EQ(yxGetString(vm_, 0, buf, -5), 0);
    EXPECT_EQ(buf[0], 'x');
    // A maximum of 1 has room for the NUL alone, unlike 0, which leaves the buffer as it was.
    EXPECT_EQ(yxGetString(vm_, 0, buf, 1), 0);
    EXPECT_EQ(buf[0], 0);

    // Numbers past the count (compared unsigned) give the empty string.
    for (int n : {3, 1000, -1, 0xFFFF}) {
        SCOPED_TRACE(n);
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(yxGetString(vm_, n, buf, sizeof buf), 0);
        EXPECT_EQ(buf[0], 0);
    }
}

// A YX01 image has no string count, so the query gives -1 and a string operand is a byte offset
// into the pool. "zz" and its NUL fill bytes 0 to 2, which puts "hello" at 3. An offset inside a
// string reads its tail, as 4 does.
TEST_F(YxMachineTest, AnOlderImageNamesStringsByPoolOffset) {
    Put("main", R"(
.magic "YX01"
.pool skip "zz"
.label main
    mov v0, "hello"
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Step(), 0);
    EXPECT_EQ(yxGetStringCount(vm_), -1);
    EXPECT_EQ(g_ScriptVars[0], 3);
    char buf[16];
    EXPECT_EQ(yxGetString(vm_, 3, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(yxGetString(vm_, 4, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(yxGetString(vm_, 100000, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(YxMachineTest, PoolStringsAreBoundedByTheDestination) {
    Put("main", ".pool p \"pooltext\"\n.label main\n callf &p, &p\n");
    ASSERT_EQ(Start(), 0);
    // The length query leaves out the NUL and gives 8, while the copy below counts it and gives 9.
    EXPECT_EQ(yxGetPoolString(vm_, 0, nullptr, 0, 0), 8);
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(yxGetPoolString(vm_, 0, buf, 9, sizeof buf), 9);
    EXPECT_STREQ(buf, "pooltext");
    std::memset(buf, 'x', sizeof buf);
    // The destination size wins over the requested 9 bytes. The four bytes "pool" are copied
    // without a closing NUL, and the fifth byte keeps its filler, so the caller must not take such
    // a result for a C string.
    EXPECT_EQ(yxGetPoolString(vm_, 0, buf, 9, 4), 4);
    EXPECT_EQ(std::string(buf, 5), "poolx");
    // Past the end of the image nothing is read.
    EXPECT_EQ(yxGetPoolString(vm_, 1 << 20, buf, 9, sizeof buf), 0);
    EXPECT_EQ(yxGetPoolString(vm_, -1, nullptr, 0, 0), 0);
}

TEST_F(YxMachineTest, Formatting) {
    Put("main", R"(
.string fmt "[%d|%5d|%05d|%x|%3s|%%|%q|% 4d]"
.string name "ab"
.label main
    cmd 1
)");
    ASSERT_EQ(Start(), 0);
    g_ScriptArgs[0] = 0;   // the format's string number
    g_ScriptArgs[1] = -12;
    g_ScriptArgs[2] = 42;
    g_ScriptArgs[3] = 7;
    g_ScriptArgs[4] = 255;
    g_ScriptArgs[5] = 1;   // string "ab"
    g_ScriptArgs[6] = 3;
    // The conversions take arguments 1 to 6 in order. "%%" and the unknown "%q" print a character
    // without using up an argument, so the last conversion still finds argument 6. The space in "%
    // 4d" has no effect of its own.
    const std::string expected = "[-12|   42|00007|ff| ab|%|q|   3]";
    char buf[64];
    EXPECT_EQ(yxFormatArgs(vm_, buf, sizeof buf), int(expected.size()));
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(yxFormatArgs(vm_, nullptr, 0), int(expected.size()));

    // The destination size bounds the text; the result reports the whole length.
    std::memset(buf, 'x', sizeof buf);
    // A size of 6 holds five characters and the NUL, so the byte at index 6 is the first one
    // outside.
    EXPECT_EQ(yxFormatArgs(vm_, buf, 6), int(expected.size()));
    EXPECT_EQ(std::string(buf), "[-12|");
    EXPECT_EQ(buf[6], 'x');

    g_ScriptArgs[2] = -1;
    // The third parameter is the first argument to read: "%x" takes argument 2 and "%d" argument
    // 3. A negative value prints in hexadecimal as its 32-bit pattern.
    EXPECT_EQ(yxFormatFrom(vm_, "%x/%d", 2, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "ffffffff/7");
    // A lone percent sign at the end of the format prints nothing.
    EXPECT_EQ(yxFormat(vm_, "%d%", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "-12");
    // The magnitude of this value does not fit an int32_t, so negating it in 32 bits before
    // printing would go wrong.
    g_ScriptArgs[1] = INT32_MIN;
    g_ScriptArgs[2] = 0;
    EXPECT_EQ(yxFormat(vm_, "%d %x %d", buf, sizeof buf), 15);
    EXPECT_STREQ(buf, "-2147483648 0 7");
    // Values past the last argument read 0.
    EXPECT_EQ(yxFormatFrom(vm_, "%d", 40, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "0");
}

TEST_F(YxMachineTest, AFormatWidthIsCapped) {
    // The start is meant to fail: a format passed in as text needs no loaded image.
    ASSERT_EQ(Start("nothing", "main"), 2);
    g_ScriptArgs[1] = 5;
    std::vector<char> big(4096, 'x');
    int len = yxFormat(vm_, "%09999999d", big.data(), int(big.size()));
    EXPECT_EQ(len, YX_FORMAT_MAX_WIDTH);
    EXPECT_EQ(std::strlen(big.data()), size_t(YX_FORMAT_MAX_WIDTH));
    EXPECT_EQ(big[YX_FORMAT_MAX_WIDTH - 1], '5');
    EXPECT_EQ(big[0], '0');
    // At most seven digits make the width: the eighth is taken as the conversion and copied.
    EXPECT_EQ(yxFormat(vm_, "%123456789d", big.data(), int(big.size())), 3);
    EXPECT_STREQ(big.data(), "89d");
}

TEST(YxFullWidth, Characters) {
    struct Case {
        const char* text;
        const char* full;  // the expected code as Shift-JIS bytes, or null for a byte code
        uint16_t code;
        int used;
    };
    // A row gives its expected code either as text in full or, where that is null, as a number in
    // code. A half-width kana followed by a voicing mark becomes one character and uses two bytes,
    // as 0xB6 0xDE does. 0xB6 0xB6 has no mark behind it, so one byte is used.
    const Case cases[] = {
        {"A", "Ａ", 0, 1},
        {"1", "１", 0, 1},
        {"z", "ｚ", 0, 1},
        {" ", "　", 0, 1},
        {"\"", "”", 0, 1},
        {"'", "’", 0, 1},
        {"\\", "￥", 0, 1},
        {"`", "｀", 0, 1},
        {"~", "￣", 0, 1},
        {"-", "－", 0, 1},
        {"\xB6\xDE", "が", 0, 2},
        {"\xCA\xDF", "ぱ", 0, 2},
        {"\xB1", "あ", 0, 1},
        {"\xDD", "ん", 0, 1},
        {"\xA6", "を", 0, 1},
        {"\xB0", "ー", 0, 1},
        {"\xA1", "。", 0, 1},
        {"\xB6\xB6", "か", 0, 1},
        {"あ", "あ", 0, 2},
        {"\x81", nullptr, 0x8100, 1},  // a lead byte cut off by the NUL
        {"\n", nullptr, 0x0A, 1},
        {"\xA0", nullptr, 0xA0, 1},
        {"", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Preset to a value no row expects, so the code must be written even for the empty text.
        uint16_t code = 0xFFFF;
        EXPECT_EQ(yxToFullWidthChar(c.text, &code), c.used);
        EXPECT_EQ(code, c.full ? CodeOf(c.full) : c.code);
    }
}

TEST(YxFullWidth, TextsFitTwiceTheirLengthAndOne) {
    const std::string text = "Ab 1\xB6\xDE" "漢字\xB0!";
    // One source byte gives at most two bytes, so twice the length plus the NUL is enough. Here 12
    // source bytes become nine characters, or 18 bytes.
    std::vector<char> dest(2 * text.size() + 1, 'x');
    int len = yxToFullWidth(text.c_str(), dest.data(), int(dest.size()));
    EXPECT_EQ(std::string(dest.data()), std::string("Ａｂ　１が漢字ー！"));
    EXPECT_EQ(len, int(std::strlen(dest.data())));
    EXPECT_EQ(yxToFullWidth(text.c_str(), nullptr, 0), len);
    // A destination too small is never overrun.
    char small[5];
    std::memset(small, 'x', sizeof small);
    // After the first character two of the four bytes are left. A second character and the NUL
    // would need three, so the text ends there, while the result still reports the whole length.
    EXPECT_EQ(yxToFullWidth(text.c_str(), small, 4), len);
    EXPECT_EQ(std::string(small, 2), std::string("Ａ"));
    EXPECT_EQ(small[2], 0);  // never half a character
    EXPECT_EQ(small[3], 'x');
    // A cut-off double-byte character keeps its lead byte and stops.
    char cut[8];
    EXPECT_EQ(yxToFullWidth("a\x82", cut, sizeof cut), 3);
    EXPECT_EQ(std::string(cut), std::string("ａ\x82"));
}

TEST(YxVariables, HelpersStayInsideTheVariables) {
    std::memset(g_ScriptVars, 0, sizeof g_ScriptVars);
    EXPECT_EQ(yxFillVars(9998, 0x12345, 5), 1);  // the low 16 bits, only 9998 and 9999
    EXPECT_EQ(g_ScriptVars[9998], 0x2345);
    EXPECT_EQ(g_ScriptVars[9999], 0x2345);
    // The range covers -2 to 1, and the two numbers below 0 are dropped without shifting the rest.
    EXPECT_EQ(yxFillVars(-2, -1, 4), 1);
    EXPECT_EQ(g_ScriptVars[0], -1);
    EXPECT_EQ(g_ScriptVars[1], -1);
    EXPECT_EQ(g_ScriptVars[2], 0);
    EXPECT_EQ(yxFillVars(10, 9, 0), 1);
    EXPECT_EQ(yxFillVars(10, 9, -3), 1);
    EXPECT_EQ(g_ScriptVars[10], 0);

    for (int i = 0; i < 5; ++i) g_ScriptVars[100 + i] = int16_t(i + 1);
    // The copy must behave as if the source were read first. A plain ascending loop would read
    // cells it had just overwritten and leave 1, 2, 1, 2, 1, 2, 1.
    EXPECT_EQ(yxCopyVars(102, 100, 5), 1);  // overlapping, forwards
    const int16_t forward[] = {1, 2, 1, 2, 3, 4, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g_ScriptVars[100 + i], forward[i]) << i;
    EXPECT_EQ(yxCopyVars(100, 102, 5), 1);  // overlapping, backwards
    const int16_t back[] = {1, 2, 3, 4, 5, 4, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g_ScriptVars[100 + i], back[i]) << i;
    EXPECT_EQ(yxCopyVars(9998, 100, 10), 1);
    EXPECT_EQ(g_ScriptVars[9999], 2);
    EXPECT_EQ(yxCopyVars(0, 9999, 3), 1);  // sources past the end are left out
    EXPECT_EQ(g_ScriptVars[0], 2);
    // Still the value of the earlier fill: a missing source leaves its target alone. yxReadVars
    // below differs and gives 0 for variables that do not exist.
    EXPECT_EQ(g_ScriptVars[1], -1);

    int16_t buf[4] = {7, 7, 7, 7};
    EXPECT_EQ(yxReadVars(buf, 9998, 4), 1);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], 0);
    const int16_t in[3] = {-5, -6, -7};
    // The first value belongs to variable -1 and is dropped, so -6 lands in variable 0 and -7 in
    // variable 1.
    EXPECT_EQ(yxWriteVars(in, -1, 3), 1);
    EXPECT_EQ(g_ScriptVars[0], -6);
    EXPECT_EQ(g_ScriptVars[1], -7);
}
