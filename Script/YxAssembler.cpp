// The script assembler. Two passes: the first reads every line into statements whose sizes
// are known from their syntax alone, the second lays out the image and resolves jump
// targets, label indices and strings. The image layout and the instruction encoding come
// from YxFormat.h, the command names from YxCommands.h.
#include "Script/YxAssembler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Encoding.h"
#include "Script/YxCommands.h"
#include "Script/YxFormat.h"

using namespace yxfmt;

namespace {

// Turns script source text into a binary image. YxAssemble converts the text to Shift-JIS and
// hands it line by line to Assembler::Line, which collects statements, labels, names and strings;
// Assembler::Build then gives every statement its offset, encodes it and joins the sections.
// Anything that depends on the layout stays in an Operand as a Ref with its text until Resolve
// looks it up. Errors from any depth are thrown by Fail as an AsmError and caught in YxAssemble,
// which adds the line number the Assembler was working on.
struct AsmError {
    std::string what;
};

// Being noreturn lets functions with a result, such as ParseOperand, end in a call of this without
// a return statement.
[[noreturn]] void Fail(std::string what) { throw AsmError{std::move(what)}; }

// How an operand's 16-bit value is found once the layout is known.
enum class Ref { kNone, kString, kStringName, kPool, kPoolName, kLabelIndex, kTarget };

// With Ref::kNone the value is final; with any other ref the value is ignored and Resolve works it
// out from the text.
struct Operand {
    unsigned kind = kKindImm;
    int32_t value = 0;
    Ref ref = Ref::kNone;
    std::string text;  // string contents or a name for the references above
};

struct Stmt {
    // Kept so that an error found while Build encodes the statement can still name its source
    // line.
    int line = 0;
    uint16_t word = 0;
    std::vector<Operand> ops;    // operands in encoding order
    std::vector<uint8_t> raw;    // .byte/.word data, written as is
    bool isRaw = false;
    uint32_t offset = 0;         // in the code block, set by the layout
};

struct Label {
    std::string name;
    // False for a "hidden" label: it keeps its index and table entry but gets no entry in the name
    // list.
    bool named = true;
    // Equals the number of statements when no statement follows the label; Build then places it at
    // the end of the code.
    uint32_t firstStmt = 0;
    // Set by .length; it replaces the size Build would work out from the next label.
    std::optional<uint32_t> length;
    int line = 0;
};

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // The high bits of the lead byte give the sequence length: 0xE3 >> 4 is 14, so three
        // bytes. A stray continuation byte such as 0x80 matches no case and gives 0, which rejects
        // the text.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The carriage return counts as blank because YxAssemble splits at line feeds only, so lines of a
// CRLF source arrive with it at the end.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Removes a comment (';' or "//" outside a string). Shift-JIS trail bytes are never taken
// for a quote or a backslash.
std::string StripComment(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = line[i];
        // In Shift-JIS the pair 0x83 0x5C is one character whose second byte equals a backslash;
        // skipping both bytes keeps it from hiding the closing quote.
        if (quoted && plat::IsCp932LeadByte(c)) {
            ++i;
            continue;
        }
        // Skips the escaped character, so that \" does not end the string.
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')))
            return std::string(line.substr(0, i));
    }
    // A string has to close on its own line, since each line is read alone.
    if (quoted) Fail("unterminated string");
    return std::string(line);
}

// Splits at commas and blanks outside strings and brackets: "a, b c" gives a, b, c.
std::vector<std::string> SplitOperands(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    // Inside brackets a blank does not split, so "[ r1 ]" and "imm5( 3 )" each stay one operand.
    int depth = 0;
    auto flush = [&] {
        std::string t = Trim(cur);
        // Empty pieces are dropped; otherwise the comma and the blank in "a, b" would give an
        // empty operand between the two.
        if (!t.empty()) out.push_back(t);
        cur.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        // Quoted text is copied with its escapes intact, because ParseString decodes them later.
        // An escaped character or a trail byte is taken together with the byte before it, so
        // neither can end the string.
        if (quoted) {
            cur += char(c);
            if (plat::IsCp932LeadByte(c) && i + 1 < s.size()) cur += s[++i];
            else if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || c == ' ' || c == '\t')) {
            flush();
            continue;
        }
        cur += char(c);
    }
    flush();
    return out;
}

