// What a text event script line does: option words, the commands, the scene columns and
// the message; and command 0xD1, which starts a text event script.
#include "Src/textscript_interp.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

#include "Platform/Crt.h"
#include "Script/yx.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_command.h"
#include "Src/character.h"
#include "Src/control.h"
#include "Src/message.h"
#include "Src/particle.h"
#include "Src/subgrp.h"
#include "Src/sysdata.h"
#include "Src/sysdata.h"
#include "Src/tasklist.h"
#include "Src/transition.h"

namespace {

// ---- the bodies ------------------------------------------------------------------------------

int WaitTask(int id) { return g_TaskList.Wait(id); }

// The list is positional and must keep the member order of TextScriptCalls. Neighbours such as
// sePlay and seStop share a signature, so a swapped pair would still compile and call the wrong
// body.
const TextScriptCalls kGameCalls = {
    SubGrpLoad,
    SubGrpSetPos,
    CharacterLoad,
    CharacterSetPos,
    SetCharacterDepth,
    MsgPutNameText,
    MsgPutVoiceText,
    TimerStart,
    execWait,
    InputChoice,
    seSetFile,
    sePlay,
    seStop,
    seFadeOut,
    bgmSetFile,
    bgmPlay,
    bgmStop,
    bgmFadeOut,
    PrepareScreen,
    ScreenEffectRun,
    SyncDrawScreen,
    efxFadeRequest,
    efxFlashRequest,
    efxQuakeRequest,
    efxScroll,
    efxScrollEnd,
    particleSet,
    particleRun,
    particleStop,
    SetInGameFlag,
    WaitTask,
};
// Never null: SetTextScriptCalls turns null into the game's table. That is why callers test single
// entries but not the table itself.
const TextScriptCalls* g_calls = &kGameCalls;
// particleSet gets bare pointers to the values with no length, so the two counts have to agree at
// compile time.
static_assert(PARTICLE_OPTION_VALUES == PARTICLE_PARAM_COUNT, "the option's values are the emitter's parameters");

// A call through the table: the body's answer, or `failed` when the entry is null.
template <typename F, typename... A>
int Call(F* function, int failed, A... args) {
    // The argument types are deduced apart from the function's, so callers cast to the parameter
    // types themselves. The body has to return something that converts to int; setCharacterDepth
    // returns void and is therefore tested and called by hand.
    return function ? function(args...) : failed;
}

// ---- option words ----------------------------------------------------------------------------

bool Is(const std::string& word, const char* keyword) { return _stricmp(word.c_str(), keyword) == 0; }

// Case-insensitive search for one letter anywhere in the word. c must be a lower-case letter,
// since its capital is computed from it: 'x' is 120, and 120 - 97 + 65 = 88, which is 'X'.
bool Contains(const std::string& word, char c) {
    for (char w : word)
        if (w == c || w == c - 'a' + 'A') return true;
    return false;
}

// The words of an option list: split at ',', CR and LF. The tokenizer ends its scan at a line
// break, so each line of the list is split on its own and its words appended: a break parts
// words as a comma does, and an empty line adds none.
CStringSplitter Words(const char* options) {
    CStringSplitter words("", ",\r\n");
    for (const char* p = options ? options : ""; *p;) {
        // For "in,time=5", a line break and "white", the first pass takes the 9 characters before
        // the break and adds two words; the second adds "white".
        const size_t length = std::strcspn(p, "\r\n");
        words.Split(std::string(p, length).c_str());
        p += length;
        // Skips a whole run of breaks, so blank lines cost no extra pass. If a pass starts on a
        // break, length is 0 and this step is what moves p forward.
        p += std::strspn(p, "\r\n");
    }
    return words;
}

// A word of the form name=value: exactly two parts.
bool KeyValue(const std::string& word, std::string& key, std::string& value) {
    CStringSplitter parts(word.c_str(), "=");
    // key and value are written only on success, so after a false result they still hold what the
    // caller had in them.
    if (parts.Count() != 2) return false;
    key = parts.Token(0);
    value = parts.Token(1);
    return true;
}

int32_t Number(const std::string& text) { return ParseTextScriptNumber(text.c_str()); }

// "time"=N: N x 100 ms, N = 0 giving 1 ms.
int32_t Tenths(const std::string& text) {
    // Widened to 64 bits before multiplying, so a large N is clamped instead of overflowing:
    // 30000000 gives 3000000000, which becomes 2147483647.
    const int64_t ms = int64_t(Number(text)) * 100;
    // A result of 0 would read as "no fade" in SeColumn and BgmColumn, which stop the channel at
    // once for a zero time; 1 ms keeps the request a fade.
    if (ms == 0) return 1;
    return int32_t(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    // Null never matches, and a text shorter than the prefix fails at its terminator. After a
    // match the character just behind the prefix can be read, as it is at worst the terminator.
    return text && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// Guards each index into g_ScriptVars. kVarCount itself is outside, which ParseSelectOption uses
// as its "no jump" number.
bool ValidVariable(int32_t n) { return n >= 0 && n < yxfmt::kVarCount; }

}  // namespace

const TextScriptCalls& GameTextScriptCalls() { return kGameCalls; }
// Only the pointer is kept, so the installed table must outlive its use. The switch is global and
// affects interpreters that already exist.
void SetTextScriptCalls(const TextScriptCalls* calls) { g_calls = calls ? calls : &kGameCalls; }

FadeOption ParseFadeOption(const char* options) {
    FadeOption o;
    CStringSplitter words = Words(options);
    // Words are applied in order and a later one overrides an earlier one. "out,white,time=10"
    // gives kOut, colour 255,255,255 and 1000 ms; unknown words are ignored.
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        if (Is(w, "in")) o.kind = FadeOption::kIn;
        else if (Is(w, "out")) o.kind = FadeOption::kOut;
        else if (Is(w, "cross")) o.kind = FadeOption::kCross;
        else if (Is(w, "flash")) o.kind = FadeOption::kFlash;
        else if (Is(w, "black")) std::fill(o.colour, o.colour + 3, uint8_t(0));
        else if (Is(w, "white")) std::fill(o.colour, o.colour + 3, uint8_t(255));
        else if (Is(w, "disable_click")) o.clickAllowed = 0;
        else if (KeyValue(w, key, value) && Is(key, "time")) o.time = Tenths(value);
        // "async" and "flashtime"=N are accepted and change nothing.
    }
    return o;
}

ScrollOption ParseScrollOption(const char* options) {
    // Direction stays 0 unless a direction word appears, and Scroll then starts nothing new.
    // "up,distance=200,time=5" gives direction 1, 200 pixels and 500 ms.
    ScrollOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        if (Is(w, "up")) o.direction = 1;
        else if (Is(w, "down")) o.direction = 2;
        else if (Is(w, "left")) o.direction = 3;
        else if (Is(w, "right")) o.direction = 4;
        else if (Is(w, "async")) o.async = 1;
        else if (KeyValue(w, key, value)) {
            // The distance is taken as written, while the time is counted in tenths of a second.
            if (Is(key, "distance")) o.distance = Number(value);
            else if (Is(key, "time")) o.time = Tenths(value);
        }
        // "normal" and "end" leave the direction as it is.
    }
    return o;
}

