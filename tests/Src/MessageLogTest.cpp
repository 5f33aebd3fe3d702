/*
 * Checks the message log from outside: the bytes it serializes to, what whole and damaged blocks
 * read back as, how repeated lines are skipped and how a reading position moves over the pages.
 * The layout tests use fixed offsets, so a format change shows up even when writer and reader
 * still agree with each other. Tests that need several pages or empty ones fill the log through
 * Build, the others through Add. A position is a two-int array owned by the caller, which the step
 * methods move in place.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Src/messagelog.h"

namespace {

std::vector<uint8_t> Bytes(const CMessageLog& log) { return log.Serialize(); }

// Puts the number together from its lowest byte up, so the result is the same whatever the byte
// order of the machine. It has no bounds check: assert the size of the block before calling it.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// A log of pages given as entry counts; entry j of page i has the text "p<i>e<j>".
void Build(CMessageLog& log, const std::vector<int>& pages) {
    log.Clear();
    for (size_t i = 0; i < pages.size(); ++i) {
        MessageLogPage* page = log.NewPage(("page" + std::to_string(i)).c_str());
        for (int j = 0; j < pages[i]; ++j) {
            // Entries go straight into the page instead of through Add, so its check for repeats
            // plays no part and the page owns exactly the number of entries asked for.
            auto e = std::make_unique<MessageLogEntry>();
            e->text = "p" + std::to_string(i) + "e" + std::to_string(j);
            page->entries.push_back(std::move(e));
        }
    }
}

TEST(MessageLog, EmptyLogIsTwelveBytesAndReadsBackEmpty) {
    CMessageLog log;
    std::vector<uint8_t> b = Bytes(log);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(std::memcmp(b.data(), "MLOG", 4), 0);
    EXPECT_EQ(U32At(b, 4), 1u);
    EXPECT_EQ(U32At(b, 8), 0u);

    CMessageLog back;
    // Without this entry the zero counts below would prove nothing; with it they show that reading
    // replaces the old contents.
    back.Add(1, nullptr, "x", "y", nullptr);
    ASSERT_EQ(back.Deserialize(b.data(), b.size(), nullptr), 1);
    EXPECT_EQ(back.GetCount(), 0);
    EXPECT_EQ(back.GetPageCount(), 0u);
}

// The sum is 12 header bytes, 32 for the page name, 4 for the entry count, then three strings with
// a 4-byte length each: 4+1, 4+2 and 4+0. That leaves no room for the key 7 or for "main", so
// neither is stored.
TEST(MessageLog, OneEntryIsSixtyThreeBytes) {
    CMessageLog log;
    ASSERT_EQ(log.Add(7, "main", "A", "BC", nullptr), 1);
    std::vector<uint8_t> b = Bytes(log);
    ASSERT_EQ(b.size(), 63u);
    EXPECT_EQ(U32At(b, 8), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[12]), MESSAGE_LOG_PAGE);
    EXPECT_EQ(U32At(b, 44), 1u);
    EXPECT_EQ(U32At(b, 48), 1u);
    EXPECT_EQ(b[52], 'A');
    EXPECT_EQ(U32At(b, 53), 2u);
    EXPECT_EQ(U32At(b, 59), 0u);  // the voice: an empty string writes no bytes
}

TEST(MessageLog, RoundTripThroughAStreamClearsKeysAndLeavesTheStreamBehindTheBlock) {
    CMessageLog log;
    log.Add(1, nullptr, "Name", "first page", "v001");
    log.Add(2, nullptr, nullptr, "second page", nullptr);
    log.Add(3, nullptr, "", std::string(5000, 'x').c_str(), "v003");

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(log.Write(f), 1);
    // Text directly behind the block shows that Read takes exactly its own bytes; one too many or
    // too few and the next four would not be TAIL.
    std::fputs("TAIL", f);
    std::rewind(f);

    CMessageLog back;
    ASSERT_EQ(back.Read(f), 1);
    char tail[5] = {};
    EXPECT_EQ(std::fread(tail, 1, 4, f), 4u);
    EXPECT_STREQ(tail, "TAIL");
    std::fclose(f);

    ASSERT_EQ(back.GetCount(), 3);
    const MessageLogPage* page = back.GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->name, MESSAGE_LOG_PAGE);
    EXPECT_EQ(page->entries[0]->name, "Name");
    EXPECT_EQ(page->entries[0]->text, "first page");
    EXPECT_EQ(page->entries[0]->voice, "v001");
    EXPECT_EQ(page->entries[1]->name, "");
    EXPECT_EQ(page->entries[1]->voice, "");
    EXPECT_EQ(page->entries[2]->text.size(), 5000u);
    // Keys are not part of the block, so entries that were added with 1, 2 and 3 come back with 0.
    // The bytes still compare equal below for the same reason.
    for (const auto& e : page->entries) EXPECT_EQ(e->key, 0);
    EXPECT_EQ(Bytes(back), Bytes(log));
}

TEST(MessageLog, RepeatsOfTheFirstEntryWithAKeyAreSkipped) {
    CMessageLog log;
    EXPECT_EQ(log.Add(5, nullptr, "n", "text", nullptr), 1);
    // A skipped repeat also returns 1, so only the count tells whether an entry was added.
    EXPECT_EQ(log.Add(5, nullptr, "n", "text", nullptr), 1);
    EXPECT_EQ(log.GetCount(), 1);
    EXPECT_EQ(log.Add(5, nullptr, "n", "TEXT", nullptr), 1);  // case counts
    EXPECT_EQ(log.GetCount(), 2);
    EXPECT_EQ(log.Add(5, nullptr, "n", "text", nullptr), 1);
    EXPECT_EQ(log.GetCount(), 2);
    // Only the first entry with the key is compared: its second text is added again.
    EXPECT_EQ(log.Add(5, nullptr, "n", "TEXT", nullptr), 1);
    EXPECT_EQ(log.GetCount(), 3);
    EXPECT_EQ(log.GetPageCount(), 1u);
}

TEST(MessageLog, DamagedBlocksAreRefused) {
    CMessageLog log;
    log.Add(1, nullptr, "A", "first", "v");
    log.Add(2, nullptr, "B", "second", "w");
    const std::vector<uint8_t> good = Bytes(log);

    // Every cut short of the whole block fails.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        CMessageLog back;
        EXPECT_EQ(back.Deserialize(good.data(), cut, nullptr), 0);
    }

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int countAfter;  // entries of the pages read completely before the damage
    };
    // Offset 8 is the page count, 44 the entry count of the first page and 48 its first name
    // length. A page count too large still lets the one real page be read, so its 2 entries stay;
    // the other cases fail before a page is complete. The name length is chosen to wrap in 32
    // bits: 52 + 0xFFFFFFF0 gives 36, which a careless end check would accept.
    const Case cases[] = {
        {"magic", 0, 0x474F4C4E, 0},  // "NLOG"
        {"version", 4, 2, 0},
        {"page count", 8, 0xFFFFFFFF, 2},
        {"entry count", 44, 0x7FFFFFFF, 0},
        {"name length", 48, 0xFFFFFFF0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; ++i) bad[c.at + i] = uint8_t(c.value >> (8 * i));
        CMessageLog back;
        EXPECT_EQ(back.Deserialize(bad.data(), bad.size(), nullptr), 0);
        EXPECT_EQ(back.GetCount(), c.countAfter);
    }
}

TEST(MessageLog, PagesReadCompletelyStayAfterADamagedOne) {
    CMessageLog log;
    Build(log, {2, 1});
    std::vector<uint8_t> b = Bytes(log);
    // The missing byte belongs to the last voice length of the second page, so that page fails at
    // its very end and is dropped whole, while the first keeps its 2 entries.
    b.resize(b.size() - 1);
    CMessageLog back;
    EXPECT_EQ(back.Deserialize(b.data(), b.size(), nullptr), 0);
    EXPECT_EQ(back.GetPageCount(), 1u);
    EXPECT_EQ(back.GetCount(), 2);
}

TEST(MessageLog, PageNamesAreForcedToEndInAZeroByte) {
    CMessageLog log;
    Build(log, {1});
    std::vector<uint8_t> b = Bytes(log);
    // Fills the whole name field, leaving no terminator. The reader has to give up the last
    // character for one, hence 31 letters, and the lookup with small letters shows that page names
    // match without regard to case.
    std::memset(&b[12], 'Z', 32);
    CMessageLog back;
    ASSERT_EQ(back.Deserialize(b.data(), b.size(), nullptr), 1);
    EXPECT_EQ(std::strlen(back.GetPage(0)->name), 31u);
    EXPECT_NE(back.FindPage(std::string(31, 'z').c_str()), nullptr);
}

// Positions are (page, entry); a text "p<i>e<j>" names the entry given.
struct Step {
    bool back;
    int result;
    int page, entry;
    const char* text;  // null: no entry given
};
struct NavCase {
    const char* what;
    std::vector<int> pages;
    int start[2];
    std::vector<Step> steps;
};

TEST(MessageLog, Navigation) {
    // Page -1 means no position yet: back then starts at the newest entry and forward at the
    // oldest. A step that finds nothing returns 0, gives a null entry and leaves the position
    // alone. With pages {1, 0, 2, 0}, back from -1 goes to (2,1), (2,0), then over the empty page
    // to (0,0).
    const NavCase cases[] = {
        {"back from -1 on an empty log", {}, {-1, 0}, {{true, 0, -1, 0, nullptr}}},
        {"forward from -1 on an empty log", {}, {-1, 0}, {{false, 0, -1, 0, nullptr}}},
        {"only empty pages behave as an empty log", {0, 0}, {-1, 0},
         {{true, 0, -1, 0, nullptr}, {false, 0, -1, 0, nullptr}}},
        {"back through three entries", {3}, {-1, 0},
         {{true, 1, 0, 2, "p0e2"}, {true, 1, 0, 1, "p0e1"}, {true, 1, 0, 0, "p0e0"},
          {true, 0, 0, 0, nullptr}}},
        {"forward at the newest stays there", {3}, {0, 1},
         {{false, 1, 0, 2, "p0e2"}, {false, 0, 0, 2, nullptr}, {true, 1, 0, 1, "p0e1"}}},
        {"forward from -1 starts at the oldest", {2, 1}, {-1, 0},
         {{false, 1, 0, 0, "p0e0"}, {false, 1, 0, 1, "p0e1"}, {false, 1, 1, 0, "p1e0"},
          {false, 0, 1, 0, nullptr}}},
        {"empty pages are stepped over both ways", {1, 0, 2, 0}, {-1, 0},
         {{true, 1, 2, 1, "p2e1"}, {true, 1, 2, 0, "p2e0"}, {true, 1, 0, 0, "p0e0"},
          {true, 0, 0, 0, nullptr}, {false, 1, 2, 0, "p2e0"}, {false, 1, 2, 1, "p2e1"},
          {false, 0, 2, 1, nullptr}}},
        {"an empty first page is never the rest position", {0, 2}, {-1, 0},
         {{false, 1, 1, 0, "p1e0"}, {true, 0, 1, 0, nullptr}, {false, 1, 1, 1, "p1e1"}}},
        {"a position the log no longer has restarts", {2}, {5, 9},
         {{true, 1, 0, 1, "p0e1"}}},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMessageLog log;
        Build(log, c.pages);
        // A working copy, because the steps change it and each one continues from where the last
        // one stopped.
        int pos[2] = {c.start[0], c.start[1]};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(i);
            // A marker that is neither null nor a real entry, so a null afterwards proves that the
            // step wrote it.
            MessageLogEntry* e = reinterpret_cast<MessageLogEntry*>(1);
            int r = s.back ? log.StepBack(pos, &e) : log.StepForward(pos, &e);
            EXPECT_EQ(r, s.result);
            EXPECT_EQ(pos[0], s.page);
            EXPECT_EQ(pos[1], s.entry);
            if (s.text) {
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->text, s.text);
            } else {
                EXPECT_EQ(e, nullptr);
            }
        }
    }
}

TEST(MessageLog, OldestAndNewest) {
    CMessageLog log;
    // Empty pages at both ends keep their index, so the oldest entry is at (1,0) and the newest at
    // (2,0), not at the first and last page.
    Build(log, {0, 2, 1, 0});
    const int oldest[2] = {1, 0}, middle[2] = {1, 1}, newest[2] = {2, 0};
    EXPECT_EQ(log.IsAtOldest(oldest), 1);
    EXPECT_EQ(log.IsAtOldest(middle), 0);
    EXPECT_EQ(log.IsAtNewest(newest), 1);
    EXPECT_EQ(log.IsAtNewest(middle), 0);
    EXPECT_EQ(log.GetCount(), 3);

    CMessageLog one;
    one.Add(1, nullptr, nullptr, "only", nullptr);
    const int zero[2] = {0, 0};
    EXPECT_EQ(one.IsAtOldest(zero), 1);
    EXPECT_EQ(one.IsAtNewest(zero), 1);
}

}  // namespace