// A quoted string: \" gives a quote, \\ a backslash, \xHH a byte; any other backslash is
// kept as it is, so message escapes such as \p and \l are written plainly.
std::string ParseString(std::string_view t) {
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') Fail("expected a quoted string: " + std::string(t));
    std::string out;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        unsigned char c = t[i];
        // The bound keeps the closing quote from being taken as a trail byte.
        if (plat::IsCp932LeadByte(c) && i + 2 < t.size()) {
            out += char(c);
            out += t[++i];
        } else if (c == '\\' && i + 2 < t.size()) {
            char n = t[i + 1];
            if (n == '"' || n == '\\') {
                out += n;
                ++i;
            } else if (n == 'x' && i + 4 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 2])) &&
                       std::isxdigit(static_cast<unsigned char>(t[i + 3]))) {
                out += char(std::stoi(std::string(t.substr(i + 2, 2)), nullptr, 16));
                i += 3;
            } else {
                // Only the backslash is added. The next character goes through the loop by itself,
                // so a two-byte character after a backslash is still read as a pair.
                out += '\\';
            }
        } else {
            out += char(c);
        }
    }
    return out;
}

// Reads an optional sign, then decimal or 0x digits, and accepts only if the whole token is used
// up. A false return leaves v unchanged and is no error by itself: callers go on to try another
// reading of the token.
bool ParseInt(const std::string& t, int64_t& v) {
    if (t.empty()) return false;
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    int base = 10;
    // Asks for at least one character after the prefix. A bare "0x" is read as decimal instead and
    // fails at the x.
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return false;
    int64_t r = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) d = std::tolower(c) - 'a' + 10;
        else return false;
        r = r * base + d;
        // Checked after each digit, so r stays far below the 64-bit limit however long the token
        // is.
        if (r > 0xFFFFFFFFll) return false;
    }
    v = neg ? -r : r;
    return true;
}

// A name cannot start with a digit or a sign, so it can never be mistaken for a number where both
// are allowed, as in ParseTarget.
bool IsName(const std::string& t) {
    if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_' || t[0] == '.')) return false;
    for (unsigned char c : t)
        if (!(std::isalnum(c) || c == '_' || c == '.')) return false;
    return true;
}

// Accepts the signed and the unsigned range together, since both are stored in the same 16 bits:
// -1 and 65535 both become 0xFFFF.
int64_t Need16(int64_t v, const std::string& t) {
    if (v < -32768 || v > 65535) Fail("value does not fit 16 bits: " + t);
    return v;
}

// A register operand: rN is register N, aN argument register N (register 64 + N).
bool ParseRegister(const std::string& t, int64_t& r) {
    if (t.size() < 2 || (t[0] != 'r' && t[0] != 'a' && t[0] != 'R' && t[0] != 'A')) return false;
    // A token that only starts with r or a, such as a word, returns false here so that the caller
    // can try other forms.
    if (!ParseInt(t.substr(1), r)) return false;
    if (t[0] == 'a' || t[0] == 'A') r += kArgRegBase;
    // The limits are those of a signed byte. The highest argument register is therefore a63,
    // number 127, and a64 fails.
    if (r < -128 || r > 127) Fail("register number out of range: " + t);
    return true;
}

bool ParseVariable(const std::string& t, int64_t& v) {
    if (t.size() < 2 || (t[0] != 'v' && t[0] != 'V')) return false;
    if (!ParseInt(t.substr(1), v)) return false;
    Need16(v, t);
    return true;
}

// Call Line for each source line in order, then Build. Targets and labels refer to statements by
// index rather than by pointer, because stmts_ grows, and moves its contents, while lines are
// read.
class Assembler {
public:
    explicit Assembler(bool current) : current_(current) {}

    void Line(int number, const std::string& text);
    std::vector<uint8_t> Build();
    // Is 0 while Build works on the image as a whole; YxAssemble then leaves the line number out
    // of the message.
    int CurrentLine() const { return line_; }
    // The magic also picks the layout: kMagic means the current one, any other four bytes the
    // older one, which has its own header size and no string index.
    void SetMagic(const std::string& m) { magic_ = m; current_ = m == std::string(kMagic, kMagicSize); }

private:
    Operand ParseOperand(const std::string& t);
    Operand ParseTarget(const std::string& t);
    void Emit(uint16_t word, std::vector<Operand> ops);
    void EmitArith(unsigned op, const std::vector<std::string>& args, size_t minArgs, size_t maxArgs);
    void EmitBranch(unsigned op, const std::vector<std::string>& args, size_t count);
    void EmitCommand(const std::string& which, unsigned count);
    void EmitMov(int reg, const Operand& value);
    void NeedLabel();
    int CommandId(const std::string& t);
    uint32_t StringNumber(const std::string& text);
    uint32_t PoolOffset(const std::string& text);
    int32_t Resolve(const Operand& o, const Stmt& s);

