// The assembler: source encodings, command names, layout and its error messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platform/Encoding.h"
#include "Script/YxAssembler.h"
#include "Script/YxCommands.h"
#include "Script/YxFormat.h"
#include "Script/yx.h"
#include "support/U8.h"

using namespace yxfmt;

namespace {

// Reads a little-endian value byte by byte, so neither the alignment of the offset nor the byte
// order of the host matters. The four bytes must lie inside the image, since nothing is checked
// here.
uint32_t U32(const std::vector<uint8_t>& im, size_t at) {
    return uint32_t(im[at]) | (uint32_t(im[at + 1]) << 8) | (uint32_t(im[at + 2]) << 16) |
           (uint32_t(im[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& im, size_t at) { return uint16_t(im[at] | (im[at + 1] << 8)); }

// Assembles a source that is expected to be valid. It uses EXPECT because the fatal ASSERT macros
// need a function returning void, so after an error the test goes on with whatever the image
// holds.
std::vector<uint8_t> Must(const std::string& source, YxSourceEncoding e = YxSourceEncoding::kAuto) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(YxAssemble(source, image, error, e)) << error;
    return image;
}

}  // namespace

// Checks the layout by fixed offsets. Each label has a table entry of eight bytes, its code offset
// and its length. A sys line becomes one mov per argument into the argument registers, followed by
// the command word.
TEST(YxAssembler, LaysOutTheImageTheMachineReads) {
    const auto im = Must(R"(
.label first
    sys MsgPutText "x"
.label second hidden
    ret
.alias again first
)");
    ASSERT_GE(im.size(), kHeaderSize);
    EXPECT_EQ(std::string(im.begin(), im.begin() + 4), "YX02");
    uint32_t table = U32(im, kOffLabelTable), code = U32(im, kOffCode);
    EXPECT_EQ(U32(im, table), 0u);       // first starts the code
    EXPECT_EQ(U32(im, table + 4), 7u);   // mov a0, "x" (2 + 1 + 2 bytes) and the command word
    EXPECT_EQ(U32(im, table + 8), 7u);
    EXPECT_EQ(U32(im, table + 12), 2u);
    EXPECT_EQ(U32(im, kOffLabelNameCount), 2u);  // "first" and "again"; second is hidden
    uint32_t names = U32(im, kOffLabelNames);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&im[names])), "first");
    // A name record is the text, its NUL and a 16-bit label index. "first" takes 6 + 2 = 8 bytes,
    // so the next record starts at names + 8. The alias repeats index 0 instead of getting a table
    // entry of its own.
    EXPECT_EQ(U16(im, names + 6), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&im[names + 8])), "again");
    EXPECT_EQ(U16(im, names + 14), 0u);
    // mov a0, "x": class 1, two operands, A a register (1 byte), B an immediate (2 bytes).
    EXPECT_EQ(U16(im, code), MakeWord(kClassArith, kOpMov, 2, kKindReg, kKindImm, 0));
    // Argument 0 is register 64.
    EXPECT_EQ(im[code + 2], 64);
    EXPECT_EQ(U16(im, code + 3), 0u);
    EXPECT_EQ(U16(im, code + 5), MakeCommandWord(SYS_MsgPutText, 1));
    // The first label is 7 bytes long, so the ret of the second one starts at an odd offset: the
    // code is not padded.
    EXPECT_EQ(U16(im, code + 7), MakeWord(kClassBranch, kBrReturn, 0, 0, 0, 0));
}

TEST(YxAssembler, CommandsByIdAndByName) {
    for (const YxCommandName& c : YX_COMMAND_NAMES) {
        SCOPED_TRACE(c.name);
        const auto byName = Must(std::string(".label main\n cmd ") + c.name + ", 2\n");
        const auto byId = Must(".label main\n cmd " + std::to_string(c.id) + ", 2\n");
        EXPECT_EQ(byName, byId);
        // cmd emits no mov for its arguments, so the command word is the first word of the code.
        EXPECT_EQ(U16(byName, U32(byName, kOffCode)), MakeCommandWord(unsigned(c.id), 2));
    }
    // The lookup ignores case: the name is spelled MsgPutText in the other tests.
    EXPECT_EQ(YxFindCommandId("msgputtext"), 0x36);
    EXPECT_STREQ(YxCommandNameOf(0xE2), "particleStop");
}

