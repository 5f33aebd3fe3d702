// Text event scripts: plain Shift-JIS text files in the script archive, one event per
// comma-separated line, that take the place of the compiled script while they run, one line
// per frame. This is the reading side: the runner CTextScript, the line queue that hands the
// lines out one by one, the tokenizer that splits a line into columns (and options into
// words), the two name dictionaries and the speaker table "tcharid.h". What a line does is
// the interpreter's (textscript_interp.h).
//
// A saved game stores a running text event script as an "RPD2" block (TEXT_SCRIPT_STATE_*
// below): its name, how many lines had been taken and all script variables. The script
// engine keeps a restored block until the compiled script starts the same text event
// script again, which then skips the lines that had already run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Script/YxFormat.h"

struct ArcHandle;
class CTextScript;
class CTextScriptInterpreter;

// ---- the "RPD2" block, little-endian -----------------------------------------------------
//   0   "RPD2"
//   4   total size, int32: 20076
//   8   the script name, 64 bytes NUL-padded, the last always NUL
//   72  line number, int32: the lines taken when saved, the running line included
//   76  g_ScriptVars, 10000 x int16
inline constexpr char TEXT_SCRIPT_STATE_MAGIC[4] = {'R', 'P', 'D', '2'};
inline constexpr size_t TEXT_SCRIPT_STATE_NAME_OFFSET = 8;
inline constexpr size_t TEXT_SCRIPT_STATE_NAME_SIZE = 64;
inline constexpr size_t TEXT_SCRIPT_STATE_LINE_OFFSET = 72;
inline constexpr size_t TEXT_SCRIPT_STATE_VARS_OFFSET = 76;
inline constexpr size_t TEXT_SCRIPT_STATE_SIZE = TEXT_SCRIPT_STATE_VARS_OFFSET + 2 * yxfmt::kVarCount;
static_assert(TEXT_SCRIPT_STATE_SIZE == 20076);

// True when the bytes begin with the "RPD2" magic (at least 4 bytes are given).
bool IsTextScriptState(const void* bytes, size_t size);

// The double-byte lead bytes of text event scripts: 0x81-0x84, 0x88-0x9F, 0xE0-0xEE.
inline bool IsTextScriptLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x84) || (c >= 0x88 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEE);
}

// A decimal number as the scripts write them: an optional sign, then digits up to the first
// other character; text that is not a number reads as 0. Values beyond 32 bits saturate.
int32_t ParseTextScriptNumber(const char* text);

// ---- tokenizer -----------------------------------------------------------------------------
// Splits a text into tokens at its delimiters (" \t," unless another set is given). A run in
// double quotes is taken whole (a backslash inside it takes the next byte literally); blanks
// around a delimiter are dropped; a CR or LF outside quotes ends the text.
class CStringSplitter {
public:
    static constexpr const char* kDefaultDelimiters = " \t,";

    CStringSplitter() : m_delimiters(kDefaultDelimiters) {}
    explicit CStringSplitter(const char* text) : CStringSplitter(text, kDefaultDelimiters) {}
    CStringSplitter(const char* text, const char* delimiters);
    virtual ~CStringSplitter() = default;

    // Appends the tokens of the text; how many were appended.
    int Split(const char* text);
    // The bytes that the next token and what follows it consume; the token goes to out
    // when given.
    int NextToken(std::string* out, const char* text) const;
    // The number of leading spaces and tabs.
    static int SkipBlanks(const char* text);

    size_t Count() const { return m_tokens.size(); }
    const std::string& Token(size_t i) const { return m_tokens[i]; }
    const std::vector<std::string>& Tokens() const { return m_tokens; }

private:
    bool IsDelimiter(char c) const;

    std::vector<std::string> m_tokens;
    std::string m_delimiters;
};

// ---- dictionaries --------------------------------------------------------------------------
// Name (case-sensitive) -> text.
class CTextDictionary {
public:
    virtual ~CTextDictionary() = default;
    // The text stored for the name, or null (also for no name).
    virtual const char* Lookup(const char* name) const;
    // Stores the text unless the name has one already (the first definition wins); false
    // when it had one.
    bool Insert(const std::string& name, const std::string& text);
    // For each line that splits at tabs into exactly two words: the second word is the name
    // of a copy of the first.
    void ReadTabList(const std::vector<std::string>& lines);
    size_t Count() const { return m_entries.size(); }

private:
    std::map<std::string, std::string> m_entries;
};

// Name (case-sensitive) -> int32.
class CNumberDictionary {
public:
    virtual ~CNumberDictionary() = default;
    // The number stored for the name; an absent name is inserted with 0.
    virtual int32_t& Lookup(const char* name);
    // For each line of exactly three words "#define" (any case), name, decimal value: the
    // value (a later definition replaces an earlier one).
    void ReadDefines(const std::vector<std::string>& lines);
    size_t Count() const { return m_entries.size(); }

protected:
    std::map<std::string, int32_t> m_entries;
};