    // When false, indexed strings do not exist and StringNumber places its text in the pool.
    bool current_;
    std::string magic_ = std::string(kMagic, kMagicSize);
    int line_ = 0;
    std::vector<Stmt> stmts_;
    std::vector<Label> labels_;
    // The label is looked up only in Build, so an alias may stand before the label it names.
    std::vector<std::pair<std::string, std::string>> aliases_;  // name, label
    // Shared by the whole source rather than kept per label, and case-sensitive, unlike label
    // names.
    std::map<std::string, uint32_t> targets_;                     // target -> statement index
    std::vector<std::string> strings_;                            // indexed strings in order
    std::map<std::string, uint32_t> stringIds_;
    // Holds whatever StringNumber returned: an index in the current layout, a pool offset in the
    // older one.
    std::map<std::string, uint32_t> stringNames_;
    std::string pool_;
    std::map<std::string, uint32_t> poolOffsets_;
    std::map<std::string, uint32_t> poolNames_;
    std::map<std::string, int> labelIndex_;  // lower-case name -> index
};

// Equal texts share one number, and a new text takes the next free one. Operands reach this only
// during Build, through Resolve.
uint32_t Assembler::StringNumber(const std::string& text) {
    if (!current_) return PoolOffset(text);
    auto it = stringIds_.find(text);
    if (it != stringIds_.end()) return it->second;
    uint32_t n = uint32_t(strings_.size());
    strings_.push_back(text);
    stringIds_[text] = n;
    return n;
}

uint32_t Assembler::PoolOffset(const std::string& text) {
    auto it = poolOffsets_.find(text);
    if (it != poolOffsets_.end()) return it->second;
    // Strings lie end to end, each with a NUL after it: with "ab" at 0, the next new string starts
    // at 3.
    uint32_t off = uint32_t(pool_.size());
    pool_ += text;
    pool_ += '\0';
    poolOffsets_[text] = off;
    return off;
}

// Tries the forms in turn: brackets, register, variable, immediate wrapper, string, reference,
// character, number. A form that does not match falls through to the next, but one that matches
// with a bad value fails at once.
Operand Assembler::ParseOperand(const std::string& t) {
    Operand o;
    int64_t n;
    if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
        std::string in = Trim(t.substr(1, t.size() - 2));
        if (ParseRegister(in, n)) {
            o.kind = kKindVarByReg;
        } else if (ParseVariable(in, n)) {
            o.kind = kKindVarByVar;
        } else {
            Fail("expected [rN], [aN] or [vN]: " + t);
        }
        o.value = int32_t(n);
        return o;
    }
    if (ParseRegister(t, n)) {
        o.kind = kKindReg;
        o.value = int32_t(n);
        return o;
    }
    if (ParseVariable(t, n)) {
        o.kind = kKindVar;
        o.value = int32_t(n);
        return o;
    }
    // imm5(v), imm6(v), zero, zero(v): the other immediate kinds.
    for (auto [prefix, kind] : {std::pair{"imm5(", kKindImm5}, std::pair{"imm6(", kKindImm6},
                                std::pair{"zero(", kKindZero}, std::pair{"imm(", kKindImm}}) {
        size_t len = std::strlen(prefix);
        if (t.size() > len && _strnicmp(t.c_str(), prefix, len) == 0 && t.back() == ')') {
            // The inner text is parsed as a full operand, so a wrapper may hold a string or a
            // reference too. Only the kind is replaced; the ref and text survive for Resolve.
            Operand inner = ParseOperand(Trim(t.substr(len, t.size() - len - 1)));
            // Kinds below kKindImm are registers and variables, which have no immediate form.
            if (inner.kind < kKindImm) Fail("an immediate kind takes a value: " + t);
            inner.kind = kind;
            return inner;
        }
    }
    if (_stricmp(t.c_str(), "zero") == 0) {
        o.kind = kKindZero;
        return o;
    }
    if (t.front() == '"') {
        o.ref = Ref::kString;
        o.text = ParseString(t);
        return o;
    }
    // An ampersand selects the pool: &"text" places the text itself, &name refers to a .pool
    // definition.
    if (t.size() > 1 && t[0] == '&') {
        std::string rest = t.substr(1);
        if (rest.front() == '"') {
            o.ref = Ref::kPool;
            o.text = ParseString(rest);
        } else {
            o.ref = Ref::kPoolName;
            o.text = rest;
        }
        return o;
    }
    if (t.size() > 1 && t[0] == '$') {
        o.ref = Ref::kStringName;
        o.text = t.substr(1);
        return o;
    }
    if (t.size() > 1 && t[0] == '@') {
        o.ref = Ref::kLabelIndex;
        o.text = t.substr(1);
        return o;
    }
    // A character constant is a single byte, so 'A' gives 65.
    if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        o.value = static_cast<unsigned char>(t[1]);
        return o;
    }
    if (ParseInt(t, n)) {
        o.value = int32_t(Need16(n, t));
        return o;
    }
    Fail("cannot read operand: " + t);
}