TEST(YxAssembler, Utf8AndShiftJisSourcesGiveTheSameImage) {
    const std::string utf8 = U8(u8".string s \"こんにちは\\p「表」\"\n.label main\n sys MsgPutText $s\n");
    const std::string sjis = plat::Utf8ToCp932(utf8);
    const auto a = Must(utf8);
    // Without a stated encoding the assembler has to recognise Shift-JIS by itself.
    EXPECT_EQ(a, Must(sjis));
    EXPECT_EQ(a, Must(sjis, YxSourceEncoding::kShiftJis));
    // A leading UTF-8 byte order mark must not end up in the first line.
    EXPECT_EQ(a, Must("\xEF\xBB\xBF" + utf8));
    // The string is stored as Shift-JIS; the trail byte 0x5C of 表 is not an escape.
    uint32_t data = U32(a, kOffStringData);
    // The comparison runs to the end of the image, so it also shows that the string data comes
    // last. The backslash and the p stay as two characters, left for whoever reads the string.
    EXPECT_EQ(std::string(a.begin() + data, a.end()), "こんにちは\\p「表」");
}

TEST(YxAssembler, ErrorsNameTheLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"mov v0, 1\n", "line 1: code before the first .label"},
        {".label main\n\n bogus 1\n", "line 3: unknown instruction: bogus"},
        {".label main\n jmp nowhere\n", "line 2: unknown jump target: nowhere"},
        {".label main\n cmd NoSuchCommand\n", "line 2: unknown command: NoSuchCommand"},
        {".label main\n cmd 512\n", "line 2: command id out of range: 512"},
        {".label main\n cmd 1, 32\n", "line 2: a command takes at most 31 arguments"},
        {".label main\n mov 5, v0\n", "line 2: operand A must be a register or a variable"},
        {".label main\n mov v0, 70000\n", "line 2: value does not fit 16 bits: 70000"},
        {".label main\n.label MAIN\n", "line 2: label defined twice: MAIN"},
        {".label main\n mov v0, \"open\n", "line 2: unterminated string"},
        {".label main\n call nolabel\n", "line 2: unknown label: nolabel"},
        {".label main\n mov v0, $nostring\n", "line 2: unknown string: $nostring"},
        {"", "no .label in the source"},
        {".label abcdefghijabcdefghijabcdefghij12\n", "line 1: label name longer than 31 characters: abcdefghijabcdefghijabcdefghij12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Starts with one byte in the image, so the last check shows that a failed assembly clears
        // what the caller passed in.
        std::vector<uint8_t> image{1};
        std::string error;
        EXPECT_FALSE(YxAssemble(c.source, image, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(image.empty());
    }
}

TEST(YxAssembler, TheToolWritesTheImage) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / "yxasm_tool";
    fs::create_directories(dir);
    const std::string source = ".label main\n sys 5 1, 2\n exit\n";
    // The unnamed stream is closed at the end of the statement, so the source is on disk before
    // the tool runs.
    std::ofstream(dir / "main.src", std::ios::binary) << source;
    std::ofstream(dir / "bad.src", std::ios::binary) << ".label main\n nonsense\n";
    std::string tool = std::string(SP_TOOLS_DIR) + "/yxasm";
    ASSERT_EQ(std::system((tool + " " + (dir / "main.src").string() + " " + (dir / "main.YX").string()).c_str()), 0);
    std::ifstream in(dir / "main.YX", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, Must(source));
    // A source with an error must give a nonzero exit status and leave no image file behind.
    EXPECT_NE(std::system((tool + " " + (dir / "bad.src").string() + " " + (dir / "bad.YX").string() + " 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "bad.YX"));
}
