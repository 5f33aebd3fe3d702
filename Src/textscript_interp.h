// The text event script interpreter: executes one line at a time for its runner. A line is
// a command (a word in column 1, its options in column 2) or a message (speaker in column
// 1, text in column 2, voice in column 0); either way its other columns can set the four
// background pictures (3 to 6), the nine characters (7 to 15), four sound-effect channels
// (16 to 19) and four music channels (20 to 23). It calls the same bodies as the compiled
// script's commands.
//
// Messages and timed waits register a task and clear the run flag, so the next line runs in
// a later frame. Screen changes, quakes, scrolls and choices wait inside the line through
// nested frames (CTaskList::Wait); the engine's step guard keeps those frames from running
// further lines. A load from the load screen during a choice deletes the running script
// while its line executes: after every wait the interpreter checks that it still exists
// and touches nothing of itself when it does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Src/textscript.h"

class CScriptEngine;
struct ScriptVm;

// ---- option records, each filled from a comma-separated option list ----------------------
struct FadeOption {
    enum Kind : int32_t { kOut = 1, kIn = 2, kCross = 3, kFlash = 4 };
    int32_t kind = kCross;
    uint8_t colour[3] = {0, 0, 0};  // R, G, B: black unless "white"
    int32_t time = 30;              // ms
    uint8_t clickAllowed = 1;
};

struct ScrollOption {
    int32_t direction = 0;  // none 0, up 1, down 2, left 3, right 4
    int32_t distance = 0;   // pixels
    int32_t time = 30;      // ms
    uint8_t async = 0;
};

struct QuakeOption {
    enum Kind : int32_t { kNormal = 1, kVertical = 2, kHorizonal = 3, kRandom = 4 };
    int32_t kind = kNormal;
    int32_t time = 30;  // ms
    int32_t vibration = 64;
};

struct WaitOption {
    int32_t time = 0;  // ms
    uint8_t click = 0;
    uint8_t start = 0;
};

struct PositionOption {
    enum Flags : uint32_t { kPosition = 1, kName = 2 };
    uint32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::string name;  // valid with kName
};

struct SlotOption {
    int32_t x = 0, y = 0, z = 0;
    int32_t s = 300;  // read, not used
};

struct SelectOption {
    std::vector<std::string> labels;
    std::vector<std::string> texts;
    int32_t variable = -1;  // -1: none, the texts become a choice list
};

// The thirteen emitter values of a particle emitter, in this order.
inline constexpr int PARTICLE_OPTION_VALUES = 13;
struct ParticleOption {
    int32_t slot = 0;  // after 0 (the back emitter's values), before 1 (the front's)
    int32_t values[PARTICLE_OPTION_VALUES] = {20, 180, 40, -500, 1300, -600, 1400, 80, 800, 100, 800, 10, 800};
    int32_t num = 400;
    int32_t blend = 0;  // alpha 0, add 1
    std::string type;   // the particle image; empty for none
};

// The words of the option records. Every parser takes an option text or null (defaults).
FadeOption ParseFadeOption(const char* options);
ScrollOption ParseScrollOption(const char* options);
QuakeOption ParseQuakeOption(const char* options);
WaitOption ParseWaitOption(const char* options);
PositionOption ParsePositionOption(const char* options);
SlotOption ParseSlotOption(const char* options);
SelectOption ParseSelectOption(const char* options);
ParticleOption ParseParticleOption(const char* options);

// "bgm", the value's own directory, its name and ".bgm": "dir\song.ogg" -> "bgm\dir\song.bgm".
std::string MakeBgmPath(const char* value);