// A branch target: a name defined with "name:" or a number, the raw displacement.
Operand Assembler::ParseTarget(const std::string& t) {
    Operand o;
    int64_t n;
    if (ParseInt(t, n)) {
        o.value = int32_t(Need16(n, t));
    } else if (IsName(t)) {
        // Kept by name because the target may be defined further down; Resolve computes the
        // displacement once offsets are known.
        o.ref = Ref::kTarget;
        o.text = t;
    } else {
        Fail("expected a jump target: " + t);
    }
    return o;
}

// Ensures that every statement belongs to a label, so the label table that Build makes covers the
// code from its first byte.
void Assembler::NeedLabel() {
    if (labels_.empty()) Fail("code before the first .label");
}

void Assembler::Emit(uint16_t word, std::vector<Operand> ops) {
    NeedLabel();
    Stmt s;
    s.line = line_;
    s.word = word;
    s.ops = std::move(ops);
    stmts_.push_back(std::move(s));
}

void Assembler::EmitArith(unsigned op, const std::vector<std::string>& args, size_t minArgs, size_t maxArgs) {
    if (args.size() < minArgs || args.size() > maxArgs) Fail("wrong number of operands");
    std::vector<Operand> ops;
    for (const std::string& a : args) ops.push_back(ParseOperand(a));
    // Operands that are absent leave their kind at 0 in the instruction word.
    unsigned kinds[3] = {0, 0, 0};
    for (size_t i = 0; i < ops.size(); ++i) kinds[i] = ops[i].kind;
    // The kind of A has two bits: it is always a register or a variable.
    if (kinds[0] > kKindVarByVar) Fail("operand A must be a register or a variable");
    uint16_t word = MakeWord(kClassArith, op, unsigned(ops.size()), kinds[0], kinds[1], kinds[2]);
    Emit(word, std::move(ops));
}

// The first operand depends on the operation: a label index for call, a called name for callf, and
// a jump displacement for everything else. The others are ordinary operands.
void Assembler::EmitBranch(unsigned op, const std::vector<std::string>& args, size_t count) {
    if (args.size() != count) Fail("wrong number of operands");
    std::vector<Operand> ops;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i == 0) {
            if (op == kBrCall) {
                Operand o;
                int64_t n;
                if (ParseInt(args[0], n)) o.value = int32_t(Need16(n, args[0]));
                else {
                    o.ref = Ref::kLabelIndex;
                    // The @ is optional here, so "call main" and "call @main" mean the same label.
                    o.text = args[0][0] == '@' ? args[0].substr(1) : args[0];
                }
                ops.push_back(o);
            } else if (op == kBrCallByName) {
                Operand o = ParseOperand(args[0]);
                // A quoted name given to callf must become a pool offset, not a string index, even
                // in the current layout.
                if (o.ref == Ref::kString) o.ref = Ref::kPool;
                ops.push_back(o);
            } else {
                ops.push_back(ParseTarget(args[0]));
            }
            continue;
        }
        Operand o = ParseOperand(args[i]);
        if (op == kBrCallByName && o.ref == Ref::kString) o.ref = Ref::kPool;
        ops.push_back(o);
    }
    unsigned kinds[3] = {0, 0, 0};  // A is always an immediate word
    for (size_t i = 1; i < ops.size(); ++i) kinds[i] = ops[i].kind;
    uint16_t word = MakeWord(kClassBranch, op, unsigned(ops.size()), kinds[0], kinds[1], kinds[2]);
    Emit(word, std::move(ops));
}

int Assembler::CommandId(const std::string& t) {
    int64_t n;
    if (ParseInt(t, n)) {
        if (n < 0 || n > int64_t(kMaxCommandId)) Fail("command id out of range: " + t);
        return int(n);
    }
    int id = YxFindCommandId(t.c_str());
    if (id < 0) Fail("unknown command: " + t);
    return id;
}

// Encodes the command word alone. With "cmd" the source has to load the argument registers itself,
// whereas "sys" writes those moves.
void Assembler::EmitCommand(const std::string& which, unsigned count) {
    if (count > kMaxArgCount) Fail("a command takes at most 31 arguments");
    Emit(MakeCommandWord(unsigned(CommandId(which)), count), {});
}

// Builds the same statement as a written "mov aN, value"; sys and the control commands use it to
// load arguments.
void Assembler::EmitMov(int reg, const Operand& value) {
    Operand a;
    a.kind = kKindReg;
    a.value = reg;
    Emit(MakeWord(kClassArith, kOpMov, 2, kKindReg, value.kind, 0), {a, value});
}