QuakeOption ParseQuakeOption(const char* options) {
    QuakeOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        // The keywords must match the script's spelling, "horizonal" included; a word that matches
        // no branch leaves the kind as it was.
        if (Is(w, "normal")) o.kind = QuakeOption::kNormal;
        else if (Is(w, "vertical")) o.kind = QuakeOption::kVertical;
        else if (Is(w, "horizonal")) o.kind = QuakeOption::kHorizonal;
        else if (Is(w, "random")) o.kind = QuakeOption::kRandom;
        else if (KeyValue(w, key, value)) {
            if (Is(key, "time")) o.time = Tenths(value);
            else if (Is(key, "vibration") || Is(key, "vib")) o.vibration = Number(value);
        }
        // "async" is accepted and changes nothing.
    }
    return o;
}

WaitOption ParseWaitOption(const char* options) {
    WaitOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        // click and start are independent flags here; Wait decides that start takes precedence.
        if (Is(w, "click")) o.click = 1;
        else if (Is(w, "start")) o.start = 1;
        else if (KeyValue(w, key, value) && Is(key, "time")) o.time = Tenths(value);
    }
    return o;
}

PositionOption ParsePositionOption(const char* options) {
    PositionOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        const bool pair = KeyValue(w, key, value);
        // Only a name=value word can be a coordinate, so a picture called "box" stays a name
        // despite its x. "face,x=100,y=50" sets the name, both coordinates and both flags.
        if (pair && Contains(w, 'x') && !Is(w, "left") && !Is(w, "right")) {
            o.x = Number(value);
            o.flags |= PositionOption::kPosition;
        } else if (pair && Contains(w, 'y') && !Is(w, "top") && !Is(w, "bottom")) {
            o.y = Number(value);
            o.flags |= PositionOption::kPosition;
        } else {
            // Whatever is not a coordinate becomes the name, and the last such word wins. The flag
            // tells "no name given" from a position-only column.
            o.name = w;
            o.flags |= PositionOption::kName;
        }
    }
    return o;
}

