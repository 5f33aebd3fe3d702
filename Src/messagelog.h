// The message log: every page of text the player has seen, with its speaker and voice, for
// the message-log screen and for save files ("MLOG" block). The game keeps one page of
// entries named "MLOGMODULE"; the format and the navigation allow several.
//
// A position in the log is (page index, entry index); page index -1 means that no position
// has been taken yet. Pages without entries are never stepped onto, so a log whose pages
// are all empty behaves as an empty log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline constexpr char MESSAGE_LOG_MAGIC[4] = {'M', 'L', 'O', 'G'};
inline constexpr uint32_t MESSAGE_LOG_VERSION = 1;
inline constexpr size_t MESSAGE_LOG_NAME_SIZE = 32;
// The page the message task writes to.
#define MESSAGE_LOG_PAGE "MLOGMODULE"

struct MessageLogEntry {
    int32_t key = 0;  // only to skip repeats; not stored, 0 after reading
    std::string name;
    std::string text;
    std::string voice;
};

struct MessageLogPage {
    char name[MESSAGE_LOG_NAME_SIZE] = {};
    std::vector<std::unique_ptr<MessageLogEntry>> entries;
};

class CMessageLog {
public:
    CMessageLog() = default;
    ~CMessageLog() { Clear(); }
    CMessageLog(const CMessageLog&) = delete;
    CMessageLog& operator=(const CMessageLog&) = delete;

    // Appends an entry to the page "MLOGMODULE" unless the first entry of that page with the
    // same key has the same text. 1 when added or a repeat, 0 when memory runs out. The
    // script name is not used; a null name or voice is stored as empty.
    int Add(int key, const char* scriptName, const char* name, const char* text, const char* voice);
    void Clear();
    // Takes over the pages and entries of another log, which is left empty; the entries
    // held before are dropped.
    void TakeEntries(CMessageLog& other);

    // The "MLOG" block. Write: 0 on a short write. Read: clears the log first; 1 on success,
    // 0 on any mismatch or short read (the pages read completely before stay).
    int Write(FILE* file) const;
    int Read(FILE* file);
    // The block as bytes, and read from bytes (size bounds every length and count); the
    // stream forms above go through these.
    std::vector<uint8_t> Serialize() const;
    int Deserialize(const uint8_t* data, size_t size, size_t* used);

    int GetCount() const;

    // Move the position one entry older (StepBack) or newer (StepForward) and give the entry
    // there: 1, or 0 when there is none (the position then rests on the oldest or newest
    // entry, or stays -1 for an empty log).
    int StepBack(int pos[2], MessageLogEntry** out);
    int StepForward(int pos[2], MessageLogEntry** out);
    int IsAtOldest(const int pos[2]) const;
    int IsAtNewest(const int pos[2]) const;

    // Names are compared without regard to case.
    MessageLogPage* FindPage(const char* name);
    MessageLogPage* NewPage(const char* name);
    static int HasEntry(const MessageLogPage* page, int key, const char* text);

    size_t GetPageCount() const { return m_pages.size(); }
    const MessageLogPage* GetPage(size_t index) const {
        return index < m_pages.size() ? m_pages[index].get() : nullptr;
    }

private:
    // The first or last page index that holds entries, or -1.
    int FirstFilledPage(int from) const;
    int LastFilledPage(int from) const;
    MessageLogEntry* EntryAt(int page, int entry) const;

    std::vector<std::unique_ptr<MessageLogPage>> m_pages;
};

extern CMessageLog g_MessageLog;
