// The script machine. See yx.h for the interface; the image format and the instruction
// encoding are in YxFormat.h.
#include "Script/yx.h"

#include <cstddef>
#include <cstring>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"
#include "Script/arc.h"

using namespace yxfmt;

// Runs compiled scripts inside one block of memory that the caller supplies, holding the machine's
// state, a stack of call frames and the single loaded image. A call loads the file if one is
// named, finds the label and pushes a frame; the run loop then fetches words at the top frame's
// pc, does arithmetic and branches itself and hands commands to a callback. Since only one image
// is in memory, frames carry their file name so that a return can load the caller's file again.
// Registers, arguments and variables are globals, shared by every machine in the process and not
// reset by yxInit. The rest formats text from the arguments and widens half-width text.
int32_t g_ScriptRegs[kRegCount];
// Seen by scripts as registers 64 to 95, so register 66 is g_ScriptArgs[2]. A command's callback
// is given only the argument count and finds the values here.
int32_t g_ScriptArgs[kArgCount];
// Variables are 16 bits wide while registers are 32, so a value stored here keeps only its low 16
// bits.
int16_t g_ScriptVars[kVarCount];

// The work area: this header and state, the frame stack, then the image area.
struct ScriptVm {
    ArcHandle* archive;    // none: files come from the file system
    int32_t runState;      // 0 running, 1 stopped
    int32_t imageSize;     // bytes of the loaded image; 0 when none is loaded
    // state
    int32_t maxDepth;
    int32_t frameIndex;    // -1 when no frame
    char loadedFile[32];
    VmResumeBlock resume;
};