SlotOption ParseSlotOption(const char* options) {
    // A null list returns the zeros of the record, which Define then applies as position and
    // depth.
    SlotOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        std::string key, value;
        // Words without a value are skipped, so a bare letter sets nothing.
        if (!KeyValue(w, key, value)) continue;
        const int32_t n = Number(value);
        if (Contains(w, 'x')) o.x = n;
        if (Contains(w, 'y')) o.y = n;
        if (Contains(w, 'z')) o.z = n;
        if (Contains(w, 's')) o.s = n;
    }
    return o;
}

SelectOption ParseSelectOption(const char* options) {
    SelectOption o;
    CStringSplitter words = Words(options);
    // Plain words alternate between label and text, starting with a label. "gflg5,A,1,B,2" gives
    // variable 5, labels A and B, texts 1 and 2; the variable word does not take a turn.
    bool label = true;
    for (const std::string& w : words.Tokens()) {
        const char* s = w.c_str();
        // The digit must follow "gflg" directly, without the extra character that Set expects;
        // otherwise the word counts as a label or a text.
        if (StartsWithNoCase(s, "gflg") && s[4] >= '0' && s[4] <= '9') {
            o.variable = ParseTextScriptNumber(s + 4);
        } else if (StartsWithNoCase(s, "rand=") && ((s[5] >= '0' && s[5] <= '9') || s[5] == '-' || s[5] == '+')) {
            // A random variable number below N. With no room to draw from (N <= 0) the
            // number lies outside the variables, so the select takes no jump.
            const int32_t n = ParseTextScriptNumber(s + 5);
            // The draw picks which variable is read, not its value: rand=3 gives variable 0, 1 or
            // 2. The fallback is not -1, because -1 would make Select show a choice list.
            o.variable = n > 0 ? rand() % n : yxfmt::kVarCount;
        } else {
            (label ? o.labels : o.texts).push_back(w);
            // An odd number of words leaves one label without a text; Select limits the variable
            // form to complete pairs.
            label = !label;
        }
    }
    return o;
}

ParticleOption ParseParticleOption(const char* options) {
    // The position of a name here is its index in ParticleOption::values, so the order must match
    // the emitter's parameters and the defaults in the record.
    static const char* const kValueNames[PARTICLE_OPTION_VALUES] = {
        "windrad", "windvaliation", "windvel", "emit_xmin", "emit_xrange", "emit_ymin", "emit_yrange",
        "rad_x",   "rad_y",         "limit_x", "limit_y",   "bias_x",      "bias_y",
    };
    ParticleOption o;
    CStringSplitter words = Words(options);
    for (const std::string& w : words.Tokens()) {
        // The keywords leave the loop pass early, otherwise they would fall through to the end and
        // be stored as the image type.
        if (Is(w, "after")) { o.slot = 0; continue; }
        if (Is(w, "before")) { o.slot = 1; continue; }
        if (Is(w, "alpha")) { o.blend = 0; continue; }
        if (Is(w, "add")) { o.blend = 1; continue; }
        std::string key, value;
        bool known = false;
        if (KeyValue(w, key, value)) {
            if (Is(key, "num")) {
                o.num = Number(value);
                known = true;
            }
            for (int i = 0; i < PARTICLE_OPTION_VALUES && !known; ++i) {
                if (Is(key, kValueNames[i])) {
                    o.values[i] = Number(value);
                    known = true;
                }
            }
        }
        // Any word not recognised, a pair with an unknown key included, is taken as the particle
        // image; the last one wins.
        if (!known) o.type = w;
    }
    return o;
}

