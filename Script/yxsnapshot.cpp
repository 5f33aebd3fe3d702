// The script machine's snapshot. See yxsnapshot.h for the layout.
#include "Script/yxsnapshot.h"

#include <cstring>

#include "Script/yx.h"

namespace {

static_assert(sizeof(g_ScriptRegs) == size_t(VM_SNAPSHOT_REGS_SIZE));
static_assert(sizeof(g_ScriptArgs) == size_t(VM_SNAPSHOT_ARGS_SIZE));
static_assert(sizeof(g_ScriptVars) == size_t(VM_SNAPSHOT_VARS_SIZE));

void PutU32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutInts(uint8_t* p, const int32_t* values, int count) {
    for (int i = 0; i < count; ++i) PutU32At(p + 4 * i, uint32_t(values[i]));
}

// The offsets of a block's sections with the sizes they leave, checked against the block.
struct Sections {
    uint32_t resume, regs, args, vars;
    uint32_t regsSize, argsSize, varsSize;
};

bool ReadSections(const uint8_t* p, size_t size, Sections& s) {
    if (size < size_t(VM_SNAPSHOT_HEADER_SIZE)) return false;
    if (std::memcmp(p, VM_SNAPSHOT_MAGIC, 4) != 0) return false;
    if (U32At(p + 4) != uint32_t(VM_SNAPSHOT_SIZE) || size < size_t(VM_SNAPSHOT_SIZE)) return false;
    s.resume = U32At(p + 8);
    s.regs = U32At(p + 12);
    s.args = U32At(p + 16);
    s.vars = U32At(p + 20);
    // In order, behind the header and inside the block (64-bit, so no offset can wrap).
    const uint64_t total = uint64_t(VM_SNAPSHOT_SIZE);
    if (s.resume < uint32_t(VM_SNAPSHOT_HEADER_SIZE) || uint64_t(s.resume) + VM_SNAPSHOT_RESUME_SIZE > s.regs ||
        s.regs > s.args || s.args > s.vars || s.vars > total)
        return false;
    s.regsSize = s.args - s.regs;
    s.argsSize = s.vars - s.args;
    s.varsSize = uint32_t(total - s.vars);
    return s.regsSize <= uint32_t(VM_SNAPSHOT_REGS_SIZE) && s.argsSize <= uint32_t(VM_SNAPSHOT_ARGS_SIZE) &&
           s.varsSize <= uint32_t(VM_SNAPSHOT_VARS_SIZE);
}

// Little-endian int32 values of a section into an array (a section shorter than the array
// leaves the rest as it was; whole values only).
void ReadInts(const uint8_t* p, uint32_t bytes, int32_t* out) {
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) out[i / 4] = int32_t(U32At(p + i));
}

}  // namespace

int yxSave(ScriptVm* vm, void* buffer) {
    if (!buffer) return VM_SNAPSHOT_SIZE;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    std::memset(p, 0, size_t(VM_SNAPSHOT_SIZE));
    std::memcpy(p, VM_SNAPSHOT_MAGIC, 4);
    PutU32At(p + 4, uint32_t(VM_SNAPSHOT_SIZE));
    PutU32At(p + 8, uint32_t(VM_SNAPSHOT_RESUME_OFFSET));
    PutU32At(p + 12, uint32_t(VM_SNAPSHOT_REGS_OFFSET));
    PutU32At(p + 16, uint32_t(VM_SNAPSHOT_ARGS_OFFSET));
    PutU32At(p + 20, uint32_t(VM_SNAPSHOT_VARS_OFFSET));

    // The resume block as the machine's own: the current frame and the command word; its
    // register parts stay zero, the sections behind it carry those values.
    uint8_t* r = p + VM_SNAPSHOT_RESUME_OFFSET;
    if (const VmFrame* f = _yxCurrentFrame(vm)) {
        std::memcpy(r, f->file, sizeof f->file);
        r[sizeof f->file - 1] = 0;
        PutU32At(r + 32, uint32_t(f->pc));
        PutU32At(r + 36, uint32_t(f->end));
    }
    // The command last dispatched, also while a resume is pending: a save taken while a load
    // replays towards its resume point holds the command then running, whose position the
    // current frame gives, not the one of the save being replayed.
    if (const VmResumeBlock* b = _yxResumeBlock(vm)) {
        r[40] = uint8_t(uint16_t(b->lastCommand));
        r[41] = uint8_t(uint16_t(b->lastCommand) >> 8);
    }

    PutInts(p + VM_SNAPSHOT_REGS_OFFSET, g_ScriptRegs, yxfmt::kRegCount);
    PutInts(p + VM_SNAPSHOT_ARGS_OFFSET, g_ScriptArgs, yxfmt::kArgCount);
    uint8_t* v = p + VM_SNAPSHOT_VARS_OFFSET;
    for (int i = 0; i < yxfmt::kVarCount; ++i) {
        v[2 * i] = uint8_t(uint16_t(g_ScriptVars[i]));
        v[2 * i + 1] = uint8_t(uint16_t(g_ScriptVars[i]) >> 8);
    }
    return VM_SNAPSHOT_SIZE;
}

int yxCheckSnapshot(const void* block, size_t size) {
    Sections s;
    return block && ReadSections(static_cast<const uint8_t*>(block), size, s) ? 1 : 0;
}

int yxRestore(ScriptVm* vm, const void* block, const char* file, const char* label) {
    if (!vm || !block || !file || !label) return 2;
    const uint8_t* p = static_cast<const uint8_t*>(block);
    Sections s;
    // The size field is checked before the rest is looked at; the caller hands a block that
    // holds that many bytes.
    if (std::memcmp(p, VM_SNAPSHOT_MAGIC, 4) != 0 || U32At(p + 4) != uint32_t(VM_SNAPSHOT_SIZE)) return 2;
    if (!ReadSections(p, size_t(VM_SNAPSHOT_SIZE), s)) return 2;

    _yxDropFrames(vm);
    if (yxRun(vm, file, label, nullptr, nullptr) != 0) return 2;

    VmResumeBlock resume{};
    const uint8_t* r = p + s.resume;
    std::memcpy(resume.frame.file, r, sizeof resume.frame.file);
    resume.frame.file[sizeof resume.frame.file - 1] = 0;
    resume.frame.pc = int32_t(U32At(r + 32));
    resume.frame.end = int32_t(U32At(r + 36));
    resume.command = int16_t(uint16_t(r[40] | (r[41] << 8)));
    resume.lastCommand = resume.command;  // until the replay dispatches another
    ReadInts(r + 44, 128, resume.regs);
    ReadInts(r + 172, 128, resume.args);
    ReadInts(p + s.regs, s.regsSize, resume.regs);
    ReadInts(p + s.args, s.argsSize, resume.args);
    *_yxResumeBlock(vm) = resume;

    const uint8_t* v = p + s.vars;
    for (uint32_t i = 0; i + 2 <= s.varsSize; i += 2) g_ScriptVars[i / 2] = int16_t(uint16_t(v[i] | (v[i + 1] << 8)));
    return 0;
}

int yxGetSnapshotLayout(ScriptVm*, VmSnapshotLayout* layout) {
    if (layout)
        *layout = {VM_SNAPSHOT_HEADER_SIZE, VM_SNAPSHOT_RESUME_SIZE, VM_SNAPSHOT_REGS_SIZE, VM_SNAPSHOT_ARGS_SIZE,
                   VM_SNAPSHOT_VARS_SIZE};
    return VM_SNAPSHOT_SIZE;
}
