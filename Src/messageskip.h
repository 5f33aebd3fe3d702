// The read-message data: which messages the player has seen, across all plays, as blocks of
// message numbers per script file, kept in "MSKIP.DAT" in the Save folder. Start-up loads
// it, shutdown saves it; every message shown records itself, choices only ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr char MESSAGE_SKIP_MAGIC[4] = {'S', 'K', 'I', 'P'};
inline constexpr uint32_t MESSAGE_SKIP_VERSION = 1;
inline constexpr size_t MESSAGE_SKIP_NAME_SIZE = 32;
#define MESSAGE_SKIP_FILE "MSKIP.DAT"

struct MessageSkipBlock {
    // At most 31 characters: a longer script name is cut to 31 both when a block is made
    // and when one is looked for, so that such a script finds its own block again.
    char script[MESSAGE_SKIP_NAME_SIZE] = {};
    std::vector<uint32_t> ids;  // in the order read, without repeats
};

class CMessageSkipData {
public:
    CMessageSkipData() = default;
    ~CMessageSkipData() { Clear(); }
    CMessageSkipData(const CMessageSkipData&) = delete;
    CMessageSkipData& operator=(const CMessageSkipData&) = delete;

    // 1 when the message was read before; otherwise 0, and with record set the id is added.
    // The script's block is made first when missing (also without record); 2 when that
    // fails, which callers take as unread.
    int TestRead(const char* script, int id, int record);
    // Clear, then read "<current directory>\Save\<fileName>"; 1 when at least one block was
    // read. A damaged file leaves the blocks read before the damage.
    int Load(const char* fileName);
    // Writes the whole data in place of "<current directory>\Save\<fileName>"; the new file
    // replaces the old one only when complete, so a failed save keeps the old file. 1 on
    // success.
    int Save(const char* fileName) const;

    MessageSkipBlock* FindBlock(const char* script);
    MessageSkipBlock* NewBlock(const char* script);
    static int AppendId(MessageSkipBlock* block, uint32_t id);
    void Clear();

    // The file's bytes, and reading them (the part of Load after the file is in memory).
    std::vector<uint8_t> Serialize() const;
    int Deserialize(const uint8_t* data, size_t size);

    int32_t GetCount() const { return int32_t(m_blocks.size()); }
    const MessageSkipBlock* GetBlock(size_t index) const {
        return index < m_blocks.size() ? m_blocks[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<MessageSkipBlock>> m_blocks;
};

extern CMessageSkipData g_MessageSkipData;