std::string MakeBgmPath(const char* value) {
    char dir[_MAX_DIR], name[_MAX_FNAME];
    // Drive and extension are dropped by passing null for them. A bare "song" has an empty
    // directory and becomes "bgm\song.bgm".
    _splitpath(value ? value : "", nullptr, dir, name, nullptr);
    std::string folder = "bgm\\";
    folder += dir;
    char path[_MAX_PATH];
    _makepath(path, nullptr, folder.c_str(), name, ".bgm");
    return path;
}

// ---- the interpreter -------------------------------------------------------------------------

namespace {
// Indexed by character slot. The two tables belong together: slot 3 starts at x 210 with depth 4.
constexpr int kDefaultX[CHARACTER_COUNT] = {180, 400, 620, 210, 400, 590, 240, 400, 560};
constexpr int kDefaultDepth[CHARACTER_COUNT] = {1, 0, 2, 4, 3, 5, 7, 6, 8};
// The column groups adjoin: 3 + 4 pictures = 7, 7 + 9 characters = 16, 16 + 4 sound effects = 20.
// Changing a slot count moves every start behind it.
constexpr size_t kPictureColumn = 3;
constexpr size_t kCharacterColumn = 7;
constexpr size_t kSeColumn = 16;
constexpr size_t kBgmColumn = 20;
constexpr int kSoundColumns = 4;
// Columns 0 to 15, up to the last character; a define line needs no sound columns.
constexpr size_t kDefineColumns = 16;
}  // namespace

CTextScriptInterpreter::CTextScriptInterpreter(CTextScript* owner, const CTextDictionary* speakers)
    : m_owner(owner), m_speakers(speakers) {
    for (int i = 0; i < CHARACTER_COUNT; ++i) {
        Call(g_calls->characterSetPos, 0, i, kDefaultX[i], 0);
        if (g_calls->setCharacterDepth) g_calls->setCharacterDepth(i, kDefaultDepth[i]);
    }
}

// The third parameter only selects this overload and is not read. Setting the defaults here would
// overwrite the positions that the load restored.
CTextScriptInterpreter::CTextScriptInterpreter(CTextScript* owner, const CTextDictionary* speakers, const void*)
    : m_owner(owner), m_speakers(speakers) {}

CTextScriptInterpreter::~CTextScriptInterpreter() {
    Call(g_calls->setInGameFlag, 0, 0);
    Call(g_calls->efxScrollEnd, 0);
    // Id 0 asks for a single frame, run after the flag is cleared and the scroll ended.
    // SkipClosingFrame turns it off for an owner that must not run frames while destroying.
    if (m_closingFrame) Call(g_calls->waitTask, 0, 0);
}

const char* CTextScriptInterpreter::GetColumn(const CStringSplitter& columns, size_t index) {
    // Absent and empty columns look the same to callers, so a line may leave out its trailing
    // columns.
    if (index >= columns.Count() || columns.Token(index).empty()) return nullptr;
    return columns.Token(index).c_str();
}

bool CTextScriptInterpreter::OnLine(const char*, const CStringSplitter& columns) {
    // A wait inside the line may have deleted this object, so nothing of it is read after this
    // call. The answer is true whatever the line did.
    ExecuteLine(columns);
    return true;
}

bool CTextScriptInterpreter::WaitFor(int task) {
    // The wait may delete the runner and this interpreter: only locals are read afterwards.
    std::shared_ptr<bool> alive = m_owner->Lines().alive;
    // The copied shared_ptr keeps the flag readable even when the runner that held it is gone.
    // With a null entry the result is 0, which ends the line like a program that is ending.
    const int result = Call(g_calls->waitTask, 0, task);
    if (!*alive) return false;
    return result == 1 && !g_FrameInterrupt && !g_EndNestedWaits;
}

void CTextScriptInterpreter::StartJump(const char* label) {
    m_owner->SetJumpLabel(label);
    // From the next line on, ExecuteLine skips everything until the owner recognises the label.
    m_searching = 1;
}

