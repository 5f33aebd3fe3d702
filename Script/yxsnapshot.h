// The script machine's snapshot ("RPD1"): what a saved game keeps of the machine. It holds
// only the innermost frame and the command last dispatched, the general and argument
// registers and all variables. Restoring starts the entry label afresh with the saved
// variables; the running script then finds its way back, and at a resume point in the
// saved frame's label the machine jumps to the saved position and dispatches the saved
// command again (see yx.h).
//
// Layout, little-endian (VM_SNAPSHOT_SIZE bytes):
//   0  magic "RPD1"              4  total size            8  offset of the resume block
//  12  offset of the registers  16  offset of the args   20  offset of the variables
//  24  resume block (300 bytes: frame file name[32], pc, end, command word, zeros)
// 324  g_ScriptRegs, 32 x int32
// 452  g_ScriptArgs, 32 x int32
// 580  g_ScriptVars, 10000 x int16
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptVm;

inline constexpr char VM_SNAPSHOT_MAGIC[4] = {'R', 'P', 'D', '1'};
inline constexpr int32_t VM_SNAPSHOT_HEADER_SIZE = 24;
inline constexpr int32_t VM_SNAPSHOT_RESUME_SIZE = 300;
inline constexpr int32_t VM_SNAPSHOT_REGS_SIZE = 128;
inline constexpr int32_t VM_SNAPSHOT_ARGS_SIZE = 128;
inline constexpr int32_t VM_SNAPSHOT_VARS_SIZE = 20000;
inline constexpr int32_t VM_SNAPSHOT_RESUME_OFFSET = VM_SNAPSHOT_HEADER_SIZE;
inline constexpr int32_t VM_SNAPSHOT_REGS_OFFSET = VM_SNAPSHOT_RESUME_OFFSET + VM_SNAPSHOT_RESUME_SIZE;
inline constexpr int32_t VM_SNAPSHOT_ARGS_OFFSET = VM_SNAPSHOT_REGS_OFFSET + VM_SNAPSHOT_REGS_SIZE;
inline constexpr int32_t VM_SNAPSHOT_VARS_OFFSET = VM_SNAPSHOT_ARGS_OFFSET + VM_SNAPSHOT_ARGS_SIZE;
inline constexpr int32_t VM_SNAPSHOT_SIZE = VM_SNAPSHOT_VARS_OFFSET + VM_SNAPSHOT_VARS_SIZE;
static_assert(VM_SNAPSHOT_SIZE == 20580);

// The sizes of the snapshot's five parts, in file order.
struct VmSnapshotLayout {
    int32_t header;
    int32_t resume;
    int32_t regs;
    int32_t args;
    int32_t vars;
};

// Writes the snapshot of the machine's current frame and command word and of the three
// global arrays into buffer (VM_SNAPSHOT_SIZE bytes) when one is given. Returns
// VM_SNAPSHOT_SIZE, also without a buffer.
int yxSave(ScriptVm* vm, void* buffer);

// 1 when a block of size bytes is a snapshot that yxRestore takes: magic "RPD1", a size
// field of VM_SNAPSHOT_SIZE that the block really holds, and sections that lie in order
// inside it and are no larger than the machine's arrays.
int yxCheckSnapshot(const void* block, size_t size);

// Drops every frame, calls label of file as yxRun does, makes the saved frame, command word,
// registers and arguments the pending resume and puts the saved variables into
// g_ScriptVars. The block must hold the bytes its size field names (yxCheckSnapshot of
// them passes). Returns 0, or 2 for a missing argument, a refused block (before anything
// changes) or a failed call (the frames then dropped).
int yxRestore(ScriptVm* vm, const void* block, const char* file, const char* label);

// Fills the five sizes when layout is given; returns VM_SNAPSHOT_SIZE.
int yxGetSnapshotLayout(ScriptVm* vm, VmSnapshotLayout* layout);
