// The script machine: loads compiled script images ("YX02") from the script archive (or
// from plain files) and executes their 16-bit bytecode. It knows nothing about the game: a
// command instruction hands its id and argument count to the caller's callback, and the
// arguments themselves lie in g_ScriptArgs.
//
// The machine works on one block that the caller allocates (yxGetWorkSize bytes, aligned
// for a pointer) and never allocates itself. Everything it reads from an image is checked
// against the loaded image first; damaged images end labels, fail calls or read as empty
// strings, never reach memory outside the image.
#pragma once

#include <cstdint>

#include "Script/YxFormat.h"

struct ArcHandle;
struct ScriptVm;

// One call: the file it runs in, the offset of its next instruction within the code block
// and the end of its label (the label's start plus its length).
struct VmFrame {
    char file[32];
    int32_t pc;
    int32_t end;
};
static_assert(sizeof(VmFrame) == 40, "VmFrame is stored in snapshots");

// The command to resume after a saved game was restored: an empty file name in the frame
// means that no resume is pending.
struct VmResumeBlock {
    VmFrame frame;
    int16_t command;  // the last command word dispatched while no resume was pending
    // The machine's own: the last command word dispatched, a resume pending or not, which a
    // snapshot stores as its command word. Not read from a snapshot (its bytes stay zero).
    int16_t lastCommand;
    int32_t regs[32];
    int32_t args[32];
};
static_assert(sizeof(VmResumeBlock) == 300, "VmResumeBlock is stored in snapshots");

// The process-wide registers and variables that every machine shares. Registers 0-31 are
// g_ScriptRegs, registers 64-95 are g_ScriptArgs; other register numbers and variable
// numbers outside 0-9999 read as 0 and ignore stores.
extern int32_t g_ScriptRegs[yxfmt::kRegCount];
extern int32_t g_ScriptArgs[yxfmt::kArgCount];
extern int16_t g_ScriptVars[yxfmt::kVarCount];

// A command's handler as the machine calls it: nonzero when the command succeeded.
typedef int (*YxCallback)(ScriptVm* vm, int commandId, int argCount, void* user);

// The largest call depth a work area may be made for.
inline constexpr int YX_MAX_DEPTH = 4096;
// A step that has run this many instructions without reaching a command ends as a failed
// command, so that a loop without commands cannot hang the game; the next step goes on
// where it stopped.
inline constexpr int YX_STEP_BUDGET = 1000000;
// The widest field a format may ask for.
inline constexpr int YX_FORMAT_MAX_WIDTH = 256;

// depth x 40 + 131428 bytes; -1 for a depth outside 1..YX_MAX_DEPTH.
int yxGetWorkSize(int depth);
// Sets up a machine in the work area: no frame, no image. Without an archive files are
// read from the file system. Returns the machine, or null for a bad depth or no work area.
ScriptVm* yxInit(void* work, ArcHandle* archive, int depth);
ScriptVm* yxTerm(ScriptVm* vm);

// With file and label: calls that label of that file without executing anything (0, or 2
// when the call fails). With either missing: one step, which runs instructions up to and
// including at most one command: 0 after a command that succeeded, 2 after one that failed
// (or no callback, or the instruction budget ran out), 1 when the script has ended.
int yxRun(ScriptVm* vm, const char* file, const char* label, YxCallback callback, void* user);
// Calls the label and runs until it has returned: 1 when it did, 0 when the call failed, a
// command failed, there was no callback at a command, or the machine was stopped.
int yxRunLabel(ScriptVm* vm, const char* file, const char* label, YxCallback callback, void* user);

int yxStop(ScriptVm* vm);
int yxContinue(ScriptVm* vm);
int yxGetState(ScriptVm* vm);

// Copies string number n of the loaded image (an indexed string; in an older image the
// pool string at byte offset n): at most max - 1 bytes and a NUL. Returns the bytes copied;
// nothing is written when max <= 0. Without a destination returns the string's length.
int yxGetString(ScriptVm* vm, int n, char* dest, int max);
// The number of indexed strings; -1 for an older image (or none loaded).
int yxGetStringCount(ScriptVm* vm);
// Without a destination: the length of the pool string at the offset. With one: copies n
// bytes of the pool from the offset, no more than destSize and no further than the image
// end; returns the bytes copied.
int yxGetPoolString(ScriptVm* vm, int offset, char* dest, int n, int destSize);
// The current frame's file name (at most size - 1 characters and a NUL) and its pc; an
// empty name and 0 when no frame runs.
int yxGetPosition(ScriptVm* vm, char* dest, int size);

// Variable helpers. Only variables 0-9999 are touched; the parts of a range outside them
// are left out (reads of them give 0).
int yxFillVars(int first, int value, int count);
int yxCopyVars(int dest, int src, int count);
int yxReadVars(int16_t* buffer, int first, int count);
int yxWriteVars(const int16_t* buffer, int first, int count);

// Formatting: %d, %x and %s (a string number) with an optional fill ('0' or a space) and
// width, %% for '%'. Writes at most destSize - 1 bytes and a NUL when a destination is
// given; returns the length of the whole result.
int yxFormatArgs(ScriptVm* vm, char* dest, int destSize);
int yxFormat(ScriptVm* vm, const char* format, char* dest, int destSize);
int yxFormatFrom(ScriptVm* vm, const char* format, int firstArg, char* dest, int destSize);

// One character of text as a 16-bit Shift-JIS code, ASCII and half-width katakana turned
// into their full-width forms. Returns the bytes consumed (0 at the NUL).
int yxToFullWidthChar(const char* text, uint16_t* code);
// The same over a NUL-terminated text; the result is at most twice as long as the text, so
// a destination of 2 x length + 1 bytes always holds it. Writes at most destSize - 1 bytes
// and a NUL; returns the length of the result.
int yxToFullWidth(const char* text, char* dest, int destSize);

// Internal parts that the snapshot reads and writes.
VmFrame* _yxCurrentFrame(ScriptVm* vm);
VmResumeBlock* _yxResumeBlock(ScriptVm* vm);
// Drops every frame (the machine then has none running); the loaded image stays.
void _yxDropFrames(ScriptVm* vm);
