/*
 * Remembers which message numbers of each script were shown, and keeps that record in a file.
 * TestRead is both the question and the note: it looks up the block of the script, searches its
 * ids and can add the number. Load and Save move the whole record through Deserialize and
 * Serialize, and Load replaces what was in memory, even when it fails.
 */
#include "Src/messageskip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Base/SystemHelpers.h"
#include "Platform/ByteReader.h"
#include "Platform/FileUtil.h"
#include "Platform/Win32.h"
#include "Src/config.h"
#include "Src/namedrecords.h"

CMessageSkipData g_MessageSkipData;

namespace {

// A file far beyond any scenario's size is not read into memory.
constexpr long kMaxFileSize = 64L * 1024 * 1024;

}  // namespace

void CMessageSkipData::Clear() { m_blocks.clear(); }

MessageSkipBlock* CMessageSkipData::FindBlock(const char* script) {
    return FindNamedRecord(m_blocks, &MessageSkipBlock::script, script);
}

MessageSkipBlock* CMessageSkipData::NewBlock(const char* script) {
    return AppendNamedRecord(m_blocks, &MessageSkipBlock::script, script);
}

int CMessageSkipData::AppendId(MessageSkipBlock* block, uint32_t id) {
    if (!block) return 0;
    try {
        block->ids.push_back(id);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Gives 1 for a number already recorded, 0 for a new one and 2 when no block could be made. A
// failed AppendId still gives 0, so the line just counts as unread again next time.
int CMessageSkipData::TestRead(const char* script, int id, int record) {
    MessageSkipBlock* block = FindBlock(script);
    if (!block) block = NewBlock(script);
    if (!block) return 2;
    // Negative numbers keep distinct keys: -1 is stored as 4294967295.
    const uint32_t key = uint32_t(id);
    if (std::find(block->ids.begin(), block->ids.end(), key) != block->ids.end()) return 1;
    if (record) AppendId(block, key);
    return 0;
}

std::vector<uint8_t> CMessageSkipData::Serialize() const {
    std::vector<uint8_t> out;
    plat::PutBytes(out, MESSAGE_SKIP_MAGIC, 4);
    plat::PutU32(out, MESSAGE_SKIP_VERSION);
    plat::PutU32(out, uint32_t(m_blocks.size()));
    for (const auto& block : m_blocks) {
        plat::PutBytes(out, block->script, MESSAGE_SKIP_NAME_SIZE);
        plat::PutU32(out, uint32_t(block->ids.size()));
        for (uint32_t id : block->ids) plat::PutU32(out, id);
    }
    return out;
}

// A damaged block ends the reading, but the blocks before it stay and the result is 1. A valid
// block list of length 0 gives 0.
int CMessageSkipData::Deserialize(const uint8_t* data, size_t size) {
    Clear();
    plat::ByteReader r(data, size);
    char magic[4];
    uint32_t version, blockCount;
    if (!r.bytes(magic, 4) || std::memcmp(magic, MESSAGE_SKIP_MAGIC, 4) != 0) return 0;
    if (!r.u32(version) || version != MESSAGE_SKIP_VERSION) return 0;
    if (!r.u32(blockCount)) return 0;
    try {
        for (uint32_t b = 0; b < blockCount; ++b) {
            auto block = std::make_unique<MessageSkipBlock>();
            uint32_t count;
            if (!r.bytes(block->script, MESSAGE_SKIP_NAME_SIZE)) break;
            block->script[MESSAGE_SKIP_NAME_SIZE - 1] = '\0';
            if (!r.u32(count) || count > r.left() / 4) break;
            // The check above limits the count to the bytes left, 2 ids for 10 bytes, so the
            // resize stays small and the reads below cannot run short.
            block->ids.resize(count);
            for (uint32_t& id : block->ids) r.u32(id);
            m_blocks.push_back(std::move(block));
        }
    } catch (const std::bad_alloc&) {
        // The blocks read so far stay.
    }
    return m_blocks.empty() ? 0 : 1;
}

int CMessageSkipData::Load(const char* fileName) {
    Clear();
    char path[MAX_PATH * 2];
    if (!fileName || !SavePath(fileName, path, sizeof path)) return 0;
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    // The size is tested before the buffer is made, which also catches the -1 of a failed ftell.
    ok = ok && size >= 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // An empty file skips the read and then fails at the magic in Deserialize.
    if (ok && size > 0) ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!ok) return 0;
    return Deserialize(bytes.data(), bytes.size());
}

int CMessageSkipData::Save(const char* fileName) const {
    char path[MAX_PATH * 2];
    if (!fileName || !PrepareSavePath(fileName, path, sizeof path)) return 0;
    try {
        // The bytes are complete before the file is touched, so running out of memory here leaves
        // the old file in place.
        std::vector<uint8_t> bytes = Serialize();
        return plat::ReplaceFileContents(path, bytes.data(), bytes.size()) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
