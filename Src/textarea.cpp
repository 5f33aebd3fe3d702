#include "Src/textarea.h"

#include <algorithm>
#include <cstring>

#include "Draw/Graphic.h"
#include "Script/yx.h"
#include "Src/bitmapfont.h"

// ---- tables -----------------------------------------------------------------------------------

const unsigned char KINSOKU_LINE_START[KINSOKU_LINE_START_COUNT][2] = {
    {0x81, 0x41}, {0x81, 0x42}, {0x81, 0x43}, {0x81, 0x44}, {0x81, 0x45}, {0x81, 0x46}, {0x81, 0x47},
    {0x81, 0x48}, {0x81, 0x49}, {0x81, 0x4A}, {0x81, 0x4B}, {0x81, 0x66}, {0x81, 0x68}, {0x81, 0x8C},
    {0x81, 0x8D}, {0x81, 0x6A}, {0x81, 0x6C}, {0x81, 0x6E}, {0x81, 0x70}, {0x81, 0x72}, {0x81, 0x74},
    {0x81, 0x76}, {0x81, 0x78}, {0x81, 0x7A}, {0x81, 0x84}, {0x81, 0x93}, {0x82, 0x9F}, {0x82, 0xA1},
    {0x82, 0xA3}, {0x82, 0xA5}, {0x82, 0xA7}, {0x82, 0xE1}, {0x82, 0xE3}, {0x82, 0xE5}, {0x82, 0xC1},
    {0x83, 0x40}, {0x83, 0x42}, {0x83, 0x44}, {0x83, 0x46}, {0x83, 0x48}, {0x83, 0x83}, {0x83, 0x85},
    {0x83, 0x87}, {0x83, 0x62}, {0x81, 0x58}, {0x81, 0x54}, {0x81, 0x55}, {0x81, 0x52}, {0x81, 0x53},
    {0x81, 0x5B}, {0x81, 0x60}, {0x84, 0x9F}, {0x81, 0x63},
};

const unsigned char KINSOKU_LINE_END[KINSOKU_LINE_END_COUNT][2] = {
    {0x81, 0x65}, {0x81, 0x67}, {0x81, 0x69}, {0x81, 0x6B}, {0x81, 0x6D}, {0x81, 0x6F}, {0x81, 0x71},
    {0x81, 0x73}, {0x81, 0x75}, {0x81, 0x77}, {0x81, 0x79}, {0x81, 0x83}, {0x81, 0x90}, {0x81, 0x8F},
};

