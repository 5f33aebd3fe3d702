// The compiled script image ("YX02") and its instruction encoding: the one home of these
// numbers. The script machine reads images with them and the assembler writes images with
// them, so the two cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yxfmt {

// ---- image header (little-endian; every offset counts from the start of the image) ---------
inline constexpr char kMagic[4] = {'Y', 'X', '0', '2'};
inline constexpr size_t kMagicSize = 4;

inline constexpr size_t kOffLabelTable = 8;   // u32: label table
inline constexpr size_t kOffLabelNames = 16;  // u32: label-name list
inline constexpr size_t kOffLabelNameCount = 20;  // u32: entries in the label-name list
inline constexpr size_t kOffCode = 24;        // u32: code block
inline constexpr size_t kOffPool = 32;        // u32: string pool
inline constexpr size_t kOffStringIndex = 40; // u32: string index ("YX02" only)
inline constexpr size_t kOffStringCount = 44; // u32: indexed strings ("YX02" only)
inline constexpr size_t kOffStringData = 48;  // u32: string data ("YX02" only)

// An older image (any other magic) ends its header after the pool offset's reserved word.
inline constexpr size_t kOldHeaderSize = 40;
inline constexpr size_t kHeaderSize = 52;

inline constexpr size_t kLabelRecordSize = 8;   // {start u32, length u32} in the code block
inline constexpr size_t kStringRecordSize = 8;  // {offset u32 into string data, length u32}
inline constexpr size_t kLabelNameIndexSize = 2;  // the u16 label index after a name's NUL

// The machine's image area: the largest image that can be loaded.
inline constexpr size_t kImageAreaSize = 131072;
// File and label names hold at most this many characters (a 32-byte field with its NUL).
inline constexpr size_t kNameMax = 31;
// Scripts are stored as the file name with this extension appended.
inline constexpr char kFileExtension[] = ".YX";

// ---- instruction word -------------------------------------------------------------------
// Bits 15-14: class.
enum Class : unsigned { kClassNop = 0, kClassArith = 1, kClassBranch = 2, kClassCommand = 3 };

// Classes 0-2: bits 13-10 operation, 9-8 operand count, 7-6 kind of A, 5-3 kind of B,
// 2-0 kind of C. Class 3: bits 13-5 command id, 4-0 argument count.
inline constexpr unsigned WordClass(uint16_t w) { return w >> 14; }
inline constexpr unsigned WordOp(uint16_t w) { return (w >> 10) & 15; }
inline constexpr unsigned WordCount(uint16_t w) { return (w >> 8) & 3; }
inline constexpr unsigned WordKindA(uint16_t w) { return (w >> 6) & 3; }
inline constexpr unsigned WordKindB(uint16_t w) { return (w >> 3) & 7; }
inline constexpr unsigned WordKindC(uint16_t w) { return w & 7; }
inline constexpr unsigned WordCommandId(uint16_t w) { return (w >> 5) & 511; }
inline constexpr unsigned WordArgCount(uint16_t w) { return w & 31; }

inline constexpr uint16_t MakeWord(unsigned cls, unsigned op, unsigned count, unsigned kindA,
                                   unsigned kindB, unsigned kindC) {
    return uint16_t(((cls & 3) << 14) | ((op & 15) << 10) | ((count & 3) << 8) |
                    ((kindA & 3) << 6) | ((kindB & 7) << 3) | (kindC & 7));
}
inline constexpr uint16_t MakeCommandWord(unsigned id, unsigned argCount) {
    return uint16_t((kClassCommand << 14) | ((id & 511) << 5) | (argCount & 31));
}
inline constexpr unsigned kMaxCommandId = 511;
inline constexpr unsigned kMaxArgCount = 31;

// ---- operand kinds ------------------------------------------------------------------------
enum Kind : unsigned {
    kKindReg = 0,         // 1 byte: register r
    kKindVarByReg = 1,    // 1 byte: the variable numbered by register r
    kKindVar = 2,         // 2 bytes: variable v
    kKindVarByVar = 3,    // 2 bytes: the variable numbered by variable v
    kKindImm = 4,         // 2 bytes: v itself (5 and 6 read the same)
    kKindImm5 = 5,
    kKindImm6 = 6,
    kKindZero = 7,        // 2 bytes, reads 0
};
inline constexpr unsigned OperandBytes(unsigned kind) { return kind <= kKindVarByReg ? 1 : 2; }

// ---- operations -----------------------------------------------------------------------
enum ArithOp : unsigned {
    kOpMov = 0, kOpAdd = 1, kOpSub = 2, kOpMul = 3, kOpDiv = 4, kOpMod = 5, kOpAnd = 6,
    kOpOr = 7, kOpXor = 8, kOpNot = 9, kOpEq = 10, kOpNe = 11, kOpUndefined12 = 12,
    kOpLogicalAnd = 13, kOpGt = 14, kOpGe = 15,
};
enum BranchOp : unsigned {
    kBrJump = 0, kBrCall = 1, kBrCallByName = 2, kBrReturn = 3, kBrJumpNonZero = 9,
    kBrJumpEq = 10, kBrJumpNe = 11, kBrJumpGt = 14, kBrJumpGe = 15,
};

// Command id 0 is the machine's own control command, chosen by argument 0.
inline constexpr unsigned kControlCommandId = 0;
inline constexpr int kControlReturn = 0;
inline constexpr int kControlResumePoint = 4;

// ---- registers and variables ---------------------------------------------------------------
inline constexpr int kRegCount = 32;       // general registers 0-31
inline constexpr int kArgRegBase = 64;     // registers 64-95 are the command arguments
inline constexpr int kArgCount = 32;
inline constexpr int kVarCount = 10000;    // variables 0-9999

}  // namespace yxfmt