// ---- the bodies a line calls -------------------------------------------------------------
// The game's own bodies unless a test installs others. An entry left null fails like a body
// that answered -1 (or 0).
struct TextScriptCalls {
    int (*subGrpLoad)(int slot, const char* name, int unlock);
    int (*subGrpSetPos)(int slot, int x, int y);
    int (*characterLoad)(int slot, const char* name);
    int (*characterSetPos)(int slot, int x, int y);
    void (*setCharacterDepth)(int slot, int depth);
    int (*msgPutNameText)(const char* name, const char* text);
    int (*msgPutVoiceText)(const char* voice, const char* lips, const char* name, const char* text);
    int (*timerStart)();
    int (*execWait)(uint32_t ms, int click);
    int (*inputChoice)(const char* const* texts, int count);
    int (*seSetFile)(int channel, const char* name);
    int (*sePlay)(int channel);
    int (*seStop)(int channel);
    int (*seFadeOut)(int channel, int ms);
    int (*bgmSetFile)(int channel, const char* name);
    int (*bgmPlay)(int channel);
    int (*bgmStop)(int channel);
    int (*bgmFadeOut)(int channel, int ms);
    int (*prepareScreen)();
    int (*screenEffectRun)();
    int (*syncDrawScreen)(int param);
    int (*efxFadeRequest)(int style, int ms);
    int (*efxFlashRequest)(int colour, int count, int period);
    int (*efxQuakeRequest)(int mode, int amplitude, int ms);
    int (*efxScroll)(int direction, int distance, int ms);
    int (*efxScrollEnd)();
    // count, texture, blend, then the thirteen values of the back and of the front emitter.
    int (*particleSet)(int count, const char* texture, int blend, const int32_t* back, const int32_t* front);
    int (*particleRun)(int ms);
    int (*particleStop)(int ms);
    int (*setInGameFlag)(int value);
    // Nested frames until the task has ended (one frame for an id not in the list): 1, or 0
    // when the program is ending.
    int (*waitTask)(int id);
};
const TextScriptCalls& GameTextScriptCalls();
// Installs other bodies (tests); null puts the game's back.
void SetTextScriptCalls(const TextScriptCalls* calls);

// ---- the interpreter -----------------------------------------------------------------------
class CTextScriptInterpreter : public CScriptLineHandler {
public:
    // Sets the default character positions and depths.
    CTextScriptInterpreter(CTextScript* owner, const CTextDictionary* speakers);
    // After a load: the characters keep the positions and depths the load gave them.
    CTextScriptInterpreter(CTextScript* owner, const CTextDictionary* speakers, const void* savedState);
    bool OnLine(const char* line, const CStringSplitter& columns) override;
    // Clears the in-game flag, ends a running scroll and runs one nested frame.
    ~CTextScriptInterpreter() override;

    // The column's text, or null when it is absent or empty.
    static const char* GetColumn(const CStringSplitter& columns, size_t index);

    bool IsSearching() const { return m_searching != 0; }
    const ParticleOption& ParticleSlot(int slot) const { return m_particles[slot == 1 ? 1 : 0]; }
    void SkipClosingFrame() { m_closingFrame = false; }

private:
    void ExecuteLine(const CStringSplitter& columns);
    // false when the line must end here: the runner was deleted during the wait (nothing of
    // this object may be touched then), a load or a return to the title ended the wait, or
    // the program is ending.
    bool WaitFor(int task);
    void StartJump(const char* label);

    void Set(const char* options);
    void Wait(const char* options);
    void Define(const CStringSplitter& columns);
    bool Select(const char* options);
    bool Fade(const char* options, const CStringSplitter& columns);
    void ApplyFade(const FadeOption& fade);
    bool Scroll(const char* options);
    bool Quake(const char* options);
    void RegistParticle(const char* options);
    void ParticleFade(const char* options);
    void PutMessage(const CStringSplitter& columns);

    // The scene columns: sound effects, music, pictures, then characters. With a fade time
    // (the "soundfade" line) "off" fades the channels out.
    void ApplyColumns(const CStringSplitter& columns, const int32_t* fadeTime);
    void PictureColumn(int slot, const char* value);
    void CharacterColumn(int slot, const char* value);
    void SeColumn(int channel, const char* value, const int32_t* fadeTime);
    void BgmColumn(int channel, const char* value, const int32_t* fadeTime);

    CTextScript* m_owner;
    uint8_t m_searching = 0;
    const CTextDictionary* m_speakers;
    ParticleOption m_particles[2];
    bool m_closingFrame = true;
};

// ---- command 0xD1 --------------------------------------------------------------------------
// Sets the in-game flag (1 when flag, else 0) and starts the text event script; 1.
int StartTextScript(const char* name, int flag);
// a0 string: the script name; a1 equal to 1 sets the in-game flag.
int32_t sys_StartTextScript(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