namespace {

constexpr size_t kStateOffset = offsetof(ScriptVm, maxDepth);
// Taken from the end of the last member rather than from sizeof(ScriptVm), which may include tail
// padding. Frames, Image and yxGetWorkSize all build on this number and must agree on it.
constexpr size_t kFramesOffset = offsetof(ScriptVm, resume) + sizeof(VmResumeBlock);
static_assert(kStateOffset == 16, "the state follows a 16-byte header");
static_assert(kFramesOffset == 356, "the frames follow the 340-byte state");

VmFrame* Frames(ScriptVm* vm) {
    return reinterpret_cast<VmFrame*>(reinterpret_cast<uint8_t*>(vm) + kFramesOffset);
}
// The image follows the last possible frame, not the last one in use, so its address stays fixed
// for a given maxDepth while frames come and go.
uint8_t* Image(ScriptVm* vm) {
    return reinterpret_cast<uint8_t*>(vm) + kFramesOffset + size_t(vm->maxDepth) * sizeof(VmFrame);
}

// ---- registers and variables ----------------------------------------------------------------
int32_t ReadReg(int r) {
    if (r >= 0 && r < kRegCount) return g_ScriptRegs[r];
    if (r >= kArgRegBase && r < kArgRegBase + kArgCount) return g_ScriptArgs[r - kArgRegBase];
    return 0;
}
void WriteReg(int r, int32_t v) {
    if (r >= 0 && r < kRegCount) g_ScriptRegs[r] = v;
    else if (r >= kArgRegBase && r < kArgRegBase + kArgCount) g_ScriptArgs[r - kArgRegBase] = v;
}
// Takes 64 bits so that callers can add a count to a start index without overflow before the range
// is tested.
bool VarInRange(int64_t n) { return n >= 0 && n < kVarCount; }
int32_t ReadVar(int64_t n) { return VarInRange(n) ? g_ScriptVars[n] : 0; }
void WriteVar(int64_t n, int16_t v) {
    if (VarInRange(n)) g_ScriptVars[n] = v;
}

// ---- bounded image reads --------------------------------------------------------------------
bool ImageU32(ScriptVm* vm, uint64_t off, uint32_t& v) {
    if (off + 4 > uint64_t(vm->imageSize)) return false;
    const uint8_t* p = Image(vm) + off;
    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}
bool ImageU16(ScriptVm* vm, uint64_t off, uint16_t& v) {
    if (off + 2 > uint64_t(vm->imageSize)) return false;
    const uint8_t* p = Image(vm) + off;
    v = uint16_t(p[0] | (p[1] << 8));
    return true;
}
// A field beyond the image reads as 0. LoadFile accepts nothing shorter than the 40-byte older
// header, so only the fields from offset 40 on depend on IsCurrentImage being asked first.
uint32_t HeaderU32(ScriptVm* vm, size_t field) {
    uint32_t v = 0;
    ImageU32(vm, field, v);
    return v;
}
bool IsCurrentImage(ScriptVm* vm) {
    return vm->imageSize >= int32_t(kHeaderSize) && std::memcmp(Image(vm), kMagic, kMagicSize) == 0;
}

// The NUL-terminated text at an image offset, cut at the image end.
bool ImageText(ScriptVm* vm, uint64_t off, const uint8_t*& p, size_t& len) {
    if (off >= uint64_t(vm->imageSize)) return false;
    p = Image(vm) + off;
    size_t avail = size_t(uint64_t(vm->imageSize) - off);
    const void* nul = std::memchr(p, 0, avail);
    len = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : avail;
    return true;
}

// A pool string as a bounded name of at most 31 characters.
bool PoolName(ScriptVm* vm, int32_t offset, char (&out)[32]) {
    const uint8_t* p;
    size_t len;
    // The offset comes from a signed 16-bit operand in Branch, so only names in the first 32768
    // bytes of the pool can be reached.
    if (offset < 0 || !ImageText(vm, uint64_t(HeaderU32(vm, kOffPool)) + uint32_t(offset), p, len))
        return false;
    // A longer name is refused rather than cut, since a cut name could match a different file or
    // label.
    if (len > kNameMax) return false;
    std::memcpy(out, p, len);
    out[len] = 0;
    return true;
}

// String number n of the loaded image as a view into the image; empty when out of range.
void StringView(ScriptVm* vm, int n, const uint8_t*& p, size_t& len) {
    static const uint8_t kEmpty = 0;
    p = &kEmpty;
    len = 0;
    if (!vm || vm->imageSize <= 0) return;
    if (IsCurrentImage(vm)) {
        uint32_t count = HeaderU32(vm, kOffStringCount);
        // The unsigned comparison also turns away negative numbers: -1 becomes 4294967295.
        if (uint32_t(n) >= count) return;
        // Records are 8 bytes, so string 3 has its offset at index + 24 and its length at index +
        // 28.
        uint64_t rec = uint64_t(HeaderU32(vm, kOffStringIndex)) + uint64_t(uint32_t(n)) * kStringRecordSize;
        uint32_t off, size;
        if (!ImageU32(vm, rec, off) || !ImageU32(vm, rec + 4, size)) return;
        uint64_t start = uint64_t(HeaderU32(vm, kOffStringData)) + off;
        if (start + size > uint64_t(vm->imageSize)) return;
        p = Image(vm) + start;
        len = size;
    } else {
        if (n < 0) return;
        const uint8_t* t;
        size_t l;
        if (ImageText(vm, uint64_t(HeaderU32(vm, kOffPool)) + uint32_t(n), t, l)) {
            p = t;
            len = l;
        }
    }
}

// ---- loading ------------------------------------------------------------------------------
void ClearImage(ScriptVm* vm) {
    vm->imageSize = 0;
    vm->loadedFile[0] = 0;
}

// Loads "name.YX" into the image area. A missing or oversized file leaves the loaded image
// as it was; a read that breaks off or a file too short for its header leaves none.
bool LoadFile(ScriptVm* vm, const char* name) {
    size_t nameLen = std::strlen(name);
    if (nameLen > kNameMax) return false;
    // Room for the longest case: 31 characters of name, then the extension with its NUL.
    char path[sizeof(VmFrame::file) + sizeof(kFileExtension)];
    std::memcpy(path, name, nameLen);
    std::memcpy(path + nameLen, kFileExtension, sizeof(kFileExtension));

    // The entry is read whole between its open and its close, as every reader of the
    // archive must (its entries share one file position).
    INT_PTR entry = arcFileOpen(vm->archive, path);
    if (entry == -1) return false;
    // Closes the entry on every return path below, the failing ones included.
    struct Closer {
        ArcHandle* archive;
        INT_PTR entry;
        ~Closer() { arcFileClose(archive, entry); }
    } closer{vm->archive, entry};
    int64_t size = arcFileSize(vm->archive, entry);
    if (size < int64_t(kOldHeaderSize) || size > int64_t(kImageAreaSize)) return false;
    // The header goes to a local buffer first, so that a file refused on its header has not yet
    // touched the image in memory.
    uint8_t head[kHeaderSize];
    size_t headLen = size_t(size) < kHeaderSize ? size_t(size) : kHeaderSize;
    if (!arcFileRead(vm->archive, entry, head, int(headLen))) return false;
    bool current = std::memcmp(head, kMagic, kMagicSize) == 0;
    if (current && size < int64_t(kHeaderSize)) return false;

    uint8_t* image = Image(vm);
    std::memcpy(image, head, headLen);
    if (size_t(size) > headLen && !arcFileRead(vm->archive, entry, image + headLen, int(size_t(size) - headLen))) {
        // The image area now holds a mixture of the new file and the old one, so neither may be
        // used.
        ClearImage(vm);
        return false;
    }
    vm->imageSize = int32_t(size);
    // Stores the name without its extension, because Return and Call pass it back to LoadFile,
    // which appends the extension again.
    std::memcpy(vm->loadedFile, path, nameLen);
    vm->loadedFile[nameLen] = 0;
    return true;
}

// The label index of a name in the label-name list (first case-insensitive match), or -1.
int FindLabel(ScriptVm* vm, const char* label) {
    uint32_t count = HeaderU32(vm, kOffLabelNameCount);
    uint64_t off = HeaderU32(vm, kOffLabelNames);
    size_t want = std::strlen(label);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p;
        size_t len;
        if (!ImageText(vm, off, p, len)) return -1;
        uint16_t index;
        if (!ImageU16(vm, off + len + 1, index)) return -1;
        if (len == want && _strnicmp(reinterpret_cast<const char*>(p), label, len) == 0) return index;
        off += len + 1 + kLabelNameIndexSize;
    }
    return -1;
}