void CTextScriptInterpreter::ExecuteLine(const CStringSplitter& columns) {
    const char* first = GetColumn(columns, 0);
    // Tested before the search, so a label behind comment signs cannot end a jump.
    if (first && first[0] == '/' && first[1] == '/') return;  // a comment
    if ((first && first[0] == ':') || m_searching) {
        // A label, or a line that a jump skips.
        if (m_owner->IsJumpLabel(first)) {
            // The label and the flag are cleared together. The label line itself runs nothing;
            // execution resumes with the line after it.
            m_owner->SetJumpLabel(nullptr);
            m_searching = 0;
        }
        return;
    }
    if (columns.Count() < 2) return;

    const std::string word = columns.Token(1);
    const char* options = GetColumn(columns, 2);
    // This word and the ones down to "select" return without ApplyColumns, so scene columns on
    // such lines have no effect, except that define reads them as positions.
    if (Is(word, "call")) return;
    if (Is(word, "jmp")) {
        if (options) StartJump(options);
        return;
    }
    if (Is(word, "set")) {
        if (options) Set(options);
        return;
    }
    if (Is(word, "wait")) {
        if (options) Wait(options);
        return;
    }
    if (Is(word, "define")) {
        Define(columns);
        return;
    }
    if (Is(word, "select")) {
        if (options) Select(options);
        return;
    }
    if (Is(word, "fade")) {
        // Without options the scene changes at once. With options Fade applies the columns itself,
        // between the capture and the effect, so they are not applied here.
        if (!options) ApplyColumns(columns, nullptr);
        else Fade(options, columns);
        return;
    }
    if (Is(word, "scroll")) {
        // After false this object may no longer exist, so the line must return before ApplyColumns
        // touches it. The same holds for "quake".
        if (options && !Scroll(options)) return;
        ApplyColumns(columns, nullptr);
        return;
    }
    if (Is(word, "quake")) {
        if (options && !Quake(options)) return;
        ApplyColumns(columns, nullptr);
        return;
    }
    if (Is(word, "anim") || Is(word, "efx")) {
        ApplyColumns(columns, nullptr);
        return;
    }
    if (Is(word, "soundfade")) {
        // Without its options it does nothing of its own: the columns apply without fades.
        const FadeOption fade = ParseFadeOption(options);
        // The pointer, not the time, tells whether fades apply. Options without "time" still fade,
        // over the default 30 ms.
        ApplyColumns(columns, options ? &fade.time : nullptr);
        return;
    }
    if (Is(word, "set_particle")) {
        if (options) {
            ParticleOption p = ParseParticleOption(options);
            // The whole record is replaced, so values not named on this line return to their
            // defaults instead of keeping earlier ones.
            m_particles[p.slot == 1 ? 1 : 0] = std::move(p);
        }
        ApplyColumns(columns, nullptr);
        return;
    }
    if (Is(word, "reg_particle")) {
        if (options) RegistParticle(options);
        ApplyColumns(columns, nullptr);
        return;
    }
    if (Is(word, "particle_fade")) {
        if (options) ParticleFade(options);
        ApplyColumns(columns, nullptr);
        return;
    }
    // A word that is no command is a speaker name. The scene is set first, so it is in place when
    // the message is registered.
    ApplyColumns(columns, nullptr);
    PutMessage(columns);
}

void CTextScriptInterpreter::Set(const char* options) {
    // gflg, one character, the variable number, '=' and the value: gflg[12]=3.
    if (!StartsWithNoCase(options, "gflg") || options[4] == '\0') return;
    // The check for a fifth character makes this pointer at worst the terminator. In gflg[12]=3 it
    // points at the 12.
    const char* number = options + 5;
    const char* equals = std::strchr(number, '=');
    if (!equals) return;
    const int32_t variable = ParseTextScriptNumber(number);
    if (!ValidVariable(variable)) return;
    // Only the low 16 bits are kept, as a signed value: 65535 is stored as -1 and 70000 as 4464.
    g_ScriptVars[variable] = int16_t(uint16_t(uint32_t(ParseTextScriptNumber(equals + 1)) & 0xFFFF));
}

void CTextScriptInterpreter::Wait(const char* options) {
    const WaitOption wait = ParseWaitOption(options);
    // "start" only starts the timer; a time or click on the same line is then ignored.
    if (wait.start) Call(g_calls->timerStart, 0);
    else Call(g_calls->execWait, -1, uint32_t(wait.time), int(wait.click));
}

