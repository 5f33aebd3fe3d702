// A bounded little-endian view over bytes read from a file or an archive entry. Every read
// checks what is left first and fails without reading past the end; counts from files are
// 64-bit so that a huge value cannot wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

class ByteReader {
public:
    ByteReader(const void* p, size_t n) : p_(static_cast<const uint8_t*>(p)), n_(p ? n : 0) {}

    bool u8(uint8_t& v) { return read(&v, 1); }
    bool u16(uint16_t& v) {
        uint8_t b[2];
        if (!read(b, 2)) return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(uint32_t& v) {
        uint8_t b[4];
        if (!read(b, 4)) return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool i16(int16_t& v) { uint16_t u; if (!u16(u)) return false; v = int16_t(u); return true; }
    bool i32(int32_t& v) { uint32_t u; if (!u32(u)) return false; v = int32_t(u); return true; }
    bool bytes(void* out, size_t count) { return read(out, count); }
    bool skip(uint64_t count) {
        if (count > left()) return false;
        pos_ += size_t(count);
        return true;
    }
    bool seek(uint64_t pos) {
        if (pos > n_) return false;
        pos_ = size_t(pos);
        return true;
    }
    // A pointer to the next count bytes without copying them, or null when fewer are left.
    const uint8_t* view(uint64_t count) {
        if (count > left()) return nullptr;
        const uint8_t* v = p_ + pos_;
        pos_ += size_t(count);
        return v;
    }
    size_t left() const { return n_ - pos_; }
    size_t pos() const { return pos_; }
    size_t size() const { return n_; }

private:
    bool read(void* out, size_t count) {
        if (count > left()) return false;
        if (count) std::memcpy(out, p_ + pos_, count);
        pos_ += count;
        return true;
    }
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// Little-endian writes into a growing buffer: the writing half of every stored format.
template <class Buffer>
inline void PutU16(Buffer& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
template <class Buffer>
inline void PutU32(Buffer& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
template <class Buffer>
inline void PutBytes(Buffer& b, const void* p, size_t n) {
    const uint8_t* s = static_cast<const uint8_t*>(p);
    b.insert(b.end(), s, s + n);
}

}  // namespace plat