// Handles one source line: a jump target first, then the dot directives, then instructions.
// Directives mostly record names and settings, while instructions, .byte and .word append
// statements.
void Assembler::Line(int number, const std::string& raw) {
    line_ = number;
    std::string text = Trim(StripComment(raw));
    if (text.empty()) return;

    // "name:" defines a jump target at the next statement.
    if (text.back() == ':' && IsName(text.substr(0, text.size() - 1))) {
        NeedLabel();
        std::string name = text.substr(0, text.size() - 1);
        // Stores the index the next statement will get. Its byte offset is not known before Build,
        // and a target at the very end points one past the last statement.
        if (!targets_.emplace(name, uint32_t(stmts_.size())).second) Fail("jump target defined twice: " + name);
        return;
    }

    size_t sp = text.find_first_of(" \t");
    std::string mnemonic = Lower(text.substr(0, sp));
    std::vector<std::string> args = sp == std::string::npos ? std::vector<std::string>{} : SplitOperands(text.substr(sp + 1));

    if (mnemonic == ".magic") {
        if (args.size() != 1) Fail(".magic takes one string");
        std::string m = ParseString(args[0]);
        if (m.size() != kMagicSize) Fail(".magic takes four bytes");
        // The magic decides whether StringNumber gives indices or pool offsets, so changing it
        // after a string has been numbered would mix the two.
        if (!labels_.empty() || !strings_.empty() || !pool_.empty()) Fail(".magic must come first");
        SetMagic(m);
        return;
    }
    if (mnemonic == ".label") {
        if (args.empty() || args.size() > 2 || !IsName(args[0])) Fail(".label takes a name");
        if (args[0].size() > kNameMax) Fail("label name longer than 31 characters: " + args[0]);
        if (args.size() == 2 && Lower(args[1]) != "hidden") Fail("unknown label option: " + args[1]);
        // Labels are numbered in the order they are defined, hidden ones included, and call and
        // @name encode that number. Names that differ only in case count as the same label.
        if (!labelIndex_.emplace(Lower(args[0]), int(labels_.size())).second) Fail("label defined twice: " + args[0]);
        // An index has to fit 16 bits, so 65535 is the last one allowed.
        if (labels_.size() > 0xFFFF) Fail("too many labels");
        labels_.push_back({args[0], args.size() == 1, uint32_t(stmts_.size()), std::nullopt, number});
        return;
    }
    if (mnemonic == ".alias") {
        if (args.size() != 2 || !IsName(args[0]) || !IsName(args[1])) Fail(".alias takes a name and a label");
        if (args[0].size() > kNameMax) Fail("label name longer than 31 characters: " + args[0]);
        aliases_.push_back({args[0], args[1]});
        return;
    }
    if (mnemonic == ".length") {
        NeedLabel();
        int64_t n;
        if (args.size() != 1 || !ParseInt(args[0], n) || n < 0) Fail(".length takes a byte count");
        labels_.back().length = uint32_t(n);
        return;
    }
    if (mnemonic == ".string" || mnemonic == ".pool") {
        if (args.size() != 2 || !IsName(args[0])) Fail(mnemonic + " takes a name and a string");
        std::string s = ParseString(args[1]);
        auto& names = mnemonic == ".string" ? stringNames_ : poolNames_;
        // Defined strings get their number now, while strings written in operands wait for Build.
        // Definitions therefore come first in the table, in source order, wherever they stand in
        // the source.
        uint32_t v = mnemonic == ".string" ? StringNumber(s) : PoolOffset(s);
        // Two names may share one text and so one number, but a name can be defined only once.
        if (!names.emplace(args[0], v).second) Fail("string name defined twice: " + args[0]);
        return;
    }
    if (mnemonic == ".byte" || mnemonic == ".word") {
        NeedLabel();
        Stmt s;
        s.line = number;
        s.isRaw = true;
        for (const std::string& a : args) {
            int64_t v;
            if (!ParseInt(a, v)) Fail("expected a number: " + a);
            if (mnemonic == ".byte") {
                // Takes signed and unsigned bytes alike: -1 and 255 are both stored as 0xFF.
                if (v < -128 || v > 255) Fail("value does not fit a byte: " + a);
                s.raw.push_back(uint8_t(v));
            } else {
                plat::PutU16(s.raw, uint16_t(Need16(v, a)));
            }
        }
        stmts_.push_back(std::move(s));
        return;
    }

    static const std::map<std::string, unsigned> kArith3 = {
        {"add", kOpAdd}, {"sub", kOpSub}, {"mul", kOpMul}, {"div", kOpDiv}, {"mod", kOpMod},
        {"and", kOpAnd}, {"or", kOpOr}, {"xor", kOpXor}, {"eq", kOpEq}, {"ne", kOpNe},
        {"op12", kOpUndefined12}, {"land", kOpLogicalAnd}, {"gt", kOpGt}, {"ge", kOpGe}};
    // The second number is the operand count with the target included: "jeq done, r1, 5" has
    // three.
    static const std::map<std::string, std::pair<unsigned, size_t>> kBranch = {
        {"jmp", {kBrJump, 1}}, {"jnz", {kBrJumpNonZero, 2}}, {"jeq", {kBrJumpEq, 3}},
        {"jne", {kBrJumpNe, 3}}, {"jgt", {kBrJumpGt, 3}}, {"jge", {kBrJumpGe, 3}},
        {"call", {kBrCall, 1}}, {"callf", {kBrCallByName, 2}}};

    if (mnemonic == "mov") return EmitArith(kOpMov, args, 2, 2);
    if (mnemonic == "not") return EmitArith(kOpNot, args, 2, 2);
    if (auto it = kArith3.find(mnemonic); it != kArith3.end()) return EmitArith(it->second, args, 3, 3);
    if (auto it = kBranch.find(mnemonic); it != kBranch.end()) return EmitBranch(it->second.first, args, it->second.second);
    if (mnemonic == "ret") {
        if (!args.empty()) Fail("ret takes no operands");
        return Emit(MakeWord(kClassBranch, kBrReturn, 0, 0, 0, 0), {});
    }
    if (mnemonic == "nop") {
        if (args.size() > 3) Fail("nop takes at most three operands");
        std::vector<Operand> ops;
        unsigned kinds[3] = {0, 0, 0};
        for (size_t i = 0; i < args.size(); ++i) {
            ops.push_back(ParseOperand(args[i]));
            kinds[i] = ops.back().kind;
        }
        // The same two-bit limit as in EmitArith, where a higher kind is refused too.
        if (kinds[0] > 3) Fail("operand A of nop takes a kind of 0 to 3");
        uint16_t word = MakeWord(kClassNop, 0, unsigned(ops.size()), kinds[0], kinds[1], kinds[2]);
        return Emit(word, std::move(ops));
    }
    if (mnemonic == "arith" || mnemonic == "branch") {
        // arith OP, A[, B[, C]] / branch OP[, A[, B[, C]]]: any operation number.
        if (args.empty()) Fail(mnemonic + " takes an operation number");
        int64_t op;
        if (!ParseInt(args[0], op) || op < 0 || op > 15) Fail("operation out of range: " + args[0]);
        std::vector<std::string> rest(args.begin() + 1, args.end());
        if (mnemonic == "arith") return EmitArith(unsigned(op), rest, 0, 3);
        if (rest.size() > 3) Fail("wrong number of operands");
        // Passing the actual count makes the check in EmitBranch succeed for any number of
        // operands up to three.
        return EmitBranch(unsigned(op), rest, rest.size());
    }
    if (mnemonic == "cmd") {
        if (args.empty() || args.size() > 2) Fail("cmd takes a command and an argument count");
        int64_t count = 0;
        if (args.size() == 2 && (!ParseInt(args[1], count) || count < 0)) Fail("bad argument count: " + args[1]);
        return EmitCommand(args[0], unsigned(count));
    }
    if (mnemonic == "sys") {
        // sys COMMAND arg0, arg1, ...: the arguments into a0, a1, ..., then the command.
        if (args.empty()) Fail("sys takes a command");
        if (args.size() - 1 > kMaxArgCount) Fail("a command takes at most 31 arguments");
        int id = CommandId(args[0]);
        // The moves run in order, so a later argument that reads an earlier argument register sees
        // its new value: "sys X 5, a0" puts 5 into both a0 and a1.
        for (size_t i = 1; i < args.size(); ++i) EmitMov(kArgRegBase + int(i) - 1, ParseOperand(args[i]));
        return Emit(MakeCommandWord(unsigned(id), unsigned(args.size() - 1)), {});
    }
    if (mnemonic == "exit" || mnemonic == "resume" || mnemonic == "control") {
        // The machine's control command: argument 0 chooses (0 return, 4 resume point).
        Operand v;
        if (mnemonic == "control") {
            if (args.size() != 1) Fail("control takes a value");
            v = ParseOperand(args[0]);
        } else {
            if (!args.empty()) Fail(mnemonic + " takes no operands");
            // v keeps its default kind, a plain immediate, so only the value has to be chosen.
            v.value = mnemonic == "exit" ? kControlReturn : kControlResumePoint;
        }
        EmitMov(kArgRegBase, v);
        return Emit(MakeCommandWord(kControlCommandId, 1), {});
    }
    Fail("unknown instruction: " + mnemonic);
}