void CTextScriptInterpreter::Define(const CStringSplitter& columns) {
    // A short line changes nothing. With enough columns every slot is set, and an empty column
    // moves its slot to 0,0, with depth 0 for a character.
    if (columns.Count() < kDefineColumns) return;
    for (int slot = 0; slot < SUBGRP_COUNT; ++slot) {
        const PositionOption p = ParsePositionOption(GetColumn(columns, kPictureColumn + size_t(slot)));
        Call(g_calls->subGrpSetPos, 0, slot, int(p.x), int(p.y));
    }
    for (int slot = 0; slot < CHARACTER_COUNT; ++slot) {
        const SlotOption s = ParseSlotOption(GetColumn(columns, kCharacterColumn + size_t(slot)));
        Call(g_calls->characterSetPos, 0, slot, int(s.x), int(s.y));
        if (g_calls->setCharacterDepth) g_calls->setCharacterDepth(slot, s.z);
    }
}

bool CTextScriptInterpreter::Select(const char* options) {
    const SelectOption select = ParseSelectOption(options);
    const size_t pairs = std::min(select.labels.size(), select.texts.size());
    if (select.variable != -1) {
        // Also the way out for a rand word with no room to draw from: no jump, and the script goes
        // on with the next line.
        if (!ValidVariable(select.variable)) return true;
        const int16_t value = g_ScriptVars[select.variable];
        const std::string* target = nullptr;
        // The loop runs to the end, so with equal values the last pair wins. For "gflg5,A,1,B,2"
        // and variable 5 holding 2, the target is B.
        for (size_t i = 0; i < pairs; ++i)
            if (ParseTextScriptNumber(select.texts[i].c_str()) == value) target = &select.labels[i];
        if (target) StartJump(target->c_str());
        return true;
    }
    std::vector<const char*> texts;
    // The pointers refer to the strings in select, a local that stays alive through the wait
    // below, even if the interpreter is deleted meanwhile.
    for (const std::string& t : select.texts) texts.push_back(t.c_str());
    const int task = Call(g_calls->inputChoice, -1, static_cast<const char* const*>(texts.data()), int(texts.size()));
    if (task == -1) return true;
    if (!WaitFor(task)) return false;
    // The answer counts from 1: 2 takes labels[1]. Zero, a negative number or one above the label
    // count makes no jump.
    const int32_t choice = g_ScriptArgs[0];
    if (choice >= 1 && size_t(choice) <= select.labels.size()) StartJump(select.labels[size_t(choice) - 1].c_str());
    return true;
}

bool CTextScriptInterpreter::Fade(const char* options, const CStringSplitter& columns) {
    const FadeOption fade = ParseFadeOption(options);
    const int prepared = Call(g_calls->prepareScreen, -1);
    // The capture must be finished before the columns change the scene, or the effect would not
    // start from the old picture.
    if (prepared != -1 && !WaitFor(prepared)) return false;
    ApplyColumns(columns, nullptr);
    // Without a capture of its own the line still asks for its effect: a screen that the
    // compiled script captured before takes it; otherwise the request and the run are refused.
    ApplyFade(fade);
    // Without an effect the sync still ends the screen change.
    const int effect = Call(g_calls->screenEffectRun, -1);
    if (effect != -1 && !WaitFor(effect)) return false;
    // The only use of "disable_click": it passes 0 instead of 1 to the sync.
    const int sync = Call(g_calls->syncDrawScreen, -1, fade.clickAllowed ? 1 : 0);
    return sync == -1 || WaitFor(sync);
}

void CTextScriptInterpreter::ApplyFade(const FadeOption& fade) {
    const bool white = fade.colour[0] == 255 && fade.colour[1] == 255 && fade.colour[2] == 255;
    switch (fade.kind) {
    // White adds 2 to the style: out is 1 or 3, in is 0 or 2. Cross is 4 and ignores the colour.
    case FadeOption::kOut: Call(g_calls->efxFadeRequest, 0, white ? 3 : 1, int(fade.time)); break;
    case FadeOption::kIn: Call(g_calls->efxFadeRequest, 0, white ? 2 : 0, int(fade.time)); break;
    case FadeOption::kCross: Call(g_calls->efxFadeRequest, 0, 4, int(fade.time)); break;
    case FadeOption::kFlash:
        // The time becomes a count of 120 ms units, rounded down: time=12 is 1200 ms and gives 10.
        // Only white requests a flash.
        if (white) Call(g_calls->efxFlashRequest, 0, 0, int(fade.time / 120), 66);
        break;
    default: break;
    }
}

