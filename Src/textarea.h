// Text areas: Japanese text in the bitmap font inside a rectangle of a screen layer, broken
// into lines by the line-breaking rules (kinsoku), with the escapes "\l" (clear), "\p" (page
// wait) and the wait escape (backslash, "w<", a number, ">"), revealed one character a step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/WinTypes.h"

class CBitmapFont;
class CGraphic;
class CLayer;

// What a text area needs of the layer it draws on: the surface and the three rectangle lists
// that carry its changes to the next frame (the layer's redraw and coverage lists and the
// compositor's dirty list). CLayerTextLink serves it from a screen layer; tests and benchmarks
// serve it from a plain surface.
class CTextLayerLink {
public:
    virtual ~CTextLayerLink() = default;
    // The surface the text is drawn into, or null.
    virtual CGraphic* GetTextSurface() = 0;
    // Called before rc of the surface changes, so that a texture-backed surface knows which
    // part to upload.
    virtual void BeginTextRect(const RECT* rc) { (void)rc; }
    // rc was drawn: the compositor's dirty list and the layer's redraw and coverage lists.
    virtual void TextRectDrawn(const RECT* rc) = 0;
    // rc was cleared to transparent: out of the layer's redraw list, into its coverage list
    // and the compositor's dirty list.
    virtual void TextRectCleared(const RECT* rc) = 0;
};

// A screen layer as a text area's link: its surface, the compositor's dirty list (when there
// is a compositor) and the layer's redraw and coverage lists; in Direct3D mode each changed
// rectangle is announced to the texture before the lock that changes it.
class CLayerTextLink : public CTextLayerLink {
public:
    explicit CLayerTextLink(CLayer* layer = nullptr) : m_layer(layer) {}
    void SetLayer(CLayer* layer) { m_layer = layer; }
    CLayer* GetLayer() const { return m_layer; }
    CGraphic* GetTextSurface() override;
    void BeginTextRect(const RECT* rc) override;
    void TextRectDrawn(const RECT* rc) override;
    void TextRectCleared(const RECT* rc) override;

private:
    CLayer* m_layer;
};

// The two line-breaking tables, as 2-byte Shift-JIS codes.
#define KINSOKU_LINE_START_COUNT 53
#define KINSOKU_LINE_END_COUNT 14
extern const unsigned char KINSOKU_LINE_START[KINSOKU_LINE_START_COUNT][2];
extern const unsigned char KINSOKU_LINE_END[KINSOKU_LINE_END_COUNT][2];

// Results of CTextArea::Step and CTextArea::ShowAll.
#define TEXT_STEP_DRAWN 0     // a character was drawn, or the wait is not over
#define TEXT_STEP_WAIT 1      // held, or a page wait "\p" was reached
#define TEXT_STEP_END 2       // nothing (more) to show
#define TEXT_STEP_PAGE 3      // the page is full

// The largest number a wait escape can set; a larger one is taken as this (a character every
// 999 steps is already more than sixteen seconds at the game's frame rate).
#define TEXT_WAIT_MAX 999
// The drawn-text record stops growing here.
#define TEXT_DRAWN_MAX 0xFFFF

// Appends text to out with every character as one 2-byte code: escape runs and line breaks
// are copied unchanged, ASCII and half-width katakana become their full-width forms. Bytes
// without a full-width form (control bytes other than CR and LF, 0x7F, 0xA0, a lone
// half-width voicing mark) are left out; a lead byte at the very end becomes a full-width
// space.
void NormalizeText(std::string& out, const char* text);

class CTextArea {
public:
    CTextArea();
    ~CTextArea();
    CTextArea(const CTextArea&) = delete;
    CTextArea& operator=(const CTextArea&) = delete;

    void Reset();
    // Attaches the font and the screen layer drawn on (g_Layer4 in the game); always 1.
    int Attach(CBitmapFont* font, CLayer* layer);
    // The same with any link in place of a layer.
    int AttachLink(CBitmapFont* font, CTextLayerLink* link);
    int SetArea(int left, int top, int right, int bottom, int pitchX, int pitchY);
    int SetText(const char* text);
    int Step();
    int ShowAll();
    void Clear();
    void ClearArea();
    void ClearDrawnText();
    void ResetPen();

