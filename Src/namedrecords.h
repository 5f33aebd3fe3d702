// Lists of owned records found by a fixed-size name (the message log's pages, the blocks of
// the read-message data): a name is cut to the field less its closing zero byte, the rest of
// the field is zero, and names match without regard to case.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Platform/Crt.h"

template <size_t N>
void CopyRecordName(char (&out)[N], const char* name) {
    std::memset(out, 0, N);
    if (name) std::strncpy(out, name, N - 1);
}

// The first record whose name is the given one (as it would be stored), or null.
template <class Record, size_t N>
Record* FindNamedRecord(std::vector<std::unique_ptr<Record>>& list, char (Record::*field)[N], const char* name) {
    if (!name) return nullptr;
    char wanted[N];
    CopyRecordName(wanted, name);
    for (auto& record : list)
        if (_stricmp((*record).*field, wanted) == 0) return record.get();
    return nullptr;
}

// A new empty record of the name appended to the list; null when memory runs out.
template <class Record, size_t N>
Record* AppendNamedRecord(std::vector<std::unique_ptr<Record>>& list, char (Record::*field)[N], const char* name) {
    try {
        auto record = std::make_unique<Record>();
        CopyRecordName((*record).*field, name);
        list.push_back(std::move(record));
        return list.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