bool CTextScriptInterpreter::Scroll(const char* options) {
    const ScrollOption scroll = ParseScrollOption(options);
    // A scroll still running is ended first, and one frame passes before the next begins. Without
    // a direction word that is all the line does.
    Call(g_calls->efxScrollEnd, 0);
    if (!WaitFor(0)) return false;
    if (scroll.direction < 1 || scroll.direction > 4) return true;
    // The record counts directions from 1 and the body from 0, so "up" is passed as 0 and "right"
    // as 3.
    const int task = Call(g_calls->efxScroll, -1, int(scroll.direction - 1), int(scroll.distance), int(scroll.time));
    if (task == -1) return true;
    // With async the line gives up a single frame and the scroll goes on behind later lines;
    // otherwise it waits until the scroll has ended.
    return WaitFor(scroll.async ? 0 : task);
}

bool CTextScriptInterpreter::Quake(const char* options) {
    const QuakeOption quake = ParseQuakeOption(options);
    int mode;
    switch (quake.kind) {
    case QuakeOption::kNormal:
    case QuakeOption::kRandom: mode = 2; break;
    case QuakeOption::kVertical: mode = 1; break;
    case QuakeOption::kHorizonal: mode = 0; break;
    default: return true;
    }
    if (quake.time == 0) return true;
    const int prepared = Call(g_calls->prepareScreen, -1);
    // Unlike Fade, no capture means no quake at all; true still lets the caller apply the columns.
    if (prepared == -1) return true;
    if (!WaitFor(prepared)) return false;
    // Amplitude is a quarter of the vibration, rounded towards zero: the default 64 gives 16.
    Call(g_calls->efxQuakeRequest, 0, mode, int(quake.vibration / 4), int(quake.time));
    // The capture task was already waited for, so this second wait on its id puts a frame between
    // the request and the run.
    if (!WaitFor(prepared)) return false;
    const int effect = Call(g_calls->screenEffectRun, -1);
    if (effect != -1 && !WaitFor(effect)) return false;
    const int sync = Call(g_calls->syncDrawScreen, -1, 1);
    return sync == -1 || WaitFor(sync);
}

void CTextScriptInterpreter::RegistParticle(const char* options) {
    const ParticleOption option = ParseParticleOption(options);
    // Count, blend and image come from this line, but emitter values written on it are not used:
    // those are the ones stored by earlier set_particle lines, slot 0 for the back and slot 1 for
    // the front.
    ParticleOption& after = m_particles[0];
    after.num = option.num;
    after.blend = option.blend;
    after.type = option.type;
    Call(g_calls->particleSet, 0, int(after.num), after.type.c_str(), int(after.blend),
         static_cast<const int32_t*>(after.values), static_cast<const int32_t*>(m_particles[1].values));
}

void CTextScriptInterpreter::ParticleFade(const char* options) {
    const FadeOption fade = ParseFadeOption(options);
    // The default kind is kCross, so a list without "in" or "out" neither stops nor runs the
    // particles.
    if (fade.kind == FadeOption::kOut) Call(g_calls->particleStop, -1, int(fade.time));
    else if (fade.kind == FadeOption::kIn) Call(g_calls->particleRun, 0, int(fade.time));
}

void CTextScriptInterpreter::PutMessage(const CStringSplitter& columns) {
    srand(unsigned(std::time(nullptr)));
    const char* voice = GetColumn(columns, 0);
    const char* speaker = GetColumn(columns, 1);
    // Null when there is no speaker, no dictionary or no entry; the voice call below then gets an
    // empty string.
    const char* lips = speaker && m_speakers ? m_speakers->Lookup(speaker) : nullptr;
    const char* text = GetColumn(columns, 2);
    if (!text) return;
    // Appends four literal characters, a backslash and p, then a backslash and l; the doubled
    // signs are C++ escapes.
    const std::string message = std::string(text) + "\\p\\l";
    if (voice)
        Call(g_calls->msgPutVoiceText, -1, voice, lips ? lips : "", speaker ? speaker : "", message.c_str());
    else
        Call(g_calls->msgPutNameText, -1, speaker ? speaker : "", message.c_str());
}