    void SetTextColor(COLORREF color);
    void SetEdgeColor(COLORREF color);
    void GetTextColor(COLORREF* out) const;
    void GetEdgeColor(COLORREF* out) const;
    void SetTextColorRGB(int r, int g, int b);
    void SetEdgeColorRGB(int r, int g, int b);

    int IsHeld() const { return m_hold; }
    void SetHold(int hold) { m_hold = hold; }
    // While off, drawn characters are not added to the drawn-text record (a redraw of what
    // is already on screen).
    void SetRecordDrawnText(int on) { m_record = on ? 1 : 0; }

    const std::string& GetText() const { return m_text; }
    const std::string& GetDrawnText() const { return m_drawn; }
    const std::vector<std::string>& GetLines() const { return m_lines; }
    const RECT& GetArea() const { return m_area; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetCharsPerLine() const { return m_charsPerLine; }
    void GetOrigin(int* x, int* y) const;
    void GetPen(int* x, int* y) const;
    int GetLine() const { return m_line; }
    int GetOffset() const { return m_offset; }
    int GetColumn() const { return m_column; }
    int GetWait() const { return m_wait; }

    // Reading aids of the layout, on normalised text from p up to end.
    // Bytes of the escape run at p; 0 when none begins there.
    static int GetEscapeLength(const char* p, const char* end);
    // Reads a wait escape at p: its length, or 0 when none is there; *n receives the number
    // (clamped to TEXT_WAIT_MAX).
    static int ParseWait(const char* p, const char* end, int* n);
    // 2-byte characters from p in a line-breaking table, one after another (escapes between
    // them are passed over; a line break ends the count).
    static int CountNotAtLineStart(const char* p, const char* end);
    static int CountNotAtLineEnd(const char* p, const char* end);
    // Characters of a line, without escapes and line breaks.
    static int CountVisibleChars(const std::string& line);
    // Appends the bytes of a hanging character (and the escapes before it) to a line.
    static void HangChar(std::string& line, const char* p, const char* end);
    // Cuts the end of a line that must move down to the next line: after the last character
    // (from the second-to-last back to the second) that is neither an opening bracket of
    // KINSOKU_LINE_END nor an escape. Returns the number of bytes cut off, 0 when none.
    static int PullDown(std::string& line);

    // Lays out a normalised text into lines of at most charsPerLine characters (plus one
    // hanging character); the layout of SetText, open to tests. Nothing before the byte
    // fixedEnd is pulled down to a later line, nor leaves the line it hangs on; starts
    // receives where each line begins.
    static std::vector<std::string> LayoutText(const std::string& normalized, int charsPerLine,
                                               size_t fixedEnd = 0, std::vector<size_t>* starts = nullptr);

private:
    void Layout();
    int StepOnce(bool ignoreWait);
    void DrawAtPen(const char* code);
    void Record(const char* code);

    CBitmapFont* m_font;
    CTextLayerLink* m_layer;
    CLayerTextLink m_layerLink;  // m_layer points here when attached to a screen layer
    std::string m_text;
    std::vector<std::string> m_lines;
    std::vector<size_t> m_lineStarts;  // where each line begins in the normalised text
    std::string m_drawn;
    int32_t m_originX, m_originY;
    int32_t m_pitchX, m_pitchY;
    int32_t m_glyphWidth, m_glyphHeight;
    int32_t m_columns;
    int32_t m_rows;
    int32_t m_charsPerLine;
    int32_t m_penX, m_penY;
    int32_t m_line;
    int32_t m_offset;
    int32_t m_column;
    int32_t m_wait;
    int32_t m_waitCounter;
    uint8_t m_textR, m_textG, m_textB;
    uint8_t m_edgeR, m_edgeG, m_edgeB;
    int32_t m_hold;
    RECT m_area;
    int32_t m_record;
    int32_t m_batch;  // inside ShowAll: drawn cells are not marked one by one
};