// Gives the number to encode for an operand. It needs every statement's offset, so Build calls it
// only after the layout loop. A string seen for the first time is added here, which can still
// lengthen the pool or the string list.
int32_t Assembler::Resolve(const Operand& o, const Stmt& s) {
    switch (o.ref) {
    case Ref::kNone: return o.value;
    case Ref::kString: return int32_t(StringNumber(o.text));
    case Ref::kPool: return int32_t(PoolOffset(o.text));
    case Ref::kStringName: {
        auto it = stringNames_.find(o.text);
        if (it == stringNames_.end()) Fail("unknown string: $" + o.text);
        return int32_t(it->second);
    }
    case Ref::kPoolName: {
        auto it = poolNames_.find(o.text);
        if (it == poolNames_.end()) Fail("unknown pool string: &" + o.text);
        return int32_t(it->second);
    }
    case Ref::kLabelIndex: {
        auto it = labelIndex_.find(Lower(o.text));
        if (it == labelIndex_.end()) Fail("unknown label: " + o.text);
        return it->second;
    }
    case Ref::kTarget: {
        auto it = targets_.find(o.text);
        if (it == targets_.end()) Fail("unknown jump target: " + o.text);
        uint32_t at = it->second < stmts_.size() ? stmts_[it->second].offset : 0;
        if (it->second >= stmts_.size()) {
            // A target after the last statement: the end of the code.
            const Stmt& last = stmts_.back();
            at = last.offset + uint32_t(last.isRaw ? last.raw.size() : 2);
            for (const Operand& op : last.ops) at += OperandBytes(op.kind);
        }
        // Displacements count from just after the instruction word, not from the end of the
        // operands. A jump at offset 10 to offset 20 gives 20 - 12 = 8, and one back to offset 4
        // gives -8.
        int64_t d = int64_t(at) - (int64_t(s.offset) + 2);
        if (d < -32768 || d > 32767) Fail("jump target too far: " + o.text);
        return int32_t(d);
    }
    }
    return 0;
}