// Pushes a frame for label index of the loaded image, when its record and code lie inside
// the image.
bool PushLabel(ScriptVm* vm, uint32_t index) {
    uint64_t rec = uint64_t(HeaderU32(vm, kOffLabelTable)) + uint64_t(index) * kLabelRecordSize;
    uint32_t start, length;
    if (!ImageU32(vm, rec, start) || !ImageU32(vm, rec + 4, length)) return false;
    uint64_t codeOff = HeaderU32(vm, kOffCode);
    if (codeOff + start + length > uint64_t(vm->imageSize)) return false;
    // The slot is filled before frameIndex moves, and every test is already done, so a failure
    // leaves the stack as it was.
    VmFrame& f = Frames(vm)[vm->frameIndex + 1];
    std::memset(&f, 0, sizeof f);
    std::memcpy(f.file, vm->loadedFile, sizeof f.file);
    f.pc = int32_t(start);
    // The sum cannot wrap: the test above has shown that it lies within the image size.
    f.end = int32_t(start + length);
    vm->frameIndex++;
    return true;
}

// A call: with a file name the file is loaded and the label looked up by name; without one
// the label index is taken in the loaded image. A failed call pushes nothing and leaves the
// loaded image as it was.
bool Call(ScriptVm* vm, const char* file, const char* label, uint32_t index) {
    // Tested before anything is loaded, so a full stack costs no file access and leaves the image
    // alone.
    if (vm->frameIndex + 1 >= vm->maxDepth) return false;
    if (!file) return vm->imageSize > 0 && PushLabel(vm, index);
    if (std::strlen(file) > kNameMax || std::strlen(label) > kNameMax) return false;
    char previous[32];
    // Copied out because LoadFile overwrites loadedFile when it succeeds and empties it when a
    // read breaks off.
    std::memcpy(previous, vm->loadedFile, sizeof previous);
    bool hadImage = vm->imageSize > 0;
    if (LoadFile(vm, file)) {
        int found = FindLabel(vm, label);
        if (found >= 0 && PushLabel(vm, uint32_t(found))) return true;
    }
    // Put the caller's image back when the attempt replaced or broke it.
    if (hadImage && (vm->imageSize <= 0 || _stricmp(previous, vm->loadedFile) != 0)) {
        if (!LoadFile(vm, previous)) ClearImage(vm);
    }
    return false;
}

// Pops the current frame and reloads the caller's file when it differs from the loaded one.
// False when no frame remains (or the caller's file cannot be loaded again).
bool Return(ScriptVm* vm) {
    if (vm->frameIndex < 0) return false;
    vm->frameIndex--;
    if (vm->frameIndex < 0) return false;
    VmFrame& f = Frames(vm)[vm->frameIndex];
    if (_stricmp(f.file, vm->loadedFile) != 0 || vm->imageSize <= 0) {
        if (!LoadFile(vm, f.file)) {
            // Without the caller's code none of the frames below can go on, so the whole stack is
            // dropped and the script counts as ended.
            vm->frameIndex = -1;
            return false;
        }
    }
    return true;
}

// ---- fetch and decode ----------------------------------------------------------------------
struct VmOperand {
    int16_t kind;
    int16_t value;
};

// One decoded instruction. Operands the word does not count are present as kKindZero, so they read
// as 0 and storing to them does nothing.
struct Instruction {
    uint16_t word;
    int32_t offset;  // of the word, for branch targets
    int count;
    VmOperand op[3];
};

enum class Fetch { kOk, kEnd };

// Reads the next instruction of the current frame. The label ends when fewer than two of
// its bytes remain, and also where an instruction would reach outside the image.
Fetch FetchNext(ScriptVm* vm, Instruction& in) {
    VmFrame& f = Frames(vm)[vm->frameIndex];
    // With end 10, a pc of 9 leaves one byte, too few for a word. The test also catches jump
    // targets before or behind the label, which Branch does not check.
    if (f.pc >= f.end - 1 || f.pc < 0) return Fetch::kEnd;
    uint64_t at = uint64_t(HeaderU32(vm, kOffCode)) + uint32_t(f.pc);
    if (!ImageU16(vm, at, in.word)) return Fetch::kEnd;
    in.offset = f.pc;
    uint64_t pos = at + 2;
    unsigned cls = WordClass(in.word);
    // A command has no operand bytes in the code; its values were put into the argument registers
    // beforehand. The count field has two bits, so it is at most 3 and fits op.
    in.count = cls == kClassCommand ? 0 : int(WordCount(in.word));
    unsigned kinds[3] = {WordKindA(in.word), WordKindB(in.word), WordKindC(in.word)};
    // The first operand of a branch is a 2-byte literal, whatever kind bits the word carries: a
    // distance, a label index or a pool offset.
    if (cls == kClassBranch) kinds[0] = kKindImm;
    for (int i = 0; i < 3; ++i) in.op[i] = {int16_t(kKindZero), 0};
    for (int i = 0; i < in.count; ++i) {
        in.op[i].kind = int16_t(kinds[i]);
        if (OperandBytes(kinds[i]) == 1) {
            if (pos + 1 > uint64_t(vm->imageSize)) return Fetch::kEnd;
            // The byte is sign-extended, so 0x80 and above become negative register numbers, which
            // read as 0.
            in.op[i].value = int16_t(int8_t(Image(vm)[pos]));
            pos += 1;
        } else {
            uint16_t v;
            if (!ImageU16(vm, pos, v)) return Fetch::kEnd;
            in.op[i].value = int16_t(v);
            pos += 2;
        }
    }
    // The pc counts from the start of the code block, while pos counts from the start of the
    // image.
    uint64_t next = pos - HeaderU32(vm, kOffCode);
    if (next > uint64_t(INT32_MAX)) return Fetch::kEnd;
    f.pc = int32_t(next);
    return Fetch::kOk;
}

