/*
 * Checks how the read-message data answers for a script and string id, and how it goes to a file
 * in the Save folder and back. Each test works in its own TempDir, so the file found under Save is
 * the one that test put there. The helpers build and read the little-endian bytes by hand, which
 * pins down the file layout itself and not just the round trip. The later tests bring damaged,
 * missing and unwritable files and check what stays in memory and on disk.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Src/messageskip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The cast to uint8_t comes before the widening: where char is signed, a byte of 0x80 or more
// would fill the upper bits with ones. Bytes 05 00 00 00 give 5; at + 3 must lie inside the
// string.
uint32_t U32At(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return uint32_t(uint8_t(b[at + i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
    return s;
}

std::string Name32(const std::string& n) {
    std::string s = n;
    s.resize(32, '\0');
    return s;
}

TEST(MessageSkipData, RecordTestSaveLoad) {
    TempDir dir;
    CMessageSkipData data;
    // The answer is the state before the call: a last argument of 1 records the id, so the same
    // question then gives 1.
    EXPECT_EQ(data.TestRead("main", 5, 1), 0);
    EXPECT_EQ(data.TestRead("main", 5, 1), 1);
    EXPECT_EQ(data.TestRead("MAIN", 9, 1), 0);  // the same block
    EXPECT_EQ(data.TestRead("main", 9, 0), 1);
    EXPECT_EQ(data.GetCount(), 1);

    ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);
    std::string file = dir.Read(fs::path("Save") / MESSAGE_SKIP_FILE);
    // Header 12 bytes, name 32, id count 4 and two ids of 4 bytes: 12 + 32 + 4 + 8 = 56.
    ASSERT_EQ(file.size(), 56u);
    EXPECT_EQ(file.substr(0, 4), "SKIP");
    EXPECT_EQ(U32At(file, 4), 1u);
    EXPECT_EQ(U32At(file, 8), 1u);
    EXPECT_EQ(file.substr(12, 32), Name32("main"));
    EXPECT_EQ(U32At(file, 44), 2u);
    EXPECT_EQ(U32At(file, 48), 5u);
    EXPECT_EQ(U32At(file, 52), 9u);

    CMessageSkipData back;
    back.TestRead("other", 1, 1);
    ASSERT_EQ(back.Load(MESSAGE_SKIP_FILE), 1);
    EXPECT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.TestRead("Main", 5, 0), 1);
    EXPECT_EQ(back.TestRead("main", 9, 0), 1);
    EXPECT_EQ(back.TestRead("main", 6, 0), 0);
    EXPECT_EQ(back.TestRead("other", 1, 0), 0);  // Load cleared what was there
}

TEST(MessageSkipData, EmptyDataAndAnAskedScriptWithoutIds) {
    TempDir dir;
    CMessageSkipData data;
    ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);
    EXPECT_EQ(dir.Read(fs::path("Save") / MESSAGE_SKIP_FILE).size(), 12u);

    // Asking without recording still makes the block, which is saved with count 0.
    EXPECT_EQ(data.TestRead("asked", 3, 0), 0);
    EXPECT_EQ(data.TestRead("asked", 3, 0), 0);
    ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);
    std::string file = dir.Read(fs::path("Save") / MESSAGE_SKIP_FILE);
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(U32At(file, 44), 0u);
}

// The 40-letter name is cut to 31 letters and a zero for the lookup as well as for storing;
// otherwise the second call would miss the block and add another.
TEST(MessageSkipData, LongScriptNamesFindTheirOwnBlock) {
    TempDir dir;
    const std::string longName(40, 'a');
    const std::string cut(31, 'a');
    CMessageSkipData data;
    EXPECT_EQ(data.TestRead(longName.c_str(), 1, 1), 0);
    EXPECT_EQ(data.TestRead(longName.c_str(), 1, 1), 1);
    EXPECT_EQ(data.GetCount(), 1);
    ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);

    CMessageSkipData back;
    ASSERT_EQ(back.Load(MESSAGE_SKIP_FILE), 1);
    EXPECT_EQ(back.TestRead(longName.c_str(), 1, 0), 1);
    EXPECT_EQ(back.TestRead(cut.c_str(), 1, 0), 1);
    EXPECT_EQ(back.GetCount(), 1);
}

TEST(MessageSkipData, DamagedFiles) {
    const std::string head = "SKIP" + Le32(1);
    const std::string block1 = Name32("one") + Le32(2) + Le32(10) + Le32(11);
    const std::string block2 = Name32("two") + Le32(1) + Le32(20);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        int blocks;
    };
    // Load gives 0 when the header is unusable; past it, 1 with the blocks that are whole. In the
    // truncated case 38 bytes are left of the second block: name, id count and 2 of the 4 bytes of
    // its id, so one block remains.
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"bad magic", "SKIQ" + Le32(1) + Le32(1) + block1, 0, 0},
        {"bad version", "SKIP" + Le32(2) + Le32(1) + block1, 0, 0},
        {"no count", head, 0, 0},
        {"truncated in the second block", head + Le32(2) + block1 + block2.substr(0, 38), 1, 1},
        {"id count beyond the file", head + Le32(2) + block1 + Name32("two") + Le32(0x40000000) +
             Le32(1), 1, 1},
        {"count larger than the blocks", head + Le32(9) + block1 + block2, 1, 2},
        {"name without its zero", head + Le32(1) + std::string(32, 'n') + Le32(0), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write(fs::path("Save") / MESSAGE_SKIP_FILE, c.bytes);
        CMessageSkipData data;
        EXPECT_EQ(data.Load(MESSAGE_SKIP_FILE), c.result);
        EXPECT_EQ(data.GetCount(), c.blocks);
        if (c.blocks >= 1 && std::string(c.what) != "name without its zero") {
            EXPECT_EQ(data.TestRead("one", 11, 0), 1);
        }
        for (int i = 0; i < data.GetCount(); ++i)
            EXPECT_LT(std::strlen(data.GetBlock(i)->script), MESSAGE_SKIP_NAME_SIZE);

        // The next save replaces the damaged file whole.
        data.TestRead("new", 1, 1);
        ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);
        CMessageSkipData again;
        EXPECT_EQ(again.Load(MESSAGE_SKIP_FILE), 1);
        EXPECT_EQ(again.Serialize(), data.Serialize());
    }
}

TEST(MessageSkipData, MissingFileLoadsNothing) {
    TempDir dir;
    CMessageSkipData data;
    EXPECT_EQ(data.Load(MESSAGE_SKIP_FILE), 0);
    EXPECT_EQ(data.GetCount(), 0);
}

TEST(MessageSkipData, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    CMessageSkipData data;
    data.TestRead("main", 1, 1);
    ASSERT_EQ(data.Save(MESSAGE_SKIP_FILE), 1);
    const std::string before = dir.Read(fs::path("Save") / MESSAGE_SKIP_FILE);

    // A file-size limit below the new file's size makes its write fail, whatever the rights
    // the tests run with (root ignores a read-only folder, not this limit).
    for (int id = 2; id < 40; ++id) data.TestRead("main", id, 1);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process; with the signal ignored the write returns an
    // error that Save can report.
    void (*oldSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old;
    // Lowering just the soft limit lets the test raise it again without privileges. The new file
    // needs 12 + 36 + 39 * 4 = 204 bytes, far more than 40.
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const int saved = data.Save(MESSAGE_SKIP_FILE);
    // Limit and signal are put back before the checks, so a failed one cannot leave them on later
    // tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dir.Read(fs::path("Save") / MESSAGE_SKIP_FILE), before);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "Save")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);  // no half-written file stays behind
}

}  // namespace
