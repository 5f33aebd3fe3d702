/*
 * Packs small archives in memory, writes them to a temporary folder and reads them back through
 * the arc functions, with an archive handle, with a null handle that stands for plain files, and
 * with a nested handle for an archive inside an entry. Calls go in a fixed order: ask for the
 * handle size, supply a block of that size, open, open an entry, read, close. The block is the
 * caller's, so it has to outlive the handle. Damaged input is made by overwriting header or
 * directory fields of a good archive, and each reader must then refuse it or stay within its
 * bounds.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "Script/ArcFormat.h"
#include "Script/arc.h"
#include "support/Damage.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// Built from the iterator range, so the zero bytes inside a packed archive are kept; a C string
// constructor would stop at the first one.
std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A failed build is reported with its error text but does not stop the caller, which then gets
// whatever is in out.
std::vector<uint8_t> Pack(const std::vector<ArcSource>& files) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(BuildDirectoryArchive(files, out, &error)) << error;
    return out;
}

// Overwrites four bytes in place, lowest byte first: 0x0AAAAAAB is stored as AB AA AA 0A. The
// caller must make sure that at + 3 is still inside the vector.
void PutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Assumes that the directory follows the header directly, as in the archives Pack makes. It gives
// a position in the file, to which offsetof adds the field.
size_t EntryAt(size_t index) { return ARC_HEADER_SIZE + index * ARC_ENTRY_SIZE; }

// The count includes ".", ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means anything. If the folder cannot be opened the result is 0.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// An archive opened into a block of its own.
class Opened {
public:
    // Both failures, no size and a refused open, leave handle_ null, so a test has to check get()
    // before using it.
    explicit Opened(const char* path) {
        int size = arcGetHandleSize(path);
        if (size < 0) return;
        block_.resize(size_t(size));
        handle_ = arcOpen(path, block_.data(), size);
    }
    // The body runs before the members are destroyed, so block_ still exists while arcClose works
    // on the handle.
    ~Opened() {
        if (handle_) arcClose(handle_);
    }
    ArcHandle* get() const { return handle_; }

private:
    // Storage lent to arcOpen. It is sized once, before the open, and must not be resized
    // afterwards, because that could move it under a live handle.
    std::vector<uint8_t> block_;
    ArcHandle* handle_ = nullptr;
};

// The whole entry as the script machine reads it: open, size, read exactly that, close.
std::string ReadWhole(ArcHandle* h, const char* name) {
    // Failure is -1 and not 0, since 0 is the valid index of the first entry.
    INT_PTR e = arcFileOpen(h, name);
    if (e == -1) return "<none>";
    int size = arcFileSize(h, e);
    // A negative size gives an empty string here, but still goes to arcFileRead as it is, which
    // refuses it, so the result is "<short>".
    std::string s(size_t(size < 0 ? 0 : size), '\0');
    int ok = arcFileRead(h, e, s.data(), size);
    // Closed even after a failed read, so that openCount returns to its earlier value.
    EXPECT_EQ(arcFileClose(h, e), 1);
    return ok ? s : "<short>";
}

// Bodies of 14, 10 and 12 bytes; the sizes and seek positions in the tests depend on them. The
// mixed case of the names lets lookups prove that case is ignored.
const std::vector<ArcSource> kScripts = {
    {"main.yx", Bytes("YX02 main body")},
    {"extra.YX", Bytes("YX02 extra")},
    {"tcharid.h", Bytes("#define A 1\n")},
};

TEST(ScriptArchive, OpensIntoABlockAndReadsEntriesExactly) {
    TempDir dir;
    dir.Write("SCR.ARC", Str(Pack(kScripts)));
    const int size = arcGetHandleSize("SCR.ARC");
    EXPECT_EQ(size, int(ARC_HANDLE_HEADER_SIZE + 3 * ARC_ENTRY_SIZE));

    // One byte less than the reported size must be refused, which shows that the size is exact and
    // that arcOpen checks it.
    std::vector<uint8_t> small(size_t(size) - 1);
    EXPECT_EQ(arcOpen("SCR.ARC", small.data(), size - 1), nullptr);

    Opened a("SCR.ARC");
    ArcHandle* h = a.get();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 3);
    EXPECT_EQ(ReadWhole(h, "main.yx"), "YX02 main body");
    EXPECT_EQ(ReadWhole(h, "TCHARID.H"), "#define A 1\n");
    EXPECT_EQ(h->openCount, 0);

    INT_PTR e = arcFileOpen(h, "MAIN.YX");
    ASSERT_EQ(e, 0);
    EXPECT_EQ(h->openCount, 1);
    // position counts from the start of the archive file, while arcFileTell and arcFileSeek count
    // from the start of the entry. After a seek to 10, position is the entry's offset + 10, where
    // "body" begins in "YX02 main body".
    EXPECT_EQ(h->position, int(h->entries[0].offset));
    char buf[4];
    ASSERT_EQ(arcFileRead(h, e, buf, 4), 1);
    EXPECT_EQ(arcFileTell(h, e), 4);
    ASSERT_EQ(arcFileSeek(h, e, 10), 1);
    EXPECT_EQ(h->position, int(h->entries[0].offset) + 10);
    ASSERT_EQ(arcFileRead(h, e, buf, 4), 1);
    EXPECT_EQ(std::string(buf, 4), "body");
    // A read past the entry goes on into the next one.
    EXPECT_EQ(arcFileSeek(h, e, 14), 1);
    // Offset 14 is the end of the first body, and the next one follows without padding, so the
    // read yields the "YX02" of extra.YX. Callers must limit a read by arcFileSize themselves.
    ASSERT_EQ(arcFileRead(h, e, buf, 4), 1);
    EXPECT_EQ(std::string(buf, 4), "YX02");
    EXPECT_EQ(arcFileRead(h, e, buf, -1), 0);
    EXPECT_EQ(arcFileSeek(h, e, -100), 0);
    EXPECT_EQ(arcFileClose(h, e), 1);

    EXPECT_EQ(arcFileOpen(h, "missing.yx"), -1);
    EXPECT_EQ(h->openCount, 0);
    EXPECT_EQ(arcGetFileSizeByName(h, "Extra.yx"), 10);
    EXPECT_EQ(arcGetFileSizeByName(h, "extra"), -1);
    EXPECT_EQ(arcFileExists(h, "extra.yx"), 1);
    EXPECT_EQ(arcFileExists(h, "extra.y"), 0);
    // With three entries the valid indexes are 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(arcFileSize(h, 3), -1);
    EXPECT_EQ(arcFileRead(h, -1, buf, 1), 0);
    char name[ARC_NAME_SIZE];
    EXPECT_EQ(arcGetFileName(h, 1, name), 1);
    EXPECT_STREQ(name, "extra.YX");
    EXPECT_EQ(arcGetFileName(h, 3, name), 0);
}

TEST(ScriptArchive, EmptyArchiveOpensAndFindsNothing) {
    TempDir dir;
    dir.Write("E.ARC", Str(Pack({})));
    EXPECT_EQ(arcGetHandleSize("E.ARC"), int(ARC_HANDLE_HEADER_SIZE));
    Opened a("E.ARC");
    ASSERT_NE(a.get(), nullptr);
    // An empty name finds nothing and is no error; the handle of an empty archive is its header
    // alone.
    EXPECT_EQ(arcFindEntry(a.get(), ""), -1);
    EXPECT_EQ(arcFindFiles(a.get(), "*.*", nullptr, nullptr), 0);
}

TEST(ScriptArchive, FirstMatchWinsWithoutRegardToCase) {
    TempDir dir;
    // The two equal names stand at indexes 1 and 2, behind an unrelated entry, so the expected 1
    // means the first match and not simply the first entry.
    dir.Write("D.ARC", Str(Pack({{"a.yx", Bytes("1")}, {"MAIN.YX", Bytes("first")}, {"main.yx", Bytes("second")}})));
    Opened a("D.ARC");
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(arcFindEntry(a.get(), "Main.Yx"), 1);
    EXPECT_EQ(ReadWhole(a.get(), "main.yx"), "first");
    EXPECT_EQ(arcFindEntry(a.get(), "main"), -1);  // no prefix matching here
}

TEST(ScriptArchive, RefusesDamagedHeadersAndEntries) {
    struct Case {
        const char* what;
        bool sizeKnown;  // arcGetHandleSize still answers (the fault is only seen by arcOpen)
        void (*spoil)(std::vector<uint8_t>&);
    };
    // arcGetHandleSize checks the header and the extent of the directory; the ranges of single
    // entries are checked by arcOpen, hence the two true rows. Several values are chosen to defeat
    // 32-bit sums: offset 0xFFFFFFFF plus the 14 bytes of main.yx wraps to 13, which would look
    // like a position inside the file. The count 0xFFFFFFFF reads as -1 when signed.
    const Case cases[] = {
        {"bad magic", false, [](std::vector<uint8_t>& b) { b[0] = 'a'; }},
        {"negative count", false, [](std::vector<uint8_t>& b) { PutU32At(b, ARC_COUNT_OFFSET, 0xFFFFFFFF); }},
        {"count whose directory wraps in 32 bits", false,
         [](std::vector<uint8_t>& b) { PutU32At(b, ARC_COUNT_OFFSET, 0x0AAAAAAB); }},
        {"directory past the end", false,
         [](std::vector<uint8_t>& b) { PutU32At(b, ARC_DIRECTORY_OFFSET, uint32_t(b.size()) - 20); }},
        {"directory offset near 4 GB", false,
         [](std::vector<uint8_t>& b) { PutU32At(b, ARC_DIRECTORY_OFFSET, 0xFFFFFFF0); }},
        {"short header", false, [](std::vector<uint8_t>& b) { b.resize(ARC_HEADER_SIZE - 1); }},
        {"entry past the end", true,
         [](std::vector<uint8_t>& b) { PutU32At(b, EntryAt(2) + offsetof(ArcEntry, size), 1000); }},
        {"entry offset near 4 GB", true,
         [](std::vector<uint8_t>& b) { PutU32At(b, EntryAt(0) + offsetof(ArcEntry, offset), 0xFFFFFFFF); }},
    };
    TempDir dir;
    // Baseline for the loop: a refused open must have closed the file again, or the count grows.
    const int fds = OpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Packed anew for each case, so that one kind of damage does not carry over into the next.
        std::vector<uint8_t> bytes = Pack(kScripts);
        c.spoil(bytes);
        dir.Write("BAD.ARC", Str(bytes));
        const int size = arcGetHandleSize("BAD.ARC");
        EXPECT_EQ(size >= 0, c.sizeKnown);
        std::vector<uint8_t> block(4096);
        EXPECT_EQ(arcOpen("BAD.ARC", block.data(), int(block.size())), nullptr);
        EXPECT_EQ(OpenDescriptors(), fds);
    }
    std::vector<uint8_t> block(64);
    EXPECT_EQ(arcGetHandleSize("NONE.ARC"), -1);
    EXPECT_EQ(arcOpen("NONE.ARC", block.data(), 64), nullptr);
}

TEST(ScriptArchive, NamesAreHeldToFifteenCharacters) {
    std::vector<uint8_t> bytes = Pack({{"x", Bytes("payload")}, {"y", Bytes("other")}});
    // Fills the name field of the first entry to its last byte. The reader must cut it to fifteen
    // characters plus a terminator instead of running on into the fields behind it.
    std::memset(&bytes[EntryAt(0)], 'n', ARC_NAME_SIZE);  // no terminator in the field
    TempDir dir;
    dir.Write("N.ARC", Str(bytes));
    Opened a("N.ARC");
    ASSERT_NE(a.get(), nullptr);
    const std::string fifteen(ARC_NAME_MAX, 'N');
    EXPECT_EQ(ReadWhole(a.get(), fifteen.c_str()), "payload");
    EXPECT_EQ(arcFindEntry(a.get(), (fifteen + "N").c_str()), -1);
    std::vector<char> name(ARC_NAME_SIZE);  // on the heap, so that a longer copy is caught
    ASSERT_EQ(arcGetFileName(a.get(), 0, name.data()), 1);
    EXPECT_EQ(std::string(name.data()), std::string(ARC_NAME_MAX, 'n'));

    std::vector<uint8_t> out;
    // The builder refuses a name of 16 characters, as it would leave no room for the terminator.
    EXPECT_FALSE(BuildDirectoryArchive({{std::string(16, 'a'), {}}}, out));
}

TEST(ScriptArchive, WildcardsTakeBaseAndExtensionApart) {
    struct Case { const char* pattern; const char* name; int match; const char* candidate; };
    const Case cases[] = {
        {"*.*", "abc.yx", 1, "abc.yx"},
        {"*.*", "abc", 1, "abc"},
        {"*", "abc.yx", 0, "abc"},
        {"*", "abc", 1, "abc"},
        {"ab?", "ab", 1, "ab"},
        {"ab?", "abc", 1, "abc"},
        {"ab?", "abcd", 0, "abc"},
        {"abcd", "abc", 0, "abcd"},
        {"*.YX", "main.yx", 1, "main.YX"},
        {"*.YX", "main.txt", 0, "main.YX"},
        {"*.YX", "main", 0, "main.YX"},
        {"m??n.*", "MAIN.yx", 1, "mAIn.yx"},
        {"*.*", "a.b.c", 1, "a.b.c"},
        {"?", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        char out[64];
        EXPECT_EQ(arcMatchWildcard(c.pattern, c.name, out, sizeof out), c.match);
        EXPECT_STREQ(out, c.candidate);
    }
    // The candidate is cut to the destination, however long the pattern.
    const std::string longPattern(1000, 'x');
    // Eight bytes hold seven characters and the terminator.
    std::vector<char> small(8);
    EXPECT_EQ(arcMatchWildcard(longPattern.c_str(), "x", small.data(), small.size()), 0);
    EXPECT_STREQ(small.data(), "xxxxxxx");
}

TEST(ScriptArchive, FindFilesCountsMatchesAndStopsOnZero) {
    TempDir dir;
    dir.Write("S.ARC", Str(Pack({{"main.yx", {}}, {"A.YX", {}}, {"tcharid.h", {}}, {"b.Yx", {}}})));
    Opened a("S.ARC");
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(arcFindFiles(a.get(), "*.YX", nullptr, nullptr), 3);
    struct Seen { std::vector<int> indexes; int stopAfter; };
    // The callback returns 1 to go on and 0 to stop. The entry on which it stops is still counted:
    // with stopAfter 2 the second call returns 0 and the search reports 2 of 3 matches.
    auto cb = [](ArcHandle*, int index, const ArcEntry*, void* user) {
        Seen* s = static_cast<Seen*>(user);
        s->indexes.push_back(index);
        return int(s->indexes.size()) < s->stopAfter ? 1 : 0;
    };
    Seen all{{}, 100};
    EXPECT_EQ(arcFindFiles(a.get(), "*.yx", cb, &all), 3);
    // These are indexes in the archive, not running numbers of the matches, so the skipped
    // tcharid.h leaves a gap at 2.
    EXPECT_EQ(all.indexes, (std::vector<int>{0, 1, 3}));
    Seen two{{}, 2};
    EXPECT_EQ(arcFindFiles(a.get(), "*.yx", cb, &two), 2);
}

TEST(ScriptArchive, PlainFilesWithoutAnArchive) {
    TempDir dir;
    // This file really exists outside the game folder, so the refusals further down cannot come
    // from a missing file. The directory named folder.yx likewise checks that the search passes
    // over folders.
    dir.Write("outside.yx", "secret");
    fs::create_directories(dir.path() / "game" / "Data" / "folder.yx");
    dir.Write("game/Data/main.yx", "plain script");
    dir.Write("game/Data/Two.YX", "22");
    dir.Write("game/Data/note.txt", "n");
    fs::current_path(dir.path() / "game");

    // With a null handle the name is a path under the current directory; backslashes and differing
    // case still find Data/main.yx.
    INT_PTR f = arcFileOpen(nullptr, "Data\\MAIN.YX");
    ASSERT_NE(f, -1);
    EXPECT_EQ(arcFileSize(nullptr, f), 12);
    char buf[6];
    ASSERT_EQ(arcFileSeek(nullptr, f, 6), 1);
    ASSERT_EQ(arcFileRead(nullptr, f, buf, 6), 1);
    EXPECT_EQ(std::string(buf, 6), "script");
    EXPECT_EQ(arcFileTell(nullptr, f), 12);
    // Unlike a read inside an archive, one at the end of a plain file has nothing to run on into
    // and fails.
    EXPECT_EQ(arcFileRead(nullptr, f, buf, 1), 0);
    EXPECT_EQ(arcFileClose(nullptr, f), 1);

    EXPECT_EQ(arcFileOpen(nullptr, "Data/missing.yx"), -1);
    EXPECT_EQ(arcFileExists(nullptr, "Data/missing.yx"), 0);
    EXPECT_EQ(arcFileExists(nullptr, "Data/two.yx"), 1);
    EXPECT_EQ(arcGetFileSizeByName(nullptr, "Data/Two.YX"), 2);
    EXPECT_EQ(arcGetFileSizeByName(nullptr, "Data/none"), -1);
    // Looking up an index needs an archive; a null handle does not fall back to the disk here.
    EXPECT_EQ(arcFindEntry(nullptr, "main.yx"), -1);

    // Names from scripts never leave the game folder.
    const std::string absolute = (dir.path() / "outside.yx").string();
    for (const char* name : {"../outside.yx", "..\\outside.yx", "Data/../../outside.yx", absolute.c_str(), ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(arcFileOpen(nullptr, name), -1);
        EXPECT_EQ(arcFileExists(nullptr, name), 0);
        EXPECT_EQ(arcGetFileSizeByName(nullptr, name), -1);
    }
    // A callback is passed because a plain search without one returns 0 in any case, which would
    // prove nothing about the path.
    EXPECT_EQ(arcFindFiles(nullptr, "../*.yx", [](ArcHandle*, int, const ArcEntry*, void*) { return 1; }, nullptr), 0);

    struct Found { std::string name; int size; std::string path; };
    std::vector<Found> found;
    auto cb = [](ArcHandle* h, int index, const ArcEntry* e, void* user) {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(index, 0);
        // In a plain search the entry pointer leads to an ArcFoundFile, which also carries the
        // path. The cast is valid only here, not for entries found in an archive.
        const ArcFoundFile* f = reinterpret_cast<const ArcFoundFile*>(e);
        static_cast<std::vector<Found>*>(user)->push_back({e->name, int(e->size), f->path});
        return 1;
    };
    EXPECT_EQ(arcFindFiles(nullptr, "Data\\*.yx", nullptr, nullptr), 0);  // nothing without a callback
    EXPECT_EQ(arcFindFiles(nullptr, "Data\\*.yx", cb, &found), 2);       // the folder does not count
    ASSERT_EQ(found.size(), 2u);
    // The order is part of the expectation: the capital T sorts before the small m in byte order.
    EXPECT_EQ(found[0].name, "Two.YX");
    EXPECT_EQ(found[0].size, 2);
    EXPECT_EQ(found[0].path, "Data\\Two.YX");
    EXPECT_EQ(found[1].name, "main.yx");
    EXPECT_EQ(found[1].size, 12);
}

std::vector<uint8_t> NestedFixture() {
    std::vector<uint8_t> inner = Pack({{"a.txt", Bytes("inner a")}, {"b.txt", Bytes("inner bee")}});
    return Pack({{"first.yx", Bytes("outer")}, {"inner.arc", inner}});
}

TEST(ScriptArchive, NestedArchiveInAnEntryAndInAPlainFile) {
    TempDir dir;
    const std::vector<uint8_t> outer = NestedFixture();
    dir.Write("O.ARC", Str(outer));
    Opened a("O.ARC");
    ArcHandle* h = a.get();
    ASSERT_NE(h, nullptr);
    INT_PTR e = arcFileOpen(h, "inner.arc");
    ASSERT_EQ(e, 1);
    const int size = arcSubGetHandleSize(h, e);
    ASSERT_EQ(size, int(ARC_SUB_HANDLE_HEADER_SIZE + 2 * ARC_ENTRY_SIZE));
    std::vector<uint8_t> block(static_cast<size_t>(size));
    // The refusal must leave the parent entry open, since the next call uses the same e.
    EXPECT_EQ(arcSubOpen(h, e, block.data(), size - 1), nullptr);
    ArcSubHandle* s = arcSubOpen(h, e, block.data(), size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(arcSubFindEntry(s, "B.TXT"), 1);
    EXPECT_EQ(arcSubFileExists(s, "a.txt"), 1);
    EXPECT_EQ(arcSubGetFileSizeByName(s, "b.txt"), 9);
    int b = arcSubFileOpen(s, "b.txt");
    ASSERT_EQ(b, 1);
    std::string text(size_t(arcSubFileSize(s, b)), '\0');
    ASSERT_EQ(arcSubFileRead(s, b, text.data(), int(text.size())), 1);
    EXPECT_EQ(text, "inner bee");
    EXPECT_EQ(arcSubFileTell(s, b), 9);
    ASSERT_EQ(arcSubFileSeek(s, b, 6), 1);
    char three[3];
    ASSERT_EQ(arcSubFileRead(s, b, three, 3), 1);
    EXPECT_EQ(std::string(three, 3), "bee");
    EXPECT_EQ(arcSubFileClose(s, b), 1);
    char name[ARC_NAME_SIZE];
    EXPECT_EQ(arcSubGetFileName(s, 0, name), 1);
    EXPECT_STREQ(name, "a.txt");
    EXPECT_EQ(arcSubFindFiles(s, "*.TXT", nullptr, nullptr), 2);
    // The count of 1 is the parent entry, held open for the nested handle. arcSubClose releases
    // it, so the caller does not close e as well.
    EXPECT_EQ(h->openCount, 1);
    EXPECT_EQ(arcSubClose(s), 1);
    EXPECT_EQ(h->openCount, 0);
    // s can still be read after the close because its memory is block. The parentEntry of -1 marks
    // it as closed, and later opens through it fail.
    EXPECT_EQ(s->parentEntry, -1);
    EXPECT_EQ(arcSubFileOpen(s, "a.txt"), -1);

    // The same nested layout read from a plain file.
    dir.Write("inner.arc", Str(Pack({{"a.txt", Bytes("plain a")}})));
    INT_PTR f = arcFileOpen(nullptr, "inner.arc");
    ASSERT_NE(f, -1);
    std::vector<uint8_t> pblock(size_t(arcSubGetHandleSize(nullptr, f)));
    ArcSubHandle* p = arcSubOpen(nullptr, f, pblock.data(), int(pblock.size()));
    ASSERT_NE(p, nullptr);
    int pa = arcSubFileOpen(p, "A.TXT");
    std::string plain(7, '\0');
    ASSERT_EQ(arcSubFileRead(p, pa, plain.data(), 7), 1);
    EXPECT_EQ(plain, "plain a");
    EXPECT_EQ(arcSubClose(p), 1);  // closes the plain file

    // Without a handle every nested operation fails.
    EXPECT_EQ(arcSubFindEntry(nullptr, "a"), -1);
    EXPECT_EQ(arcSubFileSize(nullptr, 0), -1);
    EXPECT_EQ(arcSubFileTell(nullptr, 0), -1);
    EXPECT_EQ(arcSubFileRead(nullptr, 0, three, 1), 0);
    EXPECT_EQ(arcSubClose(nullptr), 0);
}

TEST(ScriptArchive, NestedEntriesMustStayInsideTheirEntry) {
    std::vector<uint8_t> inner = Pack({{"a.txt", Bytes("inner a")}});
    // The body has 7 bytes, so a size of 8 reaches one byte too far. In the outer archive that
    // byte exists, as the "x" of the entry behind it, so only a check against the parent entry's
    // own end can refuse it.
    PutU32At(inner, EntryAt(0) + offsetof(ArcEntry, size), 8);  // one byte past the inner archive
    TempDir dir;
    dir.Write("O.ARC", Str(Pack({{"inner.arc", inner}, {"after", Bytes("x")}})));
    Opened a("O.ARC");
    ASSERT_NE(a.get(), nullptr);
    INT_PTR e = arcFileOpen(a.get(), "inner.arc");
    std::vector<uint8_t> block(256);
    EXPECT_EQ(arcSubOpen(a.get(), e, block.data(), int(block.size())), nullptr);
}

// Every truncation and one flipped bit per byte of an archive with a nested one: every
// reader either refuses or reads inside what it was given. ASan watches the rest.
TEST(ScriptArchive, SurvivesTruncatedAndBitFlippedCopies) {
    const std::vector<uint8_t> good = NestedFixture();
    TempDir dir;
    // An ASSERT that fails in here leaves only the lambda, so the remaining copies are still
    // tried. Refusing a copy at either open is a valid outcome.
    auto exercise = [&](const std::vector<uint8_t>& bytes) {
        dir.Write("F.ARC", Str(bytes));
        const int size = arcGetHandleSize("F.ARC");
        if (size < 0) return;
        // The directory has to fit in the file, so the entry count can be at most the file size
        // divided by the entry size, whatever a damaged header claims.
        ASSERT_LE(size_t(size), ARC_HANDLE_HEADER_SIZE + bytes.size() / ARC_ENTRY_SIZE * ARC_ENTRY_SIZE);
        std::vector<uint8_t> block(static_cast<size_t>(size));
        ArcHandle* h = arcOpen("F.ARC", block.data(), size);
        if (!h) return;
        for (int i = 0; i < h->count; ++i) {
            char name[ARC_NAME_SIZE];
            ASSERT_EQ(arcGetFileName(h, i, name), 1);
            // Opened by name, so after a flipped bit e may be an earlier entry with an equal name
            // and need not be i.
            INT_PTR e = arcFileOpen(h, name);
            ASSERT_GE(e, 0);
            const int n = arcFileSize(h, e);
            ASSERT_LE(size_t(n), bytes.size());
            // The extra byte keeps the buffer from being empty when the entry has size 0.
            std::vector<char> data(size_t(n) + 1);
            EXPECT_EQ(arcFileRead(h, e, data.data(), n), 1);
            const int subSize = arcSubGetHandleSize(h, e);
            if (subSize >= 0) {
                std::vector<uint8_t> subBlock(static_cast<size_t>(subSize));
                if (ArcSubHandle* s = arcSubOpen(h, e, subBlock.data(), subSize)) {
                    for (int j = 0; j < s->count; ++j) {
                        int se = arcSubFileOpen(s, s->entries[j].name);
                        ASSERT_GE(se, 0);
                        std::vector<char> sd(size_t(arcSubFileSize(s, se)) + 1);
                        EXPECT_EQ(arcSubFileRead(s, se, sd.data(), arcSubFileSize(s, se)), 1);
                    }
                    arcSubFindFiles(s, "*.*", nullptr, nullptr);
                    arcSubClose(s);
                }
            }
            // If a nested handle was opened, arcSubClose has already released e, so the result of
            // this call can differ and is not checked.
            arcFileClose(h, e);
        }
        arcFindFiles(h, "*.*", nullptr, nullptr);
        arcClose(h);
    };
    ForEachCutAndFlip(good, exercise);
}

}  // namespace