int32_t ReadOperand(const VmOperand& o) {
    switch (o.kind) {
    case kKindReg: return ReadReg(o.value);
    case kKindVarByReg: return ReadVar(ReadReg(o.value));
    case kKindVar: return ReadVar(o.value);
    case kKindVarByVar: return ReadVar(ReadVar(o.value));
    case kKindZero: return 0;
    default: return o.value;
    }
}

// The by-register and by-variable kinds read the number of the target first and then store there.
// Immediate and zero kinds drop the value.
void StoreOperand(const VmOperand& o, int16_t v) {
    switch (o.kind) {
    case kKindReg: WriteReg(o.value, v); break;
    case kKindVarByReg: WriteVar(ReadReg(o.value), v); break;
    case kKindVar: WriteVar(o.value, v); break;
    case kKindVarByVar: WriteVar(ReadVar(o.value), v); break;
    default: break;
    }
}

void Arith(const Instruction& in) {
    // Both inputs are cut to 16 bits even when they come from 32-bit registers: a register holding
    // 70000 takes part as 4464.
    int32_t b = int16_t(ReadOperand(in.op[1]));
    int32_t c = int16_t(ReadOperand(in.op[2]));
    int32_t r;
    switch (WordOp(in.word)) {
    case kOpMov: r = b; break;
    case kOpAdd: r = b + c; break;
    case kOpSub: r = b - c; break;
    case kOpMul: r = b * c; break;
    // The 32-bit intermediate matters here: -32768 / -1 gives 32768, which 16 bits cannot hold,
    // and the store below turns it back into -32768.
    case kOpDiv: r = c ? b / c : 0; break;     // division by zero stores 0
    case kOpMod: r = c ? b % c : 0; break;
    case kOpAnd: r = b & c; break;
    case kOpOr: r = b | c; break;
    case kOpXor: r = b ^ c; break;
    case kOpNot: r = ~b; break;
    case kOpEq: r = b == c; break;
    case kOpNe: r = b != c; break;
    case kOpLogicalAnd: r = b != 0 && c != 0; break;
    case kOpGt: r = b > c; break;
    case kOpGe: r = b >= c; break;
    default: return;  // operation 12 stores nothing
    }
    // Results wrap to 16 bits: 30000 + 10000 = 40000 is stored as -25536.
    StoreOperand(in.op[0], int16_t(uint16_t(uint32_t(r))));
}

// kReturned means a caller's frame is now on top, kEnded that no frame is left to run.
enum class Outcome { kContinue, kReturned, kEnded, kCallFailed };

// Branch class. Jumps set the pc; calls push; a return pops.
Outcome Branch(ScriptVm* vm, const Instruction& in) {
    // Distances count from the byte after the instruction word, not after its operands: a word at
    // 100 with -6 jumps to 100 + 2 - 6 = 96.
    int32_t target = in.offset + 2 + in.op[0].value;
    // Unlike Arith, comparisons here use the full 32 bits, so a register holding 65536 is not
    // equal to 0 in a branch although it is in kOpEq.
    int32_t b = ReadOperand(in.op[1]);
    int32_t c = ReadOperand(in.op[2]);
    bool jump = false;
    switch (WordOp(in.word)) {
    case kBrJump: jump = true; break;
    case kBrJumpNonZero: jump = b != 0; break;
    case kBrJumpEq: jump = b == c; break;
    case kBrJumpNe: jump = b != c; break;
    case kBrJumpGt: jump = b > c; break;
    case kBrJumpGe: jump = b >= c; break;
    case kBrCall:
        // The cast undoes the signed reading of the operand, so a stored -1 means label 65535.
        return Call(vm, nullptr, nullptr, uint16_t(in.op[0].value)) ? Outcome::kContinue : Outcome::kCallFailed;
    case kBrCallByName: {
        // The names are copied out of the image because Call may load another file over the pool
        // they come from.
        char file[32], label[32];
        if (!PoolName(vm, in.op[0].value, file) || !PoolName(vm, in.op[1].value, label))
            return Outcome::kCallFailed;
        return Call(vm, file, label, 0) ? Outcome::kContinue : Outcome::kCallFailed;
    }
    case kBrReturn: return Return(vm) ? Outcome::kReturned : Outcome::kEnded;
    default: break;
    }
    // FetchNext has already moved the pc past this instruction, so a condition that fails needs no
    // action.
    if (jump) Frames(vm)[vm->frameIndex].pc = target;
    return Outcome::kContinue;
}

