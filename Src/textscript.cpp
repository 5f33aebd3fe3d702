// The reading side of the text event scripts: lines, columns, dictionaries, the speaker
// table, the per-frame runner, and the "RPD2" block of a running script.
#include "Src/textscript.h"

#include <cstring>
#include <limits>
#include <new>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Script/arc.h"
#include "Script/yx.h"
#include "Src/ScriptEngine.h"
#include "Src/tasklist.h"
#include "Src/textscript_interp.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// An archive entry read whole, with a NUL after it; false when it is missing or unreadable.
bool ReadEntryText(ArcHandle* archive, const char* name, std::vector<char>& out) {
    if (!archive || !name) return false;
    INT_PTR entry = arcFileOpen(archive, name);
    if (entry == -1) return false;
    const int size = arcFileSize(archive, entry);
    bool ok = size >= 0;
    if (ok) {
        try {
            out.assign(size_t(size) + 1, '\0');
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok && size > 0) ok = arcFileRead(archive, entry, out.data(), size) == 1;
    arcFileClose(archive, entry);
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool IsTextScriptState(const void* bytes, size_t size) {
    return bytes && size >= 4 && std::memcmp(bytes, TEXT_SCRIPT_STATE_MAGIC, 4) == 0;
}

int32_t ParseTextScriptNumber(const char* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// ---- CStringSplitter -------------------------------------------------------------------------

CStringSplitter::CStringSplitter(const char* text, const char* delimiters)
    : m_delimiters(delimiters ? delimiters : kDefaultDelimiters) {
    Split(text);
}

bool CStringSplitter::IsDelimiter(char c) const {
    return c != '\0' && m_delimiters.find(c) != std::string::npos;
}

int CStringSplitter::SkipBlanks(const char* text) {
    int n = 0;
    while (text && IsBlank(text[n])) ++n;
    return n;
}

int CStringSplitter::NextToken(std::string* out, const char* text) const {
    std::string token;
    if (out) out->clear();
    if (!text) return 0;
    size_t p = size_t(SkipBlanks(text));
    if (IsBreak(text[p])) return 0;  // the line is over
    if (text[p] == '\0') return int(p);

    auto put = [&](char c) {
        if (out) token += c;
    };
    if (text[p] == '"') {
        // One or more quoted runs written back to back make one token.
        while (text[p] == '"') {
            ++p;
            while (text[p] != '"' && text[p] != '\0') {
                const unsigned char c = static_cast<unsigned char>(text[p]);
                if (IsTextScriptLeadByte(c) || c == '\\') {
                    if (text[p + 1] == '\0') break;  // a pair cut by the end ends the text
                    if (c != '\\') put(text[p]);  // an escaping backslash is dropped
                    put(text[p + 1]);
                    p += 2;
                } else {
                    put(text[p]);
                    ++p;
                }
            }
            if (text[p] != '"') break;  // the NUL ended the token
            ++p;
        }
    } else {
        while (text[p] != '\0' && !IsBreak(text[p]) && !IsDelimiter(text[p])) {
            if (IsTextScriptLeadByte(static_cast<unsigned char>(text[p]))) {
                if (text[p + 1] == '\0') break;  // a lead byte right before the end ends the text
                put(text[p]);
                put(text[p + 1]);
                p += 2;
            } else {
                put(text[p]);
                ++p;
            }
        }
        // A token that ends at a break or at the end keeps its trailing blanks.
        if (text[p] == '\0' || IsBreak(text[p])) {
            if (out) *out = std::move(token);
            return int(p);
        }
    }

    if (IsDelimiter(text[p])) {
        p += size_t(SkipBlanks(text + p));
        if (IsDelimiter(text[p]) && !IsBlank(text[p])) ++p;
        p += size_t(SkipBlanks(text + p));
        while (!token.empty() && IsBlank(token.back())) token.pop_back();
    }
    if (out) *out = std::move(token);
    return int(p);
}

int CStringSplitter::Split(const char* text) {
    if (!text) return 0;
    int added = 0;
    try {
        for (;;) {
            std::string token;
            const int used = NextToken(&token, text);
            if (used <= 0) break;
            m_tokens.push_back(std::move(token));
            ++added;
            text += used;
        }
    } catch (const std::bad_alloc&) {
        // Short of memory: the tokens end here.
    }
    return added;
}

// ---- dictionaries ----------------------------------------------------------------------------

const char* CTextDictionary::Lookup(const char* name) const {
    if (!name) return nullptr;
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.c_str();
}

bool CTextDictionary::Insert(const std::string& name, const std::string& text) {
    return m_entries.emplace(name, text).second;
}

void CTextDictionary::ReadTabList(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        CStringSplitter words(line.c_str(), "\t");
        if (words.Count() == 2) Insert(words.Token(1), words.Token(0));
    }
}

int32_t& CNumberDictionary::Lookup(const char* name) { return m_entries[name ? name : ""]; }

void CNumberDictionary::ReadDefines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        CStringSplitter words(line.c_str(), " \t");
        if (words.Count() == 3 && _stricmp(words.Token(0).c_str(), "#define") == 0)
            m_entries[words.Token(1)] = ParseTextScriptNumber(words.Token(2).c_str());
    }
}