std::vector<uint8_t> Assembler::Build() {
    line_ = 0;
    // Works in the order offsets, code, label table, names, image. Each step uses the results of
    // those before it.
    if (labels_.empty()) Fail("no .label in the source");
    // Layout of the code block.
    std::vector<uint8_t> code;
    uint32_t at = 0;
    // Sizes come from the operand kinds alone, so all offsets are settled before any value is
    // resolved and forward jumps need no second try.
    for (Stmt& s : stmts_) {
        s.offset = at;
        if (s.isRaw) {
            at += uint32_t(s.raw.size());
            continue;
        }
        at += 2;
        for (size_t i = 0; i < s.ops.size(); ++i) {
            // The first operand of a branch is always sized as a plain immediate, whatever its own
            // kind. The encoding loop below repeats this choice and must stay the same, or the
            // bytes written would no longer match the offsets.
            unsigned kind = WordClass(s.word) == kClassBranch && i == 0 ? kKindImm : s.ops[i].kind;
            at += OperandBytes(kind);
        }
    }
    uint32_t codeSize = at;
    // Resolving may add strings, so the pool and the string list are complete only after this
    // loop; their sections are written after it for that reason.
    for (Stmt& s : stmts_) {
        line_ = s.line;
        if (s.isRaw) {
            plat::PutBytes(code, s.raw.data(), s.raw.size());
            continue;
        }
        plat::PutU16(code, s.word);
        for (size_t i = 0; i < s.ops.size(); ++i) {
            unsigned kind = WordClass(s.word) == kClassBranch && i == 0 ? kKindImm : s.ops[i].kind;
            int32_t v = Resolve(s.ops[i], s);
            // Casting keeps the low byte, so a negative register number is stored in two's
            // complement: -1 becomes 0xFF.
            if (OperandBytes(kind) == 1) code.push_back(uint8_t(v));
            else plat::PutU16(code, uint16_t(v));
        }
    }

    line_ = 0;
    // Labels: from their first statement to the next label's (or the end of the code).
    std::vector<std::pair<uint32_t, uint32_t>> table;
    for (size_t i = 0; i < labels_.size(); ++i) {
        uint32_t start = labels_[i].firstStmt < stmts_.size() ? stmts_[labels_[i].firstStmt].offset : codeSize;
        // Labels at offsets 0 and 12 in 30 bytes of code get lengths 12 and 18. Two labels before
        // the same statement share its offset, and the first of them gets length 0.
        uint32_t next = i + 1 < labels_.size() && labels_[i + 1].firstStmt < stmts_.size()
                            ? stmts_[labels_[i + 1].firstStmt].offset
                            : codeSize;
        // A .length value changes only what the table says; the next label still starts at its own
        // statement.
        table.push_back({start, labels_[i].length ? *labels_[i].length : next - start});
    }
    std::vector<uint8_t> names;
    uint32_t nameCount = 0;
    // One entry is the name, a NUL and the 16-bit label index. The index is stored because hidden
    // labels and aliases break any match between name order and label order.
    auto addName = [&](const std::string& name, int index) {
        plat::PutBytes(names, name.data(), name.size());
        names.push_back(0);
        plat::PutU16(names, uint16_t(index));
        ++nameCount;
    };
    for (size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i].named) addName(labels_[i].name, int(i));
    for (const auto& [name, label] : aliases_) {
        // An alias adds a second name for an existing index and no row in the label table.
        auto it = labelIndex_.find(Lower(label));
        if (it == labelIndex_.end()) Fail(".alias names an unknown label: " + label);
        addName(name, it->second);
    }

    // The image: header, label table, label names, code, pool, string index, string data.
    size_t headerSize = current_ ? kHeaderSize : kOldHeaderSize;
    // The header starts as zeros, and its fields are filled in as each section's position becomes
    // known.
    std::vector<uint8_t> image(headerSize, 0);
    std::memcpy(image.data(), magic_.data(), kMagicSize);
    // Writes into the header already in place, low byte first, unlike PutU32, which appends to the
    // end.
    auto setU32 = [&](size_t field, size_t v) {
        if (v > 0xFFFFFFFFu) Fail("image too large");
        for (int k = 0; k < 4; ++k) image[field + k] = uint8_t(v >> (8 * k));
    };
    // The current image size is the offset of the section about to be appended, so each of these
    // calls has to come before the bytes of its section.
    setU32(kOffLabelTable, image.size());
    for (auto [start, length] : table) {
        plat::PutU32(image, start);
        plat::PutU32(image, length);
    }
    setU32(kOffLabelNames, image.size());
    setU32(kOffLabelNameCount, nameCount);
    plat::PutBytes(image, names.data(), names.size());
    setU32(kOffCode, image.size());
    plat::PutBytes(image, code.data(), code.size());
    setU32(kOffPool, image.size());
    plat::PutBytes(image, pool_.data(), pool_.size());
    // The older layout ends with the pool, where StringNumber has already put its strings.
    if (current_) {
        std::vector<uint8_t> data;
        setU32(kOffStringIndex, image.size());
        setU32(kOffStringCount, strings_.size());
        for (const std::string& s : strings_) {
            // Offsets count from the start of the string data and are read before the text is
            // added. "ab" and "cde" give the pairs 0, 2 and 2, 3; no NUL is stored, as the length
            // marks the end.
            plat::PutU32(image, uint32_t(data.size()));
            plat::PutU32(image, uint32_t(s.size()));
            plat::PutBytes(data, s.data(), s.size());
        }
        setU32(kOffStringData, image.size());
        plat::PutBytes(image, data.data(), data.size());
    }
    if (image.size() > kImageAreaSize) Fail("image larger than the machine's 131072-byte image area");
    return image;
}

}  // namespace