// The file name in the saved frame doubles as the flag: filling it in, through the block
// _yxResumeBlock hands out, arms the resume, and ResumeAt clears it once used.
bool ResumePending(ScriptVm* vm) { return vm->resume.frame.file[0] != 0; }

// A resume point in the saved label puts the saved frame and registers back; true when it
// did, with the saved command word to dispatch in word.
bool ResumeAt(ScriptVm* vm, uint16_t& word) {
    if (!ResumePending(vm)) return false;
    VmFrame& f = Frames(vm)[vm->frameIndex];
    VmFrame& saved = vm->resume.frame;
    saved.file[sizeof saved.file - 1] = 0;
    // The file name together with the end offset stands for the label. On a mismatch the resume
    // stays pending for a later resume point.
    if (_stricmp(saved.file, f.file) != 0 || saved.end != f.end) return false;
    f = saved;
    std::memcpy(g_ScriptRegs, vm->resume.regs, sizeof g_ScriptRegs);
    std::memcpy(g_ScriptArgs, vm->resume.args, sizeof g_ScriptArgs);
    // Must come after the frame is copied back, or the restored frame would lose its file name and
    // a later Return could not reload it.
    saved.file[0] = 0;
    word = uint16_t(vm->resume.command);
    return true;
}

// Turns the callback's yes or no into step results: 0 for a command carried out, 2 for one refused
// or when there is no callback.
int Dispatch(ScriptVm* vm, uint16_t word, YxCallback callback, void* user) {
    if (!callback) return 2;
    return callback(vm, int(WordCommandId(word)), int(WordArgCount(word)), user) ? 0 : 2;
}

// The machine's loop. A step (toEnd false) runs up to one command; a run to the end
// (toEnd true) runs until the frame at depth floor has returned.
int Execute(ScriptVm* vm, YxCallback callback, void* user, bool toEnd, int floor) {
    for (int budget = YX_STEP_BUDGET;; --budget) {
        if (vm->runState == 1) return toEnd ? 0 : 1;
        if (vm->runState != 0) return toEnd ? 0 : 2;
        // Tested before each fetch, so a run to the end stops as soon as its own frame is popped,
        // with the caller's image loaded again and none of the caller's code run.
        if (vm->frameIndex < floor) return 1;
        // Bounds the instructions handled in one call, so a script that jumps in a circle without
        // reaching a command still gives control back.
        if (budget <= 0) return toEnd ? 0 : 2;
        Instruction in;
        if (FetchNext(vm, in) == Fetch::kEnd) {
            // In a run to the end a false result needs no handling here: the floor test of the
            // next round ends the run.
            if (!Return(vm) && !toEnd) return 1;
            continue;
        }
        switch (WordClass(in.word)) {
        case kClassNop: break;
        case kClassArith: Arith(in); break;
        case kClassBranch:
            switch (Branch(vm, in)) {
            case Outcome::kEnded: if (!toEnd) return 1; break;
            case Outcome::kCallFailed: return toEnd ? 1 : 2;
            default: break;
            }
            break;
        case kClassCommand: {
            if (WordCommandId(in.word) != kControlCommandId) {
                // While a resume is pending the saved command word must survive, since ResumeAt
                // will dispatch it; commands run before the resume point therefore update only
                // lastCommand.
                if (!ResumePending(vm)) vm->resume.command = int16_t(in.word);
                vm->resume.lastCommand = int16_t(in.word);
                int r = Dispatch(vm, in.word, callback, user);
                if (toEnd) {
                    if (r != 0) return 0;
                    break;
                }
                return r;
            }
            int control = g_ScriptArgs[0];
            // In a run to the end every control command acts as a return, whatever its argument 0
            // holds.
            if (toEnd || control == kControlReturn) {
                if (!Return(vm) && !toEnd) return 1;
            } else if (control == kControlResumePoint) {
                uint16_t word;
                if (ResumeAt(vm, word)) {
                    // A saved word that is no ordinary command is not dispatched; the script goes
                    // on at the restored pc.
                    if (WordClass(word) != kClassCommand || WordCommandId(word) == kControlCommandId)
                        break;
                    vm->resume.lastCommand = int16_t(word);
                    int r = Dispatch(vm, word, callback, user);
                    if (toEnd) {
                        if (r != 0) return 0;
                        break;
                    }
                    return r;
                }
            }
            break;
        }
        }
    }
}

