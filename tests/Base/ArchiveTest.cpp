/*
 * Packs small archives in memory with BuildChunkedArchive, spoils chosen bytes in some of them,
 * writes them to a temporary folder and reads them back through CArchive. Damage is placed by
 * offset: HeadAt finds the directory chunk from the data chunk's size, and PutU32At overwrites a
 * field counted from there. HeadAt therefore has to run while that size is still intact. Reads go
 * through the stream that Find hands out, already positioned at the entry, so the tests read
 * straight from it without seeking.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "support/Damage.h"

namespace fs = std::filesystem;

namespace {

// Owns one fresh folder and deletes it with its contents at the end of the scope. Tests declare it
// before their CArchive, so the archive is destroyed first and the folder goes last.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/sp-archive-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A failed build is reported but does not stop the test, which goes on with whatever bytes were
// produced.
std::vector<uint8_t> Pack(const std::vector<ArchiveFile>& files) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(BuildChunkedArchive(files, out, &error)) << error;
    return out;
}

// The stream is a temporary, closed and flushed at the end of the statement, so a CArchive may
// open the file on the next line. Opening truncates, so reusing a name leaves no tail of a longer
// earlier archive.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Stores v lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF. There is no bounds check; at + 4
// must not exceed the size.
void PutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Where the directory chunk of a packed archive begins.
size_t HeadAt(const std::vector<uint8_t>& b) {
    // The top byte is widened before its shift, since as an int a value of 0x80 or more would
    // reach the sign bit. Bytes 2C 01 00 00 give 300.
    return ARCHIVE_DATA_OFFSET + (b[12] | (b[13] << 8) | (b[14] << 16) | (size_t(b[15]) << 24));
}

// Failures come back as marker strings, so one comparison covers a refused lookup, a short read
// and wrong contents.
std::string ReadEntry(CArchive& a, const char* name) {
    FILE* f = nullptr;
    DWORD size = 0;
    if (!a.Find(name, &f, &size)) return "<none>";
    std::string s(size, '\0');
    if (std::fread(s.data(), 1, size, f) != size) return "<short>";
    return s;
}

// The order matters: tests spoil entries by index and expect the second entry's bytes right after
// the first's.
const std::vector<ArchiveFile> kThree = {
    {"bg01.png", Bytes("first entry")},
    {"sys\\btn.bmp", Bytes("second")},
    {"voice.wav", Bytes("the last one")},
};

TEST(Archive, OpenRefusesDamagedFiles) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"bad magic", [](std::vector<uint8_t>& b) { b[3] = '2'; }},
        {"version 2", [](std::vector<uint8_t>& b) { PutU32At(b, ARCHIVE_VERSION_OFFSET, 2); }},
        {"no data tag", [](std::vector<uint8_t>& b) { b[8] = 'X'; }},
        {"data chunk past the end", [](std::vector<uint8_t>& b) { PutU32At(b, ARCHIVE_DATA_SIZE_OFFSET, 0x7FFFFFF0); }},
        {"no head tag", [](std::vector<uint8_t>& b) { b[HeadAt(b)] = 'h'; }},
        {"directory shorter than one entry", [](std::vector<uint8_t>& b) { PutU32At(b, HeadAt(b) + 4, 295); }},
        {"directory past the end", [](std::vector<uint8_t>& b) { PutU32At(b, HeadAt(b) + 4, 0xFFFFFFFF); }},
        {"directory cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(8); }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Packed anew for each case, so damage never adds up.
        std::vector<uint8_t> bytes = Pack(kThree);
        c.spoil(bytes);
        WriteFile(dir.file("a.arc"), bytes);
        CArchive a;
        EXPECT_EQ(a.Open(dir.file("a.arc").c_str()), 0);
        FILE* f = nullptr;
        DWORD size = 0;
        // The empty name matches the first entry of an open archive, so a 0 here can only mean
        // that the refused Open left no directory behind.
        EXPECT_EQ(a.Find("", &f, &size), 0);  // nothing stays open
    }
    CArchive a;
    EXPECT_EQ(a.Open(dir.file("missing.arc").c_str()), 0);
}

// One damaged entry does not cost the others: the archive opens, that entry alone is
// refused when it is asked for, and the lookup does not go on to a later match.
TEST(Archive, EntryPastTheEndIsRefusedAlone) {
    struct Case {
        const char* what;
        size_t entry;   // which of kThree is spoilt
        size_t field;   // offsetof the size or the offset
        bool sizeFromFile;
        uint32_t value;
    };
    // The last entry starts well inside the file, so a size equal to the whole file runs past the
    // end. Offset 0xFFFFFFF0 plus the first entry's 11 bytes is 0xFFFFFFFB, too large without
    // wrapping. Size 0xFFFFFFFF does wrap in 32 bits: added to an offset of 20 it gives 19, which
    // a plain sum would accept.
    const Case cases[] = {
        {"size reaching the end", 2, offsetof(ArchiveEntry, size), true, 0},
        {"offset past the end", 0, offsetof(ArchiveEntry, offset), false, 0xFFFFFFF0},
        {"both at the limit", 1, offsetof(ArchiveEntry, size), false, 0xFFFFFFFF},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Pack(kThree);
        // The 8 bytes skipped are the directory chunk's tag and size; the entries follow as an
        // array.
        PutU32At(bytes, HeadAt(bytes) + 8 + c.entry * ARCHIVE_ENTRY_SIZE + c.field,
                 c.sizeFromFile ? uint32_t(bytes.size()) : c.value);
        WriteFile(dir.file("a.arc"), bytes);
        CArchive a;
        ASSERT_EQ(a.Open(dir.file("a.arc").c_str()), 1);
        for (size_t i = 0; i < kThree.size(); ++i) {
            const std::string want = i == c.entry ? "<none>" : std::string(kThree[i].data.begin(), kThree[i].data.end());
            EXPECT_EQ(ReadEntry(a, kThree[i].name.c_str()), want) << kThree[i].name;
        }
    }
    // The first match decides: a later entry that would also match is not taken instead.
    std::vector<uint8_t> bytes = Pack({{"bg01.png", Bytes("bad")}, {"bg01.png", Bytes("good")}});
    PutU32At(bytes, HeadAt(bytes) + 8 + offsetof(ArchiveEntry, offset), 0xFFFFFFF0);
    WriteFile(dir.file("b.arc"), bytes);
    CArchive b;
    ASSERT_EQ(b.Open(dir.file("b.arc").c_str()), 1);
    EXPECT_EQ(ReadEntry(b, "bg01.png"), "<none>");
}

TEST(Archive, ReadsEntriesBackExactlyAndStaysAfterThem) {
    TempDir dir;
    WriteFile(dir.file("a.arc"), Pack(kThree));
    CArchive a;
    ASSERT_EQ(a.Open(dir.file("a.arc").c_str()), 1);
    // Asked for out of file order, so each Find has to seek for itself rather than read on from
    // the previous entry.
    EXPECT_EQ(ReadEntry(a, "voice.wav"), "the last one");
    EXPECT_EQ(ReadEntry(a, "bg01.png"), "first entry");
    EXPECT_EQ(ReadEntry(a, "SYS\\BTN.BMP"), "second");

    FILE* f = nullptr;
    DWORD size = 0;
    ASSERT_EQ(a.Find("bg01.png", &f, &size), 1);
    std::vector<char> buf(size);
    ASSERT_EQ(std::fread(buf.data(), 1, size, f), size_t(size));
    // The first entry's bytes are followed by the second entry's.
    EXPECT_EQ(std::fgetc(f), 's');
}

// Names are compared without case up to the end of the shorter one, so either may be a prefix of
// the other. "BG01.PNG" agrees with "bg01.png2" for all 8 of its characters and takes it, although
// the exact name comes next. An empty name on either side matches at once.
TEST(Archive, NameLookupsTakeThePrefixAndTheFirstMatch) {
    struct Case {
        std::vector<const char*> names;
        const char* asked;
        const char* found;  // the name whose entry is returned, or null
    };
    const Case cases[] = {
        {{"bg01.png", "bg01.png2"}, "BG01.PNG", "bg01.png"},
        {{"bg01.png2", "bg01.png"}, "BG01.PNG", "bg01.png2"},
        {{"ev01.png", "bg01.png", "bg02.png"}, "bg", "bg01.png"},
        {{"ev01.png", "bg01.png"}, "bg01.png.bak", "bg01.png"},
        {{"ev01.png", "bg01.png"}, "", "ev01.png"},
        {{"", "bg01.png"}, "bg01.png", ""},
        // Two-byte names: the second byte of a character never folds as a letter.
        {{"\x83\x41.bmp", "\x83\x61.bmp"}, "\x83\x61.BMP", "\x83\x61.bmp"},
        {{"\x83\x61.bmp", "\x83\x41.bmp"}, "\x83\x41.bmp", "\x83\x41.bmp"},
        {{"cg\\\x83\x41.bmp"}, "CG\\\x83\x61.bmp", nullptr},
        {{"Data\\Cg\\A.PNG", "b.png"}, "data\\cg\\a.png", "Data\\Cg\\A.PNG"},
        {{"ev01.png", "bg01.png"}, "bg02.png", nullptr},
        {{"ev01.png"}, "ew", nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::vector<ArchiveFile> files;
        // Each entry holds its own name in brackets, so the text read back tells which entry was
        // chosen.
        for (const char* n : c.names) files.push_back({n, Bytes(std::string("<") + n + ">")});
        WriteFile(dir.file("a.arc"), Pack(files));
        CArchive a;
        ASSERT_EQ(a.Open(dir.file("a.arc").c_str()), 1);
        EXPECT_EQ(ReadEntry(a, c.asked), c.found ? std::string("<") + c.found + ">" : "<none>");
    }
}

TEST(Archive, SecondOpenFailsAndKeepsTheFirst) {
    TempDir dir;
    WriteFile(dir.file("a.arc"), Pack(kThree));
    WriteFile(dir.file("b.arc"), Pack({{"other", Bytes("x")}}));
    CArchive a;
    ASSERT_EQ(a.Open(dir.file("a.arc").c_str()), 1);
    EXPECT_EQ(a.Open(dir.file("b.arc").c_str()), 0);
    EXPECT_EQ(ReadEntry(a, "voice.wav"), "the last one");
    a.Close();
    a.Close();
    EXPECT_EQ(ReadEntry(a, "voice.wav"), "<none>");
    ASSERT_EQ(a.Open(dir.file("b.arc").c_str()), 1);
    EXPECT_EQ(ReadEntry(a, "other"), "x");
}

TEST(Archive, ClosedArchiveFindsNothing) {
    CArchive a;
    FILE* f = nullptr;
    DWORD size = 0;
    EXPECT_EQ(a.Find("", &f, &size), 0);
    EXPECT_EQ(a.Find("bg01.png", &f, &size), 0);
}

TEST(Archive, NameWithoutTerminatorIsCutAtTheEntry) {
    std::vector<uint8_t> bytes = Pack({{"a", Bytes("payload")}});
    // Fill the whole name field, terminator included, with letters.
    std::memset(&bytes[HeadAt(bytes) + 8], 'n', ARCHIVE_NAME_SIZE);
    TempDir dir;
    WriteFile(dir.file("a.arc"), bytes);
    CArchive a;
    ASSERT_EQ(a.Open(dir.file("a.arc").c_str()), 1);
    // One character shorter than the field. The X that follows stands where the stored name has
    // its last 'n'; the lookup succeeds only if that position is treated as the terminator and not
    // compared.
    const std::string longName(ARCHIVE_NAME_SIZE - 1, 'N');
    EXPECT_EQ(ReadEntry(a, (longName + "X").c_str()), "payload");
}

TEST(Archive, WriterRefusesNamesThatDoNotFit) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(BuildChunkedArchive({{std::string(ARCHIVE_NAME_SIZE, 'a'), {}}}, out));
    EXPECT_TRUE(BuildChunkedArchive({{std::string(ARCHIVE_NAME_SIZE - 1, 'a'), {}}}, out));
}

// Every truncation and one flipped bit per byte of a small archive: the reader either
// refuses it or reads entries that lie inside the file. ASan watches the rest.
TEST(Archive, SurvivesTruncatedAndBitFlippedCopies) {
    const std::vector<uint8_t> good = Pack(kThree);
    TempDir dir;
    const std::string path = dir.file("d.arc");
    auto exercise = [&](const std::vector<uint8_t>& bytes) {
        WriteFile(path, bytes);
        CArchive a;
        if (!a.Open(path.c_str())) return;
        for (const char* name : {"", "bg01.png", "sys\\btn.bmp", "voice.wav", "v", "zzz"}) {
            FILE* f = nullptr;
            DWORD size = 0;
            if (!a.Find(name, &f, &size)) continue;
            // Checked before the buffer is allocated, so a flipped size field cannot ask for
            // gigabytes. A failure leaves only the lambda, and the remaining copies are still
            // tried.
            ASSERT_LE(size, bytes.size());
            std::vector<char> buf(size);
            EXPECT_EQ(std::fread(buf.data(), 1, size, f), size_t(size));
        }
    };
    ForEachCutAndFlip(good, exercise);
}

}  // namespace