// ---- the line queue ------------------------------------------------------------------------
// What executes a line: the interpreter.
class CScriptLineHandler {
public:
    virtual bool OnLine(const char* line, const CStringSplitter& columns);
    virtual ~CScriptLineHandler() = default;
};

class CTextLineQueue {
public:
    CTextLineQueue() = default;
    ~CTextLineQueue() {
        *alive = false;
        Clear();
    }
    CTextLineQueue(const CTextLineQueue&) = delete;
    CTextLineQueue& operator=(const CTextLineQueue&) = delete;

    // Reads the archive entry of that name whole and splits it; false when the entry is
    // missing or cannot be read. The name is kept for GetPosition and SaveState.
    bool Load(ArcHandle* archive, const char* name);
    // Empties the queue and appends each line of the text; false only for no text.
    bool SplitText(const char* text);
    // Appends a copy of the line unless it is empty or begins with "//".
    void AddLine(const char* start, size_t length);
    // Takes the next line, splits it at commas and hands it to the handler: 1, or 0 when no
    // line is left. The handler may delete this queue (a load from inside the line): the
    // queue is not touched after the handler returns in that case.
    int ExecuteNext(CScriptLineHandler* handler);
    // The script name (at most size - 1 characters) when there is one, and the line number.
    void GetPosition(char* buffer, int size, int* lineNumber) const;
    // Deletes the tokens and every queued line.
    void Clear();

    // The "RPD2" block: its size without a buffer; 0 without a script name; else writes it
    // and returns its size. The buffer must hold TEXT_SCRIPT_STATE_SIZE bytes.
    int SaveState(void* buffer) const;
    // Skips the lines that ran before the saved one and takes the saved variables; false
    // (and nothing changed) for no block, no script name or another script's block. The block
    // must hold TEXT_SCRIPT_STATE_SIZE bytes.
    bool Restore(const void* block);

    void SetScriptName(const char* name) { m_scriptName = name ? name : ""; m_hasName = name != nullptr; }
    int LineNumber() const { return m_lineNumber; }
    size_t Remaining() const { return m_lines.size(); }

    // Set to false when the queue is deleted; ExecuteNext holds a copy across the handler.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

private:
    std::deque<std::string> m_lines;
    std::unique_ptr<CStringSplitter> m_tokens;
    std::string m_scriptName;
    bool m_hasName = false;
    int32_t m_lineNumber = 0;
};

// ---- the runner ----------------------------------------------------------------------------
class CTextScript {
public:
    // Loads the script from the archive (restoring the saved position when a state is
    // given; the state holds TEXT_SCRIPT_STATE_SIZE bytes) and reads "tcharid.h".
    CTextScript(ArcHandle* archive, const char* name, const void* savedState);
    // From the script text itself; no speaker table, no name.
    explicit CTextScript(const char* text);
    virtual ~CTextScript();
    CTextScript(const CTextScript&) = delete;
    CTextScript& operator=(const CTextScript&) = delete;

    // One frame: 1 when no line is left, 0 when it yields until the next frame, 2 without an
    // interpreter. Runs the lines a jump skips in the same frame. May return after the line
    // deleted this runner (a load): then nothing of it is touched.
    int Run();

    // Stores the label without one leading ':'; null clears it.
    void SetJumpLabel(const char* label);
    // True when a label is stored and equals the text (one leading ':' ignored, any case).
    bool IsJumpLabel(const char* text) const;
    // Reads the speaker table of that name from the archive (missing: speakers stay empty).
    void ReadCharIds(ArcHandle* archive, const char* name);

    int SaveState(void* buffer) const { return m_lines.SaveState(buffer); }
    void GetPosition(char* buffer, int size, int* lineNumber) const { m_lines.GetPosition(buffer, size, lineNumber); }

    // The deletion at program end runs no nested frame (the main loop is gone by then).
    void SkipClosingFrame();

    CTextScriptInterpreter* GetInterpreter() const { return m_interpreter.get(); }
    const CTextDictionary& Speakers() const { return m_speakers; }
    const CTextLineQueue& Lines() const { return m_lines; }
    const char* JumpLabel() const { return m_hasJumpLabel ? m_jumpLabel.c_str() : nullptr; }

private:
    std::unique_ptr<CTextScriptInterpreter> m_interpreter;
    CTextLineQueue m_lines;
    std::string m_jumpLabel;
    bool m_hasJumpLabel = false;
    CTextDictionary m_speakers;
};

// The name of the speaker table in the script archive.
inline constexpr const char* TEXT_SCRIPT_SPEAKER_TABLE = "tcharid.h";