// ---- formatting ------------------------------------------------------------------------------
// A bounded writer: the text it keeps is a clean prefix of the whole result (never half a
// double-byte character), and len counts the whole result.
struct Out {
    char* dest;
    size_t cap;  // bytes that may be written, the NUL included
    size_t len = 0;
    size_t written = 0;
    bool full = false;
    // The strict comparison keeps one byte for the NUL. Once something did not fit, full stays
    // set, so a later, shorter character cannot slip in behind the gap: with cap 4 and 2 bytes
    // written, a pair is refused and so is a single byte after it.
    bool Room(size_t n) {
        if (!full && dest && written + n < cap) return true;
        full = true;
        return false;
    }
    void Put(char c) {
        if (Room(1)) dest[written++] = c;
        ++len;
    }
    void PutPair(char a, char b) {
        if (Room(2)) {
            dest[written++] = a;
            dest[written++] = b;
        }
        len += 2;
    }
    void PutText(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (plat::IsCp932LeadByte(uint8_t(p[i])) && i + 1 < n) {
                PutPair(p[i], p[i + 1]);
                ++i;
            } else {
                Put(p[i]);
            }
        }
    }
    // With a null destination nothing is written and the result is the length the text would need,
    // without the NUL.
    int Finish() {
        if (dest && cap > 0) dest[written] = 0;
        return len > size_t(INT32_MAX) ? INT32_MAX : int(len);
    }
};

// A value in decimal (signed) or lower-case hexadecimal (its 32 bits); returns the length.
size_t FormatNumber(char (&out)[16], int32_t value, bool hex) {
    // Negating in unsigned arithmetic also works for the smallest value: -2147483648 becomes
    // 2147483648, where a signed negation would overflow.
    uint32_t u = hex || value >= 0 ? uint32_t(value) : 0u - uint32_t(value);
    unsigned base = hex ? 16 : 10;
    char rev[16];
    size_t n = 0;
    // Runs at least once, so 0 gives the digit "0". Digits come out lowest first and are turned
    // round below.
    do {
        rev[n++] = "0123456789abcdef"[u % base];
        u /= base;
    } while (u);
    size_t len = 0;
    if (!hex && value < 0) out[len++] = '-';
    while (n) out[len++] = rev[--n];
    return len;
}

// Expands %d, %x, %s and %% with an optional fill and width. For "%05d" and the value 42 the fill
// is '0' and the width 5, so three zeros go before "42". Text put in by %s is copied as it stands;
// percent signs in it are not expanded.
int FormatText(ScriptVm* vm, const char* fmt, size_t fmtLen, int argIndex, char* dest, int destSize) {
    Out out{dest, destSize > 0 ? size_t(destSize) : 0};
    size_t i = 0;
    while (i < fmtLen) {
        char ch = fmt[i++];
        if (ch != '%') {
            // A double-byte character is passed on as a pair so that Out can keep it or drop it
            // whole.
            if (plat::IsCp932LeadByte(uint8_t(ch)) && i < fmtLen) out.PutPair(ch, fmt[i++]);
            else out.Put(ch);
            continue;
        }
        if (i >= fmtLen) break;
        if (fmt[i] == '%') {
            out.Put('%');
            ++i;
            continue;
        }
        char fill = ' ';
        if (fmt[i] == '0' || fmt[i] == ' ') fill = fmt[i++];
        int width = 0;
        // At most seven digits are read, which keeps the number within an int before the width is
        // limited.
        for (int digits = 0; digits < 7 && i < fmtLen && fmt[i] >= '0' && fmt[i] <= '9'; ++digits)
            width = width * 10 + (fmt[i++] - '0');
        if (width > YX_FORMAT_MAX_WIDTH) width = YX_FORMAT_MAX_WIDTH;
        if (i >= fmtLen) break;
        char conv = fmt[i++];
        // An unknown conversion letter is put out by itself and uses up no argument, so the
        // conversions after it still get their own values.
        if (conv != 'd' && conv != 'x' && conv != 's') {
            out.Put(conv);
            continue;
        }
        // Arguments past the last one read as 0, which %s then takes as string number 0.
        int32_t value = argIndex >= 0 && argIndex < kArgCount ? g_ScriptArgs[argIndex] : 0;
        ++argIndex;
        char num[16];
        const char* text = num;
        size_t len;
        if (conv == 'd' || conv == 'x') {
            len = FormatNumber(num, value, conv == 'x');
        } else {
            const uint8_t* p;
            StringView(vm, value, p, len);
            text = reinterpret_cast<const char*>(p);
        }
        // The width counts bytes, so a double-byte character takes two columns. Text longer than
        // the width is not cut.
        for (size_t pad = len; pad < size_t(width); ++pad) out.Put(fill);
        out.PutText(text, len);
    }
    return out.Finish();
}

// ---- full-width conversion -------------------------------------------------------------
// The full-width forms of ASCII 0x20-0x7E, two Shift-JIS bytes each.
constexpr char kFullAscii[] =
    "　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？"
    "＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿"
    "｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣";
// CodeAt steps through the table two bytes at a time, so this also stops a build whose character
// set stores these characters in another length.
static_assert(sizeof(kFullAscii) == 95 * 2 + 1, "one full-width form per printable ASCII character");

// The full-width forms of the half-width katakana and punctuation 0xA1-0xDD.
constexpr char kFullKana[] =
    "。「」、・をぁぃぅぇぉゃゅょっー"
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"
    "まみむめもやゆよらりるれろわん";