// ---- CTextLineQueue --------------------------------------------------------------------------

bool CScriptLineHandler::OnLine(const char*, const CStringSplitter&) { return false; }

bool CTextLineQueue::Load(ArcHandle* archive, const char* name) {
    std::vector<char> text;
    if (!ReadEntryText(archive, name, text)) return false;
    return SplitText(text.data());
}

void CTextLineQueue::AddLine(const char* start, size_t length) {
    if (!start || length == 0) return;
    if (length >= 2 && start[0] == '/' && start[1] == '/') return;
    try {
        m_lines.emplace_back(start, length);
    } catch (const std::bad_alloc&) {
        // Short of memory: the line is dropped.
    }
}

bool CTextLineQueue::SplitText(const char* text) {
    Clear();
    if (!text) return false;
    const char* lineStart = text;
    const char* p = text;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0') break;
        if (c == '\r' || c == '\n') {
            AddLine(lineStart, size_t(p - lineStart));
            const char other = c == '\r' ? '\n' : '\r';
            p += p[1] == other ? 2 : 1;  // a CR LF or LF CR pair is one break
            lineStart = p;
            continue;
        }
        if (c < 0x20) break;  // any other control byte ends the text
        if (IsTextScriptLeadByte(c)) {
            if (p[1] == '\0') break;  // a lead byte right before the end ends the text
            p += 2;
            continue;
        }
        if (c == '"') {
            // A quoted run may hold commas and breaks; it ends at the next quote that is
            // not escaped.
            ++p;
            bool cut = false;
            while (*p != '"') {
                const unsigned char q = static_cast<unsigned char>(*p);
                if (q == '\0' || ((IsTextScriptLeadByte(q) || q == '\\') && p[1] == '\0')) {
                    cut = true;
                    break;
                }
                p += IsTextScriptLeadByte(q) || q == '\\' ? 2 : 1;
            }
            if (cut) break;
            ++p;
            continue;
        }
        ++p;
    }
    AddLine(lineStart, size_t(p - lineStart));
    return true;
}

int CTextLineQueue::ExecuteNext(CScriptLineHandler* handler) {
    m_tokens.reset();
    if (m_lines.empty()) return 0;
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    ++m_lineNumber;
    m_tokens.reset(new (std::nothrow) CStringSplitter(nullptr, ","));
    if (m_tokens) m_tokens->Split(line.c_str());
    if (handler && m_tokens) {
        // The line may load a saved game, which deletes this queue: afterwards only the
        // local copy of the line is released.
        handler->OnLine(line.c_str(), *m_tokens);
    }
    return 1;
}

void CTextLineQueue::GetPosition(char* buffer, int size, int* lineNumber) const {
    if (buffer && size > 0 && m_hasName) {
        const size_t n = std::min(m_scriptName.size(), size_t(size) - 1);
        std::memcpy(buffer, m_scriptName.data(), n);
        buffer[n] = '\0';
    }
    if (lineNumber) *lineNumber = m_lineNumber;
}

void CTextLineQueue::Clear() {
    m_tokens.reset();
    m_lines.clear();
}

int CTextLineQueue::SaveState(void* buffer) const {
    if (!buffer) return int(TEXT_SCRIPT_STATE_SIZE);
    if (!m_hasName) return 0;
    std::vector<uint8_t> out;
    out.reserve(TEXT_SCRIPT_STATE_SIZE);
    plat::PutBytes(out, TEXT_SCRIPT_STATE_MAGIC, 4);
    plat::PutU32(out, uint32_t(TEXT_SCRIPT_STATE_SIZE));
    char name[TEXT_SCRIPT_STATE_NAME_SIZE] = {};
    std::memcpy(name, m_scriptName.data(), std::min(m_scriptName.size(), sizeof name - 1));
    plat::PutBytes(out, name, sizeof name);
    plat::PutU32(out, uint32_t(m_lineNumber));
    for (int16_t v : g_ScriptVars) plat::PutU16(out, uint16_t(v));
    std::memcpy(buffer, out.data(), out.size());
    return int(out.size());
}