bool YxAssemble(std::string_view source, std::vector<uint8_t>& image, std::string& error,
                YxSourceEncoding encoding) {
    image.clear();
    error.clear();
    // A byte order mark is removed under every setting, but it decides the encoding only when that
    // was left automatic.
    if (source.size() >= 3 && std::memcmp(source.data(), "\xEF\xBB\xBF", 3) == 0) {
        source.remove_prefix(3);
        if (encoding == YxSourceEncoding::kAuto) encoding = YxSourceEncoding::kUtf8;
    }
    // Plain ASCII passes as UTF-8 and comes out the same either way. Shift-JIS text is recognised
    // by failing the UTF-8 check.
    if (encoding == YxSourceEncoding::kAuto)
        encoding = ValidUtf8(source) ? YxSourceEncoding::kUtf8 : YxSourceEncoding::kShiftJis;
    // From here on the text is Shift-JIS, which the lead-byte checks in the parsing functions rely
    // on.
    std::string text = encoding == YxSourceEncoding::kUtf8 ? plat::Utf8ToCp932(source) : std::string(source);

    // Declared outside the try block so that the handler can still ask it for the line.
    Assembler as(true);
    try {
        int number = 0;
        size_t pos = 0;
        // With <= the last line is read even without a line feed after it. An empty source still
        // passes one empty line, and then Build fails for want of a label.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) nl = text.size();
            as.Line(++number, text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        image = as.Build();
    } catch (const AsmError& e) {
        image.clear();
        int line = as.CurrentLine();
        error = line ? "line " + std::to_string(line) + ": " + e.what : e.what;
        return false;
    }
    return true;
}