void CTextScriptInterpreter::ApplyColumns(const CStringSplitter& columns, const int32_t* fadeTime) {
    // In all four groups an empty column leaves its slot or channel as it is; clearing one takes
    // the word "off".
    for (int c = 0; c < kSoundColumns; ++c)
        if (const char* v = GetColumn(columns, kSeColumn + size_t(c))) SeColumn(c, v, fadeTime);
    for (int c = 0; c < kSoundColumns; ++c)
        if (const char* v = GetColumn(columns, kBgmColumn + size_t(c))) BgmColumn(c, v, fadeTime);
    for (int s = 0; s < SUBGRP_COUNT; ++s)
        if (const char* v = GetColumn(columns, kPictureColumn + size_t(s))) PictureColumn(s, v);
    for (int s = 0; s < CHARACTER_COUNT; ++s)
        if (const char* v = GetColumn(columns, kCharacterColumn + size_t(s))) CharacterColumn(s, v);
}

void CTextScriptInterpreter::PictureColumn(int slot, const char* value) {
    const PositionOption p = ParsePositionOption(value);
    // "off" wins over a position in the same column, which is then not applied. The comparison is
    // case-sensitive, unlike in the other columns.
    if ((p.flags & PositionOption::kName) && p.name == "off") {  // exactly "off"
        Call(g_calls->subGrpLoad, 0, slot, "", 0);
        return;
    }
    // The position goes first, so a new picture is loaded with its place already set. If only one
    // coordinate is given, the other is 0.
    if (p.flags & PositionOption::kPosition) Call(g_calls->subGrpSetPos, 0, slot, int(p.x), int(p.y));
    if (p.flags & PositionOption::kName) Call(g_calls->subGrpLoad, 0, slot, p.name.c_str(), 1);
}

void CTextScriptInterpreter::CharacterColumn(int slot, const char* value) {
    if (_stricmp(value, "off") == 0) {
        Call(g_calls->characterLoad, 0, slot, "");
        return;
    }
    char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], path[_MAX_PATH];
    _splitpath(value, drive, dir, name, nullptr);
    // Rebuilds the path without its extension: "dir\a.png" is passed on as "dir\a".
    _makepath(path, drive, dir, name, nullptr);
    Call(g_calls->characterLoad, 0, slot, static_cast<const char*>(path));
}

void CTextScriptInterpreter::SeColumn(int channel, const char* value, const int32_t* fadeTime) {
    if (_stricmp(value, "off") == 0) {
        // A fade needs a soundfade line with options; on other lines fadeTime is null and the
        // channel stops at once.
        if (fadeTime && *fadeTime != 0) Call(g_calls->seFadeOut, -1, channel, int(*fadeTime));
        else Call(g_calls->seStop, 0, channel);
        return;
    }
    // The file is set before playing starts, and its name is passed exactly as the column gives
    // it, unlike music, whose path is rebuilt.
    Call(g_calls->seSetFile, 0, channel, value);
    Call(g_calls->sePlay, 0, channel);
}

void CTextScriptInterpreter::BgmColumn(int channel, const char* value, const int32_t* fadeTime) {
    if (_stricmp(value, "off") == 0) {
        if (fadeTime && *fadeTime != 0) Call(g_calls->bgmFadeOut, -1, channel, int(*fadeTime));
        else Call(g_calls->bgmStop, 0, channel);
        return;
    }
    // Kept in a local so that the pointer stays valid during the call below.
    const std::string path = MakeBgmPath(value);
    Call(g_calls->bgmSetFile, 0, channel, path.c_str());
    Call(g_calls->bgmPlay, 0, channel);
}

// ---- command 0xD1 --------------------------------------------------------------------------

int StartTextScript(const char* name, int flag) {
    // Set before the script is started; the interpreter's destructor clears the flag again.
    Call(g_calls->setInGameFlag, 0, flag ? 1 : 0);
    g_ScriptEngine.StartTextScript(name ? name : "");
    return 1;
}

int32_t sys_StartTextScript(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[MAX_PATH];
    // A name that cannot be read becomes empty, and the start is still requested with it.
    if (GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) < 0) name[0] = '\0';
    // Only exactly 1 sets the flag; 2 or -1 clears it like 0.
    return StartTextScript(name, g_ScriptArgs[1] == 1 ? 1 : 0);
}