bool CTextLineQueue::Restore(const void* block) {
    if (!block || !m_hasName) return false;
    plat::ByteReader r(block, TEXT_SCRIPT_STATE_SIZE);
    char name[TEXT_SCRIPT_STATE_NAME_SIZE];
    int32_t saved = 0;
    if (!r.seek(TEXT_SCRIPT_STATE_NAME_OFFSET) || !r.bytes(name, sizeof name) || !r.i32(saved)) return false;
    name[sizeof name - 1] = '\0';  // a damaged block may lack its terminator
    if (_stricmp(name, m_scriptName.c_str()) != 0) return false;

    // The saved line runs again: the lines before it are dropped. A damaged, negative count
    // drops nothing and leaves the count at 0.
    const int32_t drop = saved > 1 ? saved - 1 : 0;
    m_lineNumber = drop;
    const size_t n = std::min(size_t(drop), m_lines.size());
    m_lines.erase(m_lines.begin(), m_lines.begin() + std::ptrdiff_t(n));
    for (int i = 0; i < yxfmt::kVarCount; ++i) {
        int16_t v = 0;
        r.i16(v);
        g_ScriptVars[i] = v;
    }
    return true;
}

// ---- CTextScript -----------------------------------------------------------------------------

CTextScript::CTextScript(ArcHandle* archive, const char* name, const void* savedState) {
    m_lines.SetScriptName(name);
    // Restored also when the entry cannot be had: the saved variables come back all the same.
    m_lines.Load(archive, name);
    if (savedState) m_lines.Restore(savedState);
    if (savedState) {
        m_interpreter.reset(new (std::nothrow) CTextScriptInterpreter(this, &m_speakers, savedState));
        g_ScriptVars[VAR_RESTART_REASON] = 0;
    } else {
        m_interpreter.reset(new (std::nothrow) CTextScriptInterpreter(this, &m_speakers));
    }
    SetJumpLabel(nullptr);
    ReadCharIds(archive, TEXT_SCRIPT_SPEAKER_TABLE);
}

CTextScript::CTextScript(const char* text) {
    m_lines.SplitText(text);
    m_interpreter.reset(new (std::nothrow) CTextScriptInterpreter(this, &m_speakers));
    SetJumpLabel(nullptr);
}

CTextScript::~CTextScript() {
    m_interpreter.reset();
    SetJumpLabel(nullptr);
}

void CTextScript::SkipClosingFrame() {
    if (m_interpreter) m_interpreter->SkipClosingFrame();
}

int CTextScript::Run() {
    if (!m_interpreter) return 2;
    for (;;) {
        // A line may load a saved game, which deletes this runner: hold the queue's token.
        std::shared_ptr<bool> alive = m_lines.alive;
        if (!m_lines.ExecuteNext(m_interpreter.get())) return 1;
        if (!*alive || g_FrameInterrupt) return 0;
        if (!m_interpreter->IsSearching()) return 0;
    }
}

void CTextScript::SetJumpLabel(const char* label) {
    m_jumpLabel.clear();
    m_hasJumpLabel = label != nullptr;
    if (label) m_jumpLabel = label[0] == ':' ? label + 1 : label;
}

bool CTextScript::IsJumpLabel(const char* text) const {
    if (!m_hasJumpLabel || !text) return false;
    if (text[0] == ':') ++text;
    return _stricmp(m_jumpLabel.c_str(), text) == 0;
}

void CTextScript::ReadCharIds(ArcHandle* archive, const char* name) {
    std::vector<char> text;
    if (!ReadEntryText(archive, name, text)) return;
    const char* p = text.data();
    const char* end = p + std::strlen(p);  // a NUL inside the entry ends its text
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd) lineEnd = end;
        if (lineEnd > p) {
            const std::string line(p, lineEnd);
            CStringSplitter words(line.c_str(), " \t");
            if (words.Count() >= 3) {
                const std::string& first = words.Token(0);
                const bool skipped = (!first.empty() && first[0] == '/') || (first.size() >= 2 && first[1] == '/');
                if (!skipped && _stricmp(first.c_str(), "#define") == 0) m_speakers.Insert(words.Token(1), words.Token(2));
            }
        }
        p = lineEnd + 1;
    }
}