static_assert(sizeof(kFullKana) == 61 * 2 + 1, "one full-width form per half-width kana");

uint16_t CodeAt(const char* table, int i) {
    return uint16_t((uint8_t(table[2 * i]) << 8) | uint8_t(table[2 * i + 1]));
}

}  // namespace

// ---- interface -----------------------------------------------------------------------------
int yxGetWorkSize(int depth) {
    if (depth < 1 || depth > YX_MAX_DEPTH) return -1;
    return int(kFramesOffset + size_t(depth) * sizeof(VmFrame) + kImageAreaSize);
}

// The block must hold at least yxGetWorkSize(depth) bytes; its size is not passed in. Only the
// state is cleared: a frame is zeroed when it is pushed, and image bytes count only up to
// imageSize.
ScriptVm* yxInit(void* work, ArcHandle* archive, int depth) {
    if (!work || yxGetWorkSize(depth) < 0) return nullptr;
    ScriptVm* vm = static_cast<ScriptVm*>(work);
    std::memset(vm, 0, kFramesOffset);
    vm->archive = archive;
    vm->runState = 0;
    vm->imageSize = 0;
    vm->maxDepth = depth;
    vm->frameIndex = -1;
    return vm;
}

ScriptVm* yxTerm(ScriptVm* vm) { return vm; }

// With both names it only pushes the label's frame and runs nothing, even while the machine is
// stopped; the instructions run in later calls without names, one command each.
int yxRun(ScriptVm* vm, const char* file, const char* label, YxCallback callback, void* user) {
    if (!vm) return 2;
    if (file && label) return Call(vm, file, label, 0) ? 0 : 2;
    if (vm->runState == 1) return 1;
    if (vm->runState != 0) return 2;
    if (vm->frameIndex < 0) return 1;
    return Execute(vm, callback, user, false, 0);
}

int yxRunLabel(ScriptVm* vm, const char* file, const char* label, YxCallback callback, void* user) {
    if (!vm || !file || !label) return 0;
    // The depth the new frame will have, taken before the call. With two frames open frameIndex is
    // 1 and floor is 2, so the run ends when frameIndex falls back to 1.
    int floor = vm->frameIndex + 1;
    if (!Call(vm, file, label, 0)) return 0;
    if (vm->runState != 0) return 0;
    return Execute(vm, callback, user, true, floor);
}

// Only sets the flag, which the loop tests before each instruction. Frames and image stay, so
// yxContinue lets the script go on where it was.
int yxStop(ScriptVm* vm) {
    if (vm) vm->runState = 1;
    return 1;
}
int yxContinue(ScriptVm* vm) {
    if (vm) vm->runState = 0;
    return 1;
}
int yxGetState(ScriptVm* vm) { return vm ? vm->runState : 0; }

// max includes the NUL, so 8 allows 7 bytes of text. The result is the number of bytes copied,
// whereas the formatting functions return the full length even when the text is cut.
int yxGetString(ScriptVm* vm, int n, char* dest, int max) {
    const uint8_t* p;
    size_t len;
    StringView(vm, n, p, len);
    if (!dest) return int(len);
    if (max <= 0) return 0;
    if (len > size_t(max - 1)) len = size_t(max - 1);
    std::memcpy(dest, p, len);
    dest[len] = 0;
    return int(len);
}

int yxGetStringCount(ScriptVm* vm) {
    if (!vm || !IsCurrentImage(vm)) return -1;
    uint32_t count = HeaderU32(vm, kOffStringCount);
    return count > uint32_t(INT32_MAX) ? INT32_MAX : int(count);
}

// With a destination this copies raw bytes: it neither stops at a NUL nor adds one, and the result
// is the smallest of n, destSize and what is left of the image. Without one it measures the text
// up to its NUL.
int yxGetPoolString(ScriptVm* vm, int offset, char* dest, int n, int destSize) {
    if (!vm || offset < 0 || vm->imageSize <= 0) return 0;
    uint64_t at = uint64_t(HeaderU32(vm, kOffPool)) + uint32_t(offset);
    if (!dest) {
        const uint8_t* p;
        size_t len;
        return ImageText(vm, at, p, len) ? int(len) : 0;
    }
    if (n <= 0 || destSize <= 0 || at >= uint64_t(vm->imageSize)) return 0;
    uint64_t k = uint64_t(n < destSize ? n : destSize);
    if (k > uint64_t(vm->imageSize) - at) k = uint64_t(vm->imageSize) - at;
    std::memcpy(dest, Image(vm) + at, size_t(k));
    return int(k);
}

// The position is the pc within the code block. Without a frame the name is empty and the result
// is 0, which is also the pc of a label at the very start of the code.
int yxGetPosition(ScriptVm* vm, char* dest, int size) {
    const VmFrame* f = vm && vm->frameIndex >= 0 ? &Frames(vm)[vm->frameIndex] : nullptr;
    if (dest && size > 0) {
        size_t len = f ? strnlen(f->file, sizeof f->file - 1) : 0;
        if (len > size_t(size - 1)) len = size_t(size - 1);
        if (f) std::memcpy(dest, f->file, len);
        dest[len] = 0;
    }
    return f ? f->pc : 0;
}