namespace {

const uint16_t kFullWidthSpace = 0x8140;

enum EscapeKind { ESC_NONE, ESC_CLEAR, ESC_PAGE, ESC_WAIT };

// One escape at p: its kind and length (0 when p does not begin one). A backslash begins an
// escape only as "\l", "\p", or "\w<" with a ">" further on.
int EscapeAt(const char* p, const char* end, EscapeKind* kind) {
    *kind = ESC_NONE;
    if (end - p < 2 || p[0] != '\\') return 0;
    if (p[1] == 'l') {
        *kind = ESC_CLEAR;
        return 2;
    }
    if (p[1] == 'p') {
        *kind = ESC_PAGE;
        return 2;
    }
    if (p[1] == 'w' && end - p >= 3 && p[2] == '<') {
        const void* close = memchr(p + 3, '>', static_cast<size_t>(end - (p + 3)));
        if (!close) return 0;
        *kind = ESC_WAIT;
        return static_cast<int>(static_cast<const char*>(close) - p) + 1;
    }
    return 0;
}

// Bytes of the line break at p: CR, LF, CR LF or LF CR; 0 when none.
int BreakAt(const char* p, const char* end) {
    if (p >= end || (*p != '\r' && *p != '\n')) return 0;
    if (end - p >= 2 && (p[1] == '\r' || p[1] == '\n') && p[1] != p[0]) return 2;
    return 1;
}

// Bytes of the character at p of a normalised text: 2, or what is left at its very end.
int CharAt(const char* p, const char* end) { return end - p >= 2 ? 2 : static_cast<int>(end - p); }

bool InTable(const unsigned char (*table)[2], int count, const char* p, const char* end) {
    if (end - p < 2) return false;
    const unsigned char lead = static_cast<unsigned char>(p[0]);
    const unsigned char trail = static_cast<unsigned char>(p[1]);
    for (int i = 0; i < count; ++i) {
        if (table[i][0] == lead && table[i][1] == trail) return true;
    }
    return false;
}

bool IsLineEndForbidden(const char* p, const char* end) {
    return InTable(KINSOKU_LINE_END, KINSOKU_LINE_END_COUNT, p, end);
}

void PutCode(std::string& out, uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

int CountInTable(const unsigned char (*table)[2], int count, const char* p, const char* end) {
    int n = 0;
    while (p < end) {
        const int e = CTextArea::GetEscapeLength(p, end);
        if (e > 0) {
            p += e;
            continue;
        }
        if (BreakAt(p, end) || !InTable(table, count, p, end)) break;
        ++n;
        p += 2;
    }
    return n;
}

}  // namespace

// ---- normalisation and layout -----------------------------------------------------------------

void NormalizeText(std::string& out, const char* text) {
    if (!text) return;
    const char* p = text;
    const char* end = text + strlen(text);
    while (p < end) {
        const int e = CTextArea::GetEscapeLength(p, end);
        if (e > 0) {
            out.append(p, static_cast<size_t>(e));
            p += e;
            continue;
        }
        const int b = BreakAt(p, end);
        if (b > 0) {
            out.append(p, static_cast<size_t>(b));
            p += b;
            continue;
        }
        uint16_t code = 0;
        const int used = std::max(1, yxToFullWidthChar(p, &code));
        if (code > 0xFF && (code & 0xFF) != 0) {
            PutCode(out, code);
        } else if (code > 0xFF) {
            // A lead byte cut off by the end of the text: a blank cell, never a zero byte.
            PutCode(out, kFullWidthSpace);
        }
        // Anything else has no full-width form (control bytes, 0x7F, 0xA0, a lone voicing
        // mark) and is left out.
        p += used;
    }
}

int CTextArea::GetEscapeLength(const char* p, const char* end) {
    int total = 0;
    EscapeKind kind;
    while (int n = EscapeAt(p + total, end, &kind)) total += n;
    return total;
}

int CTextArea::ParseWait(const char* p, const char* end, int* n) {
    EscapeKind kind;
    const int len = EscapeAt(p, end, &kind);
    if (kind != ESC_WAIT) return 0;
    int value = 0;
    for (const char* d = p + 3; d < p + len && *d >= '0' && *d <= '9'; ++d) {
        value = std::min(value * 10 + (*d - '0'), TEXT_WAIT_MAX);
    }
    if (n) *n = value;
    return len;
}

int CTextArea::CountNotAtLineStart(const char* p, const char* end) {
    return CountInTable(KINSOKU_LINE_START, KINSOKU_LINE_START_COUNT, p, end);
}

int CTextArea::CountNotAtLineEnd(const char* p, const char* end) {
    return CountInTable(KINSOKU_LINE_END, KINSOKU_LINE_END_COUNT, p, end);
}

int CTextArea::CountVisibleChars(const std::string& line) {
    const char* p = line.data();
    const char* end = p + line.size();
    int n = 0;
    while (p < end) {
        if (int e = GetEscapeLength(p, end)) {
            p += e;
        } else if (int b = BreakAt(p, end)) {
            p += b;
        } else {
            p += CharAt(p, end);
            ++n;
        }
    }
    return n;
}

void CTextArea::HangChar(std::string& line, const char* p, const char* end) {
    if (p < end) line.append(p, static_cast<size_t>(end - p));
}

int CTextArea::PullDown(std::string& line) {
    // Where each character of the line begins and ends, escapes left out.
    const char* base = line.data();
    const char* end = base + line.size();
    std::vector<std::pair<size_t, size_t>> chars;
    for (const char* p = base; p < end;) {
        if (int e = GetEscapeLength(p, end)) {
            p += e;
            continue;
        }
        const int len = std::max(1, CharAt(p, end));
        chars.emplace_back(static_cast<size_t>(p - base), static_cast<size_t>(len));
        p += len;
    }
    if (chars.size() < 2) return 0;
    for (size_t i = chars.size() - 2; i >= 1; --i) {
        if (!IsLineEndForbidden(base + chars[i].first, end)) {
            const size_t cut = chars[i].first + chars[i].second;
            const int moved = static_cast<int>(line.size() - cut);
            line.resize(cut);
            return moved;
        }
    }
    return 0;
}

std::vector<std::string> CTextArea::LayoutText(const std::string& text, int charsPerLine, size_t fixedEnd,
                                               std::vector<size_t>* starts) {
    std::vector<std::string> lines;
    std::vector<size_t> lineStarts;
    const auto emit = [&](size_t start, size_t length) {
        lines.emplace_back(text, start, length);
        lineStarts.push_back(start);
    };
    const char* base = text.data();
    const char* end = base + text.size();
    const size_t size = text.size();
    size_t pos = 0;
    size_t lineStart = 0;
    size_t lastEnd = 0;  // where the last line ends in the text, after an automatic break
    int column = 1;
    bool hardBreak = true;

    for (;;) {
        if (pos >= size) {
            emit(lineStart, std::string::npos);
            break;
        }
        const char* p = base + pos;
        if (int e = GetEscapeLength(p, end)) {
            pos += static_cast<size_t>(e);
            continue;
        }
        if (int b = BreakAt(p, end)) {
            if (pos > lineStart) emit(lineStart, pos - lineStart);
            column = 1;
            pos += static_cast<size_t>(b);
            lineStart = pos;
            hardBreak = true;
            continue;
        }
        const size_t len = static_cast<size_t>(CharAt(p, end));

        // Line-start rule: a character that may not begin a line hangs on the line before,
        // or, with more of them following, the end of that line comes down with them. This
        // applies only after an automatic break, where the line before ends at lineStart.
        if (column == 1 && !hardBreak && !lines.empty()) {
            std::string& last = lines.back();
            const int h = CountNotAtLineStart(p, end);
            // One drawn already hangs where it was drawn, whatever follows it now.
            const bool hangs = h == 1 || (h >= 2 && pos < fixedEnd);
            if (hangs && CountVisibleChars(last) < charsPerLine + 1 && last.size() >= 2) {
                HangChar(last, base + lineStart, p + len);
                pos += len;
                lineStart = lastEnd = pos;
                continue;
            }
            if (h >= 2) {
                // Characters before fixedEnd are on screen already: they stay where they
                // were drawn, and the line-start characters begin this line instead.
                std::string cut = last;
                const int moved = PullDown(cut);
                if (moved > 0 && lastEnd - static_cast<size_t>(moved) >= fixedEnd) {
                    last = std::move(cut);
                    // The moved bytes are the end of the line before; lay them out again at
                    // the start of this line. The line before is shorter each time, so this
                    // ends.
                    lastEnd -= static_cast<size_t>(moved);
                    pos = lineStart = lastEnd;
                    continue;
                }
            }
        }

        if (column == charsPerLine) {
            if (column > 1 && IsLineEndForbidden(p, end)) {
                // An opening bracket never ends a line; it begins the next one. (A line that
                // holds nothing yet takes it, or a one-character line would never end.)
                emit(lineStart, pos - lineStart);
                lineStart = lastEnd = pos;
            } else {
                size_t stop = pos + len;
                stop += static_cast<size_t>(GetEscapeLength(base + stop, end));
                emit(lineStart, stop - lineStart);
                pos = lineStart = lastEnd = stop;
            }
            column = 1;
            hardBreak = false;
            continue;
        }
        ++column;
        pos += len;
    }
    if (starts) *starts = std::move(lineStarts);
    return lines;
}

// ---- the text area ----------------------------------------------------------------------------

CTextArea::CTextArea()
    : m_font(nullptr),
      m_layer(nullptr),
      m_originX(0),
      m_originY(0),
      m_pitchX(0),
      m_pitchY(0),
      m_glyphWidth(0),
      m_glyphHeight(0),
      m_columns(0),
      m_rows(0),
      m_charsPerLine(0),
      m_penX(0),
      m_penY(0),
      m_line(0),
      m_offset(0),
      m_column(0),
      m_wait(0),
      m_waitCounter(0),
      m_textR(255),
      m_textG(255),
      m_textB(255),
      m_edgeR(0),
      m_edgeG(0),
      m_edgeB(0),
      m_hold(0),
      m_area{0, 0, 0, 0},
      m_record(1),
      m_batch(0) {}

CTextArea::~CTextArea() { Reset(); }

void CTextArea::Reset() {
    m_text.clear();
    m_lines.clear();
    m_lineStarts.clear();
    m_drawn.clear();
    m_font = nullptr;
    m_layer = nullptr;
    m_layerLink.SetLayer(nullptr);
    m_originX = m_originY = 0;
    m_pitchX = m_pitchY = 0;
    m_glyphWidth = m_glyphHeight = 0;
    m_columns = m_rows = m_charsPerLine = 0;
    m_penX = m_penY = 0;
    m_wait = 0;
    m_hold = 0;
    m_area = RECT{0, 0, 0, 0};
    m_textR = m_textG = m_textB = 255;
    m_edgeR = m_edgeG = m_edgeB = 0;
    m_record = 1;
}

int CTextArea::Attach(CBitmapFont* font, CLayer* layer) {
    m_layerLink.SetLayer(layer);
    return AttachLink(font, layer ? &m_layerLink : nullptr);
}

int CTextArea::AttachLink(CBitmapFont* font, CTextLayerLink* link) {
    m_font = font;
    m_layer = link;
    m_glyphWidth = m_glyphHeight = 0;
    if (font) font->GetGlyphSize(&m_glyphWidth, &m_glyphHeight);
    return 1;
}

int CTextArea::SetArea(int left, int top, int right, int bottom, int pitchX, int pitchY) {
    if (!m_font || pitchX <= 0 || pitchY <= 0) return 0;
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    const int64_t extraX = m_glyphWidth > pitchX ? m_glyphWidth - pitchX : 0;
    const int64_t extraY = m_glyphHeight > pitchY ? m_glyphHeight - pitchY : 0;
    const int64_t columns = (width - extraX) / pitchX;
    const int64_t rows = (height - extraY) / pitchY;
    if (columns <= 1 || rows <= 0) return 0;
    m_columns = static_cast<int32_t>(std::min<int64_t>(columns, INT32_MAX));
    m_rows = static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
    m_charsPerLine = m_columns - 1;
    m_originX = static_cast<int32_t>(left + ((width - extraX) % pitchX) / 2);
    m_originY = static_cast<int32_t>(top + ((height - extraY) % pitchY) / 2);
    m_pitchX = pitchX;
    m_pitchY = pitchY;
    m_area = RECT{left, top, right, bottom};
    return 1;
}

void CTextArea::Layout() {
    std::string normalized;
    NormalizeText(normalized, m_text.c_str());
    // The lines the reveal has left are on screen as they are: they keep what they hold, and
    // the text is laid out again from the start of the line being revealed, so that nothing
    // appended can join a line the pen has left (where it would never be drawn). Within that
    // line, what the reveal has passed is drawn (and recorded) already; the new layout must
    // not move it to a later line, where it would be drawn a second time.
    size_t kept = 0;
    size_t from = 0;
    size_t revealed = 0;
    if (m_line >= 0 && static_cast<size_t>(m_line) < m_lineStarts.size()) {
        if (m_line > 0) {
            kept = static_cast<size_t>(m_line);
            from = std::min(m_lineStarts[kept], normalized.size());
        }
        revealed = m_lineStarts[m_line] + static_cast<size_t>(std::max<int32_t>(m_offset, 0)) - from;
    }
    std::vector<size_t> starts;
    std::vector<std::string> lines = LayoutText(normalized.substr(from), m_charsPerLine, revealed, &starts);
    m_lines.resize(kept);
    m_lineStarts.resize(kept);
    for (size_t i = 0; i < lines.size(); ++i) {
        m_lines.push_back(std::move(lines[i]));
        m_lineStarts.push_back(from + starts[i]);
    }
    // A new layout can shorten the line being revealed (its end pulled down to the next
    // line) or, in principle, the text; the reveal position never points past it.
    if (m_lines.empty()) {
        m_lines.emplace_back();
        m_lineStarts.assign(1, 0);
    }
    if (m_line < 0) m_line = 0;
    if (static_cast<size_t>(m_line) >= m_lines.size()) {
        m_line = static_cast<int32_t>(m_lines.size() - 1);
        m_offset = static_cast<int32_t>(m_lines[m_line].size());
    }
    m_offset = std::clamp<int32_t>(m_offset, 0, static_cast<int32_t>(m_lines[m_line].size()));
}

int CTextArea::SetText(const char* text) {
    if (m_text.empty()) {
        m_text = text ? text : "";
        m_lineStarts.clear();  // the text before has no line the reveal has left or passed
        ResetPen();
    } else if (text) {
        m_text += text;
    }
    Layout();
    return 1;
}

void CTextArea::ResetPen() {
    m_penX = m_originX;
    m_penY = m_originY;
    m_line = 0;
    m_offset = 0;
    m_column = 1;
    m_waitCounter = 0;
}

int CTextArea::Step() { return StepOnce(false); }

int CTextArea::StepOnce(bool ignoreWait) {
    if (m_hold) return TEXT_STEP_WAIT;
    if (m_text.empty()) return TEXT_STEP_END;
    if (!ignoreWait) {
        ++m_waitCounter;
        if (m_waitCounter < m_wait) return TEXT_STEP_DRAWN;
    }
    m_waitCounter = 0;

    for (;;) {
        if (m_lines.empty() || m_line < 0 || static_cast<size_t>(m_line) >= m_lines.size()) return TEXT_STEP_END;
        const std::string& line = m_lines[m_line];
        const char* base = line.data();
        const char* end = base + line.size();
        if (m_offset < 0) m_offset = 0;
        if (static_cast<size_t>(m_offset) >= line.size()) {
            if (static_cast<size_t>(m_line) + 1 >= m_lines.size()) return TEXT_STEP_END;
            ++m_line;
            m_offset = 0;
            m_column = 1;
            m_penX = m_originX;
            if (m_rows <= 0) {
                m_penY += m_pitchY;
                continue;
            }
            // The row follows from the line, so the pen stays inside the area whatever a new
            // layout did to the lines before.
            m_penY = m_originY + (m_line % m_rows) * m_pitchY;
            if (m_line % m_rows == 0) {
                m_waitCounter = 0;
                return TEXT_STEP_PAGE;
            }
            continue;
        }
        const char* p = base + m_offset;
        EscapeKind kind;
        if (const int e = EscapeAt(p, end, &kind)) {
            m_offset += e;
            if (kind == ESC_CLEAR) {
                m_text.clear();
                ClearArea();
                return TEXT_STEP_END;
            }
            if (kind == ESC_PAGE) return TEXT_STEP_WAIT;
            int n = 0;
            ParseWait(p, end, &n);
            m_wait = n;
            continue;
        }
        const int len = CharAt(p, end);
        if (len < 2 || static_cast<unsigned char>(p[0]) < 0x80) {
            // Nothing else stays in a normalised line; step over it rather than trust it.
            m_offset += std::max(1, len);
            continue;
        }
        if (m_column == 1 && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40) {
            // Leading full-width spaces take no column and are not drawn.
            Record(p);
            m_offset += 2;
            continue;
        }
        DrawAtPen(p);
        Record(p);
        ++m_column;
        m_offset += 2;
        m_penX += m_pitchX;
        return TEXT_STEP_DRAWN;
    }
}

int CTextArea::ShowAll() {
    // Steps straight through: the wait escape slows a reveal, not a page shown whole. Every
    // cell lies inside the area, so the area marked once afterwards stands for the cells and
    // spares the rectangle lists a merge per character. (Each cell is still announced before
    // it is drawn: a texture takes the announced rectangle with its next lock only.)
    m_batch = 1;
    int r;
    while ((r = StepOnce(true)) == TEXT_STEP_DRAWN) {
    }
    m_batch = 0;
    if (m_layer) m_layer->TextRectDrawn(&m_area);
    return r;
}

void CTextArea::Record(const char* code) {
    if (!m_record || m_drawn.size() + 2 > TEXT_DRAWN_MAX) return;
    m_drawn.append(code, 2);
}

void CTextArea::DrawAtPen(const char* code) {
    if (!m_layer) return;
    const RECT cell = {m_penX, m_penY, m_penX + m_glyphWidth, m_penY + m_glyphHeight};
    m_layer->BeginTextRect(&cell);
    CGraphic* surface = m_layer->GetTextSurface();
    if (m_font && surface) {
        m_font->DrawChar(surface, m_penX, m_penY, code, m_textR, m_textG, m_textB, m_edgeR, m_edgeG, m_edgeB);
    }
    if (!m_batch) m_layer->TextRectDrawn(&cell);
}

void CTextArea::Clear() {
    m_text.clear();
    ClearArea();
}

void CTextArea::ClearArea() {
    if (!m_layer) return;
    m_layer->BeginTextRect(&m_area);
    if (CGraphic* surface = m_layer->GetTextSurface()) {
        RECT rc = m_area;  // Fill clips the rectangle it is given
        surface->Fill(0, &rc);
    }
    m_layer->TextRectCleared(&m_area);
}

void CTextArea::ClearDrawnText() { m_drawn.clear(); }

void CTextArea::SetTextColor(COLORREF color) {
    m_textR = GetRValue(color);
    m_textG = GetGValue(color);
    m_textB = GetBValue(color);
}

void CTextArea::SetEdgeColor(COLORREF color) {
    m_edgeR = GetRValue(color);
    m_edgeG = GetGValue(color);
    m_edgeB = GetBValue(color);
}

void CTextArea::GetTextColor(COLORREF* out) const {
    if (out) *out = RGB(m_textR, m_textG, m_textB);
}

void CTextArea::GetEdgeColor(COLORREF* out) const {
    if (out) *out = RGB(m_edgeR, m_edgeG, m_edgeB);
}

void CTextArea::SetTextColorRGB(int r, int g, int b) {
    m_textR = static_cast<uint8_t>(r);
    m_textG = static_cast<uint8_t>(g);
    m_textB = static_cast<uint8_t>(b);
}

void CTextArea::SetEdgeColorRGB(int r, int g, int b) {
    m_edgeR = static_cast<uint8_t>(r);
    m_edgeG = static_cast<uint8_t>(g);
    m_edgeB = static_cast<uint8_t>(b);
}

void CTextArea::GetOrigin(int* x, int* y) const {
    if (x) *x = m_originX;
    if (y) *y = m_originY;
}

void CTextArea::GetPen(int* x, int* y) const {
    if (x) *x = m_penX;
    if (y) *y = m_penY;
}