// Indexes outside the table are skipped: filling 5 variables from 9998 sets only 9998 and 9999.
int yxFillVars(int first, int value, int count) {
    for (int64_t i = 0; i < count; ++i) WriteVar(int64_t(first) + i, int16_t(uint16_t(value)));
    return 1;
}

int yxCopyVars(int dest, int src, int count) {
    if (count <= 0) return 1;
    // Copy in the direction that keeps an overlapping source intact.
    if (dest <= src) {
        for (int64_t i = 0; i < count; ++i)
            if (VarInRange(int64_t(src) + i)) WriteVar(int64_t(dest) + i, int16_t(ReadVar(int64_t(src) + i)));
    } else {
        for (int64_t i = int64_t(count) - 1; i >= 0; --i)
            if (VarInRange(int64_t(src) + i)) WriteVar(int64_t(dest) + i, int16_t(ReadVar(int64_t(src) + i)));
    }
    return 1;
}

// Fills all count places of the buffer, with 0 for variables outside the table.
int yxReadVars(int16_t* buffer, int first, int count) {
    if (!buffer) return 0;
    for (int64_t i = 0; i < count; ++i) buffer[i] = int16_t(ReadVar(int64_t(first) + i));
    return 1;
}

int yxWriteVars(const int16_t* buffer, int first, int count) {
    if (!buffer) return 0;
    for (int64_t i = 0; i < count; ++i) WriteVar(int64_t(first) + i, buffer[i]);
    return 1;
}

int yxFormatArgs(ScriptVm* vm, char* dest, int destSize) {
    const uint8_t* p;
    size_t len;
    // Argument 0 names the format string, which is why the values for its conversions start at
    // argument 1.
    StringView(vm, g_ScriptArgs[0], p, len);
    return FormatText(vm, reinterpret_cast<const char*>(p), len, 1, dest, destSize);
}

int yxFormat(ScriptVm* vm, const char* format, char* dest, int destSize) {
    return yxFormatFrom(vm, format, 1, dest, destSize);
}

int yxFormatFrom(ScriptVm* vm, const char* format, int firstArg, char* dest, int destSize) {
    if (!format) format = "";
    return FormatText(vm, format, std::strlen(format), firstArg, dest, destSize);
}

// Returns the number of bytes used, 0 only at the end of the text, so a caller can advance by the
// result.
int yxToFullWidthChar(const char* text, uint16_t* code) {
    uint16_t dummy;
    if (!code) code = &dummy;
    uint8_t c = uint8_t(text[0]);
    if (c == 0) {
        *code = 0;
        return 0;
    }
    if ((c >= 0x80 && c <= 0x9F) || c >= 0xE0) {
        uint8_t next = uint8_t(text[1]);
        *code = uint16_t((c << 8) | next);
        // When the NUL follows a lead byte only one byte counts as used, so the caller does not
        // step over the end of the text.
        return next ? 2 : 1;
    }
    if (c >= 0x20 && c <= 0x7E) {
        *code = CodeAt(kFullAscii, c - 0x20);
        return 1;
    }
    if (c >= 0xA1 && c <= 0xDD) {
        *code = CodeAt(kFullKana, c - 0xA1);
        // A half-width voicing mark is a character of its own and is merged into the kana before
        // it. Voiced forms follow the plain one in Shift-JIS: か 82A9 + 1 is が 82AA, and は 82CD + 2
        // is ぱ 82CF.
        uint8_t next = uint8_t(text[1]);
        if (next == 0xDE || next == 0xDF) {
            *code = uint16_t(*code + (next == 0xDE ? 1 : 2));
            return 2;
        }
        return 1;
    }
    *code = c;
    return 1;
}

// The text can double in length, as "A1" becomes 4 bytes plus the NUL. A call with a null
// destination returns the length needed.
int yxToFullWidth(const char* text, char* dest, int destSize) {
    Out out{dest, destSize > 0 ? size_t(destSize) : 0};
    while (*text) {
        uint16_t code;
        int used = yxToFullWidthChar(text, &code);
        if (code > 0xFF && (code & 0xFF)) {
            out.PutPair(char(code >> 8), char(code & 0xFF));
        } else if (code > 0xFF) {
            out.Put(char(code >> 8));  // a lead byte cut off by the NUL
        } else {
            out.Put(char(code));
        }
        text += used;
    }
    return out.Finish();
}

// The pointer leads into the work area, and its slot is filled anew when a frame is next pushed at
// that depth.
VmFrame* _yxCurrentFrame(ScriptVm* vm) {
    return vm && vm->frameIndex >= 0 ? &Frames(vm)[vm->frameIndex] : nullptr;
}

VmResumeBlock* _yxResumeBlock(ScriptVm* vm) { return vm ? &vm->resume : nullptr; }

// The loaded image, the run state and a pending resume are kept; only the calls are forgotten, so
// the next step reports the end of the script.
void _yxDropFrames(ScriptVm* vm) {
    if (vm) vm->frameIndex = -1;
}
