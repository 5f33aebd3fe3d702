// Text areas: normalisation, line breaking, escapes and the step-wise reveal. The texts are
// written as literals, which this build turns into the CP932 bytes the game's data holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Draw/Blit.h"
#include "Draw/DIB32.h"
#include "FontFixture.h"
#include "Src/GameState.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/textarea.h"

using fontfixture::GameFolder;
using fontfixture::RecordingLink;

namespace {

std::string Rep(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Normalized(const std::string& text) {
    std::string out;
    NormalizeText(out, text.c_str());
    return out;
}

// The lines of a layout joined with '/', a byte that is neither a trail byte nor in any
// escape of these cases.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "/";
        out += lines[i];
    }
    return out;
}

// A loaded font with the game's 29-pixel cells (the sheets themselves are tiny: nothing here
// looks at pixels) and the message area of the game: 25 characters a line, 4 rows.
class TextAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fontfixture::WriteSheets(folder_, 4));
        ASSERT_EQ(font_.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29), 1);
        area_.AttachLink(&font_, &link_);
        ASSERT_EQ(area_.SetArea(80, 493, 720, 594, 24, 24), 1);
    }

    // Steps until the reveal reports something other than a drawn character; the steps taken.
    int StepToStop(int* result, int limit = 10000) {
        int steps = 0;
        int r = TEXT_STEP_DRAWN;
        while (steps < limit && (r = area_.Step()) == TEXT_STEP_DRAWN) ++steps;
        *result = r;
        return steps;
    }

    GameFolder folder_;
    CBitmapFont font_;
    RecordingLink link_;
    CTextArea area_;
};

}  // namespace

TEST(TextNormalize, FullWidthFormsAndBytesWithoutOne) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ascii letters", "abc", "ａｂｃ"},
        {"space and quotes", " \"'`~", "　”’｀￣"},
        {"stray backslash", "\\x", "￥ｘ"},
        {"backslash at the end", "\\", "￥"},
        {"escapes stay", "\\p\\l\\w<3>", "\\p\\l\\w<3>"},
        {"wait without closing", "\\w<3", "￥ｗ＜３"},
        {"wait escape runs to the first closing", "\\w<1x>y", "\\w<1x>ｙ"},
        {"half-width kana with voicing marks", "ｶﾞｷﾊﾟｱ", "がきぱあ"},
        {"half-width punctuation", "｡｢｣､･ｰ", "。「」、・ー"},
        {"double-byte unchanged", "漢字", "漢字"},
        {"line breaks unchanged", "a\r\nb\n\rc\rd", "ａ\r\nｂ\n\rｃ\rｄ"},
        {"lead byte at the end", "a\x82", "ａ　"},
        {"control bytes and 0x7F dropped", "a\tb\x7F" "c\x01", "ａｂｃ"},
        {"0xA0 and lone voicing marks dropped", "\xA0\xDE\xDF" "a", "ａ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Normalized(c.in), c.out);
    }
}

TEST(TextLayout, LineBreakingTable) {
    const std::string a24 = Rep("あ", 24);
    const std::string a25 = Rep("あ", 25);
    struct Case {
        const char* name;
        std::string text;
        int perLine;
        std::string lines;
    };
    const Case cases[] = {
        {"26 ordinary characters break after 25", a25 + "い", 25, a25 + "/い"},
        {"a 26th 。 hangs in the last column", a25 + "。", 25, a25 + "。/"},
        {"。」 as 26th and 27th pull the 25th down", a24 + "い。」", 25, a24 + "/い。」"},
        {"an opening bracket 25th begins the next line", a24 + "「う", 25, a24 + "/「う"},
        {"the pull-down takes opening brackets along", Rep("あ", 23) + "「い。」", 25,
         Rep("あ", 23) + "/「い。」"},
        {"a second pull-down comes back to its cut, past the escape moved first",
         Rep("あ", 23) + "い\\pー、、", 25, Rep("あ", 23) + "/い\\pー、、"},
        {"an escape run after the 25th stays on its line", a25 + "\\p\\w<2>い", 25, a25 + "\\p\\w<2>/い"},
        {"no hanging after a line break", "あ\r\n。", 25, "あ/。"},
        {"nor with escapes after the break", "あ\r\n\\p\\w<1>。", 25, "あ/\\p\\w<1>。"},
        {"two breaks give no empty line", "A\r\n\r\nB", 25, "Ａ/Ｂ"},
        {"LF CR is one break", "A\n\rB", 25, "Ａ/Ｂ"},
        {"a text ending in a break has an empty last line", "あ\r\n", 25, "あ/"},
        {"an empty text is one empty line", "", 25, ""},
        {"ASCII becomes full width", "abc", 25, "ａｂｃ"},
        {"one character a line", "あい", 1, "あ/い/"},
        {"an opening bracket on a one-character line", "「「あ", 1, "「/「/あ/"},
        {"three line-start characters on short lines", "あいう、、、", 2, "あい/う、/、、/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joined(CTextArea::LayoutText(Normalized(c.text), c.perLine)), c.lines);
    }
}

TEST(TextLayout, ReadingAids) {
    const std::string s = Normalized("、。\\p」あ");
    const char* p = s.data();
    const char* end = p + s.size();
    EXPECT_EQ(CTextArea::CountNotAtLineStart(p, end), 3);  // the escape between is passed over
    EXPECT_EQ(CTextArea::CountNotAtLineEnd(p, end), 0);
    const std::string open = Normalized("「（あ");
    EXPECT_EQ(CTextArea::CountNotAtLineEnd(open.data(), open.data() + open.size()), 2);
    EXPECT_EQ(CTextArea::CountVisibleChars(s), 4);

    const std::string esc = "\\p\\w<12>\\lx";
    EXPECT_EQ(CTextArea::GetEscapeLength(esc.data(), esc.data() + esc.size()), 10);
    int n = -1;
    EXPECT_EQ(CTextArea::ParseWait(esc.data() + 2, esc.data() + esc.size(), &n), 6);
    EXPECT_EQ(n, 12);
    const std::string empty = "\\w<>";
    EXPECT_EQ(CTextArea::ParseWait(empty.data(), empty.data() + empty.size(), &n), 4);
    EXPECT_EQ(n, 0);
    const std::string huge = "\\w<99999999999999999999>";
    EXPECT_EQ(CTextArea::ParseWait(huge.data(), huge.data() + huge.size(), &n), static_cast<int>(huge.size()));
    EXPECT_EQ(n, TEXT_WAIT_MAX);

    std::string line = Normalized("あい「（う");
    EXPECT_EQ(CTextArea::PullDown(line), 6);  // 「（う come down, い stays
    EXPECT_EQ(line, Normalized("あい"));
    std::string shortLine = Normalized("あい");
    EXPECT_EQ(CTextArea::PullDown(shortLine), 0);
    std::string brackets = Normalized("あ「「う");
    EXPECT_EQ(CTextArea::PullDown(brackets), 0);  // the walk ends at the second character
}

TEST_F(TextAreaTest, GridOfTheGameAreas) {
    int x = 0, y = 0;
    EXPECT_EQ(area_.GetColumns(), 26);
    EXPECT_EQ(area_.GetCharsPerLine(), 25);
    EXPECT_EQ(area_.GetRows(), 4);
    area_.GetOrigin(&x, &y);
    EXPECT_EQ(x, 85);
    EXPECT_EQ(y, 493);

    CTextArea name;
    name.AttachLink(&font_, &link_);
    ASSERT_EQ(name.SetArea(37, 440, 266, 469, 24, 24), 1);
    EXPECT_EQ(name.GetColumns(), 9);
    EXPECT_EQ(name.GetRows(), 1);
    name.GetOrigin(&x, &y);
    EXPECT_EQ(x, 41);
    EXPECT_EQ(y, 440);

    CTextArea folder;
    folder.AttachLink(&font_, &link_);
    ASSERT_EQ(folder.SetArea(281, 196, 358, 225, 24, 24), 1);
    EXPECT_EQ(folder.GetColumns(), 3);
    EXPECT_EQ(folder.GetRows(), 1);

    CTextArea tiny;
    tiny.AttachLink(&font_, &link_);
    EXPECT_EQ(tiny.SetArea(0, 0, 52, 29, 24, 24), 0);  // one column only
    EXPECT_EQ(tiny.SetArea(0, 0, 100, 20, 24, 24), 0);  // no row
    EXPECT_EQ(tiny.SetArea(0, 0, 100, 100, 0, 24), 0);  // a zero pitch divides nothing
    CTextArea noFont;
    EXPECT_EQ(noFont.SetArea(80, 493, 720, 594, 24, 24), 0);
}

TEST_F(TextAreaTest, RevealDrawsCellByCellAndRecordsTheText) {
    area_.SetText("ab");
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(area_.Step(), TEXT_STEP_END);
    ASSERT_EQ(link_.drawn.size(), 2u);
    EXPECT_EQ(link_.drawn[0].left, 85);
    EXPECT_EQ(link_.drawn[0].top, 493);
    EXPECT_EQ(link_.drawn[0].right, 85 + 29);
    EXPECT_EQ(link_.drawn[0].bottom, 493 + 29);
    EXPECT_EQ(link_.drawn[1].left, 85 + 24);
    EXPECT_EQ(area_.GetDrawnText(), "ａｂ");

    // Appending continues on the same line after the last character.
    area_.SetText("c");
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(link_.drawn.back().left, 85 + 48);
    EXPECT_EQ(link_.drawn.back().top, 493);
    EXPECT_EQ(area_.GetDrawnText(), "ａｂｃ");
}

TEST_F(TextAreaTest, LeadingFullWidthSpacesTakeNoColumn) {
    area_.SetText("　　　あ\r\n　い");
    int r = 0;
    EXPECT_EQ(StepToStop(&r), 2);
    EXPECT_EQ(r, TEXT_STEP_END);
    ASSERT_EQ(link_.drawn.size(), 2u);
    EXPECT_EQ(link_.drawn[0].left, 85);
    EXPECT_EQ(link_.drawn[1].left, 85);
    EXPECT_EQ(link_.drawn[1].top, 493 + 24);
    EXPECT_EQ(area_.GetDrawnText(), "　　　あ　い");
}

TEST_F(TextAreaTest, FullPageStopsAndGoesOnAtTheOrigin) {
    area_.SetText("a\nb\nc\nd\ne");
    int r = 0;
    EXPECT_EQ(StepToStop(&r), 4);
    EXPECT_EQ(r, TEXT_STEP_PAGE);
    int x = 0, y = 0;
    area_.GetPen(&x, &y);
    EXPECT_EQ(x, 85);
    EXPECT_EQ(y, 493);
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(link_.drawn.back().top, 493);
    EXPECT_EQ(area_.Step(), TEXT_STEP_END);

    // With one row every line end is a full page.
    CTextArea name;
    name.AttachLink(&font_, &link_);
    ASSERT_EQ(name.SetArea(37, 440, 266, 469, 24, 24), 1);
    name.SetText("a\nb");
    EXPECT_EQ(name.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(name.Step(), TEXT_STEP_PAGE);
    EXPECT_EQ(name.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(name.Step(), TEXT_STEP_END);
}

TEST_F(TextAreaTest, PageWaitThenClear) {
    area_.SetText("ab\\p\\l");
    int r = 0;
    EXPECT_EQ(StepToStop(&r), 2);
    EXPECT_EQ(r, TEXT_STEP_WAIT);
    EXPECT_TRUE(link_.cleared.empty());
    EXPECT_EQ(area_.Step(), TEXT_STEP_END);  // the clear
    ASSERT_EQ(link_.cleared.size(), 1u);
    EXPECT_EQ(link_.cleared[0].left, 80);
    EXPECT_EQ(link_.cleared[0].bottom, 594);
    EXPECT_TRUE(area_.GetText().empty());
    EXPECT_EQ(area_.Step(), TEXT_STEP_END);

    area_.SetText("c");  // starts again at the origin
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(link_.drawn.back().left, 85);
    EXPECT_EQ(link_.drawn.back().top, 493);
}

TEST_F(TextAreaTest, HoldStopsEveryStep) {
    area_.SetText("ab");
    area_.SetHold(1);
    EXPECT_EQ(area_.IsHeld(), 1);
    EXPECT_EQ(area_.Step(), TEXT_STEP_WAIT);
    EXPECT_EQ(area_.ShowAll(), TEXT_STEP_WAIT);
    EXPECT_TRUE(area_.GetDrawnText().empty());
    area_.SetHold(0);
    EXPECT_EQ(area_.ShowAll(), TEXT_STEP_END);
    EXPECT_EQ(area_.GetDrawnText(), "ａｂ");
}

TEST_F(TextAreaTest, WaitEscapeSlowsTheRevealButNotShowAll) {
    struct Case {
        const char* text;
        std::vector<int> drawnAfterStep;  // characters drawn after each step
    };
    const Case cases[] = {
        {"\\w<3>abc", {1, 1, 1, 2, 2, 2, 3}},
        {"\\w<>abc", {1, 2, 3}},
        {"\\w<0>abc", {1, 2, 3}},
        {"\\w<1>abc", {1, 2, 3}},
        {"a\\w<2>bc", {1, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTextArea area;
        RecordingLink link;
        area.AttachLink(&font_, &link);
        ASSERT_EQ(area.SetArea(80, 493, 720, 594, 24, 24), 1);
        area.SetText(c.text);
        for (size_t i = 0; i < c.drawnAfterStep.size(); ++i) {
            area.Step();
            EXPECT_EQ(static_cast<int>(link.drawn.size()), c.drawnAfterStep[i]) << "step " << i + 1;
        }
    }

    // A huge wait neither overflows nor makes ShowAll count it down step by step.
    area_.SetText("\\w<99999999999999999999>abc");
    EXPECT_EQ(area_.Step(), TEXT_STEP_DRAWN);
    EXPECT_EQ(area_.GetWait(), TEXT_WAIT_MAX);
    EXPECT_EQ(area_.ShowAll(), TEXT_STEP_END);
    EXPECT_EQ(area_.GetDrawnText(), "ａｂｃ");
}

// The message task's pace: one step every `speed` frames; 0 shows the page at once.
TEST_F(TextAreaTest, RevealAtSpeedsZeroOneTwo) {
    for (int speed : {0, 1, 2}) {
        SCOPED_TRACE(speed);
        CTextArea area;
        RecordingLink link;
        area.AttachLink(&font_, &link);
        ASSERT_EQ(area.SetArea(80, 493, 720, 594, 24, 24), 1);
        area.SetText("abcd\\pef");
        std::vector<size_t> perFrame;
        int counter = 0;
        int r = TEXT_STEP_DRAWN;
        for (int frame = 0; frame < 20 && r != TEXT_STEP_WAIT; ++frame) {
            ++counter;
            if (speed == 0) {
                r = area.ShowAll();
            } else if (counter >= speed) {
                counter = 0;
                r = area.Step();
            }
            perFrame.push_back(link.drawn.size());
        }
        EXPECT_EQ(r, TEXT_STEP_WAIT);
        EXPECT_EQ(area.GetDrawnText(), "ａｂｃｄ");
        if (speed == 0) {
            EXPECT_EQ(perFrame, (std::vector<size_t>{1}));  // the whole area for its cells
        } else if (speed == 1) {
            EXPECT_EQ(perFrame, (std::vector<size_t>{1, 2, 3, 4, 4}));
        } else {
            EXPECT_EQ(perFrame, (std::vector<size_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
        }
    }
}

TEST_F(TextAreaTest, ShowAllMarksTheWholeAreaAndStopsAtPageEnds) {
    area_.SetText(Rep("あ", 25 * 4 + 3).c_str());
    EXPECT_EQ(area_.ShowAll(), TEXT_STEP_PAGE);
    // Each cell is announced before it is drawn; the area afterwards stands for all of them.
    ASSERT_EQ(link_.begun.size(), 100u);
    EXPECT_EQ(link_.begun[26].left, 85 + 24);
    EXPECT_EQ(link_.begun[26].top, 493 + 24);
    ASSERT_EQ(link_.drawn.size(), 1u);
    EXPECT_EQ(link_.drawn[0].left, 80);
    EXPECT_EQ(link_.drawn[0].top, 493);
    EXPECT_EQ(link_.drawn[0].right, 720);
    EXPECT_EQ(link_.drawn[0].bottom, 594);
    EXPECT_EQ(area_.ShowAll(), TEXT_STEP_END);
    EXPECT_EQ(area_.GetDrawnText().size(), (25u * 4 + 3) * 2);
}

TEST_F(TextAreaTest, PullDownByAnAppendedTextKeepsTheRevealInsideTheLines) {
    // 25 characters shown; the appended 。」 pull the 25th down, so the line being revealed
    // becomes shorter than the offset already reached.
    area_.SetText(Rep("あ", 25).c_str());
    int r = 0;
    StepToStop(&r);
    EXPECT_EQ(r, TEXT_STEP_END);
    area_.SetText("。」え");
    EXPECT_LE(static_cast<size_t>(area_.GetOffset()), area_.GetLines()[area_.GetLine()].size());
    StepToStop(&r);
    EXPECT_EQ(r, TEXT_STEP_END);
    for (const RECT& rc : link_.drawn) {
        EXPECT_GE(rc.left, 85);
        EXPECT_LE(rc.left, 85 + 25 * 24);
        EXPECT_LE(rc.top, 493 + 3 * 24);
    }
}

TEST_F(TextAreaTest, AppendedLineStartCharactersLeaveADrawnLineAsItIs) {
    // The 25th character is on screen when 。」 arrive: it stays at the end of the first
    // line, and 。」え begin the second. Each character is drawn and recorded once.
    area_.SetText(Rep("あ", 25).c_str());
    int r = 0;
    StepToStop(&r);
    area_.SetText("。」え");
    StepToStop(&r);
    EXPECT_EQ(r, TEXT_STEP_END);
    EXPECT_EQ(area_.GetDrawnText(), Rep("あ", 25) + "。」え");
    ASSERT_EQ(link_.drawn.size(), 28u);
    EXPECT_EQ(link_.drawn[24].left, 85 + 24 * 24);
    EXPECT_EQ(link_.drawn[25].left, 85);
    EXPECT_EQ(link_.drawn[25].top, 493 + 24);
    EXPECT_EQ(Joined(area_.GetLines()), Rep("あ", 25) + "/。」え");

    // Not yet revealed, the 25th character still comes down with them.
    area_.Clear();
    area_.SetText(Rep("あ", 25).c_str());
    area_.SetText("。」");
    EXPECT_EQ(Joined(area_.GetLines()), Rep("あ", 24) + "/あ。」");
}

namespace {

// The characters of a normalised text that the reveal draws and records, escapes left out.
std::string Visible(const std::string& text) {
    const std::string n = Normalized(text);
    std::string out;
    for (size_t i = 0; i < n.size();) {
        if (int e = CTextArea::GetEscapeLength(n.data() + i, n.data() + n.size())) {
            i += static_cast<size_t>(e);
        } else {
            out.append(n, i, 2);
            i += 2;
        }
    }
    return out;
}

// What the player sees of a reveal in the message area: the character drawn in each cell,
// page by page (a full page is cleared when it is released), with every cell drawn out of
// reading order or a second time written down as a fault.
class ScreenWatch {
public:
    ScreenWatch(CTextArea& area, RecordingLink& link) : area_(area), link_(link) { pages_.emplace_back(); }

    // Steps count times, or until the text is shown when count is negative; full pages and
    // page waits are released at once.
    void Play(int count) {
        for (int step = 0; step < (count < 0 ? 10000 : count); ++step) {
            const size_t cells = link_.drawn.size();
            const size_t recorded = area_.GetDrawnText().size();
            const int r = area_.Step();
            if (link_.drawn.size() > cells && area_.GetDrawnText().size() == recorded + 2)
                Put(link_.drawn.back(), area_.GetDrawnText().substr(recorded));
            if (r == TEXT_STEP_WAIT || r == TEXT_STEP_PAGE) stops += std::to_string(r);
            if (r == TEXT_STEP_PAGE) {
                pages_.emplace_back();
                lastRow_ = lastCol_ = -1;
            }
            if (r == TEXT_STEP_END && count < 0) return;
        }
    }

    // The pages joined with " | ", their rows with "/"; an empty cell before a drawn one is □.
    std::string Pages() const {
        std::string out;
        for (size_t p = 0; p < pages_.size(); ++p) {
            if (p) out += " | ";
            const Page& page = pages_[p];
            for (size_t row = 0; row < page.size(); ++row) {
                if (row) out += "/";
                for (const std::string& cell : page[row]) out += cell.empty() ? "□" : cell;
            }
        }
        return out;
    }

    std::string stops;   // the page waits (1) and full pages (3) met, in order
    std::string faults;  // cells drawn out of reading order or twice

private:
    using Page = std::vector<std::vector<std::string>>;

    void Put(const RECT& cell, const std::string& code) {
        const int col = (cell.left - 85) / 24;
        const int row = (cell.top - 493) / 24;
        const std::string where = "(" + std::to_string(row) + "," + std::to_string(col) + ")";
        if (col < 0 || col >= 26 || row < 0 || row >= 4) {
            faults += code + " outside the grid at " + where + " ";
            return;
        }
        Page& page = pages_.back();
        if (row < lastRow_ || (row == lastRow_ && col <= lastCol_)) faults += code + " out of order at " + where + " ";
        if (static_cast<int>(page.size()) <= row) page.resize(static_cast<size_t>(row) + 1);
        std::vector<std::string>& cells = page[static_cast<size_t>(row)];
        if (static_cast<int>(cells.size()) <= col) cells.resize(static_cast<size_t>(col) + 1);
        if (!cells[static_cast<size_t>(col)].empty()) faults += code + " drawn over at " + where + " ";
        cells[static_cast<size_t>(col)] = code;
        lastRow_ = row;
        lastCol_ = col;
    }

    CTextArea& area_;
    RecordingLink& link_;
    std::vector<Page> pages_;
    int lastRow_ = -1;
    int lastCol_ = -1;
};

}  // namespace

// A text that comes to a line end and is then appended to, at every point of its reveal: each
// character is drawn once, in reading order, where it can be seen, and recorded once; nothing
// drawn moves, and escapes met after the line end are still met.
TEST_F(TextAreaTest, AppendAfterALineEndDrawsEveryCharacterOnce) {
    const std::string a24 = Rep("あ", 24);
    const std::string a25 = Rep("あ", 25);
    const std::string page = Rep((a25 + "/").c_str(), 3) + a25;
    struct Case {
        const char* name;
        std::string first;
        int steps;  // steps into the first text before the append; -1: until it is shown
        const char* appended;
        std::string pages;
        const char* stops;
    };
    const Case cases[] = {
        {"a full line shown, then 。", a25, -1, "。", a25 + "/。", ""},
        {"a full line shown, then 。」", a25, -1, "。」", a25 + "/。」", ""},
        {"a full line drawn to its last cell, then 。", a25, 25, "。", a25 + "。", ""},
        {"a full line partly shown, then 。", a25, 20, "。", a25 + "。", ""},
        {"a hanging 。 shown, then 」", a25 + "。", -1, "」", a25 + "。/」", ""},
        {"a hanging 。 drawn, then 」", a25 + "。", 26, "」", a25 + "。/」", ""},
        {"a line one cell short shown, then 。", a24, -1, "。", a24 + "。", ""},
        {"a line one cell short shown, then 。」", a24, -1, "。」", a24 + "。」", ""},
        {"a line one cell short shown, then 。」」", a24, -1, "。」」", a24 + "/。」」", ""},
        {"a full line shown, then a page wait", a25, -1, "\\pい", a25 + "/い", "1"},
        {"a full page shown, then 。", Rep("あ", 100), -1, "。", page + " | 。", "3"},
        {"a full page shown, then 。」", Rep("あ", 100), -1, "。」", page + " | 。」", "3"},
        {"a full page drawn to its last cell, then 。", Rep("あ", 100), 100, "。", page + "。 | ", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextArea area;
        RecordingLink link;
        area.AttachLink(&font_, &link);
        ASSERT_EQ(area.SetArea(80, 493, 720, 594, 24, 24), 1);
        ScreenWatch screen(area, link);
        area.SetText(c.first.c_str());
        screen.Play(c.steps);
        area.SetText(c.appended);
        screen.Play(-1);
        EXPECT_EQ(screen.Pages(), c.pages);
        EXPECT_EQ(screen.faults, "");
        EXPECT_EQ(screen.stops, c.stops);
        EXPECT_EQ(area.GetDrawnText(), Visible(c.first + c.appended));
    }
}

// A new text after Clear is laid out on its own: where the text before began (here after
// sixty line breaks) has no say in which of its characters count as drawn.
TEST_F(TextAreaTest, ANewTextAfterClearIsLaidOutAfreshWhateverTheOldOneBeganWith) {
    area_.SetText((std::string(60, '\n') + "い").c_str());
    area_.ShowAll();
    area_.Clear();
    ScreenWatch screen(area_, link_);
    area_.SetText((Rep("あ", 25) + "。」").c_str());
    screen.Play(-1);
    // Two line-start characters bring the line's last character down with them.
    EXPECT_EQ(screen.Pages(), Rep("あ", 24) + "/あ。」");
    EXPECT_EQ(screen.faults, "");
}

TEST_F(TextAreaTest, ClearKeepsLinesAndDrawnTextUntilReset) {
    area_.SetText("ab");
    area_.ShowAll();
    area_.Clear();
    EXPECT_EQ(area_.Step(), TEXT_STEP_END);
    EXPECT_EQ(area_.GetDrawnText(), "ａｂ");
    EXPECT_EQ(link_.cleared.size(), 1u);
    area_.ClearDrawnText();
    EXPECT_TRUE(area_.GetDrawnText().empty());

    // A redraw of what is shown leaves the record alone.
    area_.SetText("cd");
    area_.ShowAll();
    area_.SetRecordDrawnText(0);
    area_.ResetPen();
    area_.ShowAll();
    area_.SetRecordDrawnText(1);
    EXPECT_EQ(area_.GetDrawnText(), "ｃｄ");
}

// Drawing goes into the layer's surface in the area's colours; a clear empties the area and
// only the area.
TEST_F(TextAreaTest, DrawsIntoTheLayerSurfaceAndClearsTheArea) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));  // cell n holds 1 + n % 255
    CBitmapFont font;
    ASSERT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 4, 4), 1);
    CDIB32 surface;
    ASSERT_TRUE(surface.Create(64, 32));
    surface.Fill(0xFF0000FF, nullptr);
    RecordingLink link(&surface);
    CTextArea area;
    area.AttachLink(&font, &link);
    ASSERT_EQ(area.SetArea(8, 8, 40, 16, 5, 5), 1);  // 6 columns of 5 pixels, 1 row
    area.SetTextColorRGB(200, 100, 0);
    area.SetEdgeColor(RGB(0, 0, 255));
    area.SetText("の");
    area.ClearArea();
    EXPECT_EQ(surface.GetPixel(8, 8), 0u);
    EXPECT_EQ(surface.GetPixel(39, 15), 0u);
    EXPECT_EQ(surface.GetPixel(40, 15), 0xFF0000FFu);
    EXPECT_EQ(surface.GetPixel(7, 8), 0xFF0000FFu);
    ASSERT_EQ(link.cleared.size(), 1u);
    EXPECT_EQ(area.Step(), TEXT_STEP_DRAWN);
    int ox = 0, oy = 0;
    area.GetOrigin(&ox, &oy);
    uint32_t expected = 0;
    const unsigned char code[2] = {0x82, 0xCC};  // の
    const GlyphPlace place = CBitmapFont::FindGlyph(code);
    ASSERT_EQ(place.sheet, 0);
    PutGlyphPixel(&expected, static_cast<uint8_t>(fontfixture::CellNumberStamp(place.cell, 0, 0)), 200, 100, 0, 0, 0, 255);
    EXPECT_EQ(surface.GetPixel(ox, oy), expected);
    EXPECT_EQ(surface.GetPixel(ox + 3, oy + 3), expected);
    EXPECT_EQ(surface.GetPixel(ox + 4, oy), 0u);
    ASSERT_EQ(link.begun.size(), 2u);  // before the clear and before the cell
    EXPECT_EQ(link.begun[1].left, ox);
    EXPECT_EQ(link.begun[1].right, ox + 4);
}

namespace {

bool Holds(const CDirtyRectList* list, const RECT& rc) {
    for (int i = 0; i < list->count; ++i) {
        const RECT& r = list->rect[i];
        if (r.left <= rc.left && r.top <= rc.top && r.right >= rc.right && r.bottom >= rc.bottom) return true;
    }
    return false;
}

}  // namespace

// Attached to the game's text layer in 2D emulation: glyphs land in the layer's surface, and
// each change reaches the layer's redraw and coverage lists and the compositor's dirty list.
TEST_F(TextAreaTest, DrawsOnTheTextLayerAndTellsTheFrame) {
    g_SysConfig.DrawMode = 1;
    std::memset(&g_GameState, 0, sizeof g_GameState);
    ASSERT_EQ(LayerInitialize(), 1);
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 29));
    CBitmapFont font;
    ASSERT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29), 1);
    CTextArea area;
    EXPECT_EQ(area.Attach(&font, g_Layer4), 1);
    ASSERT_EQ(area.SetArea(80, 493, 720, 594, 24, 24), 1);
    CDirtyRectList* screen = g_Compositor->GetDirtyList();
    screen->Clear();
    g_Layer4->GetRedrawList()->Clear();
    g_Layer4->GetCoverageList()->Clear();

    area.SetText("あ");
    EXPECT_EQ(area.Step(), TEXT_STEP_DRAWN);
    const RECT cell = {85, 493, 85 + 29, 493 + 29};
    EXPECT_TRUE(Holds(screen, cell));
    EXPECT_TRUE(Holds(g_Layer4->GetRedrawList(), cell));
    EXPECT_TRUE(Holds(g_Layer4->GetCoverageList(), cell));
    CDIB32* surface = dynamic_cast<CDIB32*>(g_Layer4->GetSurface());
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(surface->GetPixel(90, 500), 0u);  // the stamped cell is solid

    // Clearing takes the area out of the redraw list and empties it on the surface.
    g_Layer4->GetRedrawList()->Clear();
    g_Layer4->GetRedrawList()->Add(&area.GetArea());
    area.Clear();
    EXPECT_EQ(g_Layer4->GetRedrawList()->count, 0);
    EXPECT_TRUE(Holds(g_Layer4->GetCoverageList(), area.GetArea()));
    EXPECT_TRUE(Holds(screen, area.GetArea()));
    EXPECT_EQ(surface->GetPixel(90, 500), 0u);

    area.Reset();
    LayerCleanup();
}

TEST_F(TextAreaTest, ColoursAsWindowsValues) {
    COLORREF c = 0;
    area_.GetTextColor(&c);
    EXPECT_EQ(c, 0x00FFFFFFu);
    area_.GetEdgeColor(&c);
    EXPECT_EQ(c, 0u);
    area_.SetTextColor(0x00332211);
    area_.SetEdgeColorRGB(1, 2, 3);
    area_.GetTextColor(&c);
    EXPECT_EQ(c, 0x00332211u);
    area_.GetEdgeColor(&c);
    EXPECT_EQ(c, RGB(1, 2, 3));
    area_.Reset();
    area_.GetTextColor(&c);
    EXPECT_EQ(c, 0x00FFFFFFu);
}

TEST_F(TextAreaTest, DrawnTextStopsGrowingAtItsLimit) {
    CTextArea area;
    RecordingLink link;
    area.AttachLink(&font_, &link);
    ASSERT_EQ(area.SetArea(0, 0, 800, 30000, 24, 24), 1);
    area.SetText(Rep("あ", 40000).c_str());
    int r;
    while ((r = area.ShowAll()) == TEXT_STEP_PAGE) {
    }
    EXPECT_EQ(r, TEXT_STEP_END);
    EXPECT_EQ(area.GetDrawnText().size(), static_cast<size_t>(TEXT_DRAWN_MAX - 1));
}

// Random bytes, weighted towards what the layout reacts to: every text lays out and reveals
// to its end in bounded steps, and no cell leaves the area's grid.
TEST_F(TextAreaTest, RandomTextsEndAndStayInsideTheGrid) {
    std::mt19937 rng(20261218);
    const unsigned char special[] = {'\\', 'l', 'p', 'w', '<', '>', '0', '9', '\r', '\n',
                                     0x81, 0x41, 0x42, 0x75, 0x76, 0x65, 0x40, 0x82, 0x9F, 0xA1,
                                     0xB6, 0xDE, 0xDF, 0x00, 0x7F, 0xA0, 0xFC};
    for (int iter = 0; iter < 3000; ++iter) {
        const int columns = 2 + static_cast<int>(rng() % 27);
        const int rows = 1 + static_cast<int>(rng() % 5);
        CTextArea area;
        RecordingLink link;
        area.AttachLink(&font_, &link);
        ASSERT_EQ(area.SetArea(0, 0, (columns - 1) * 24 + 29, (rows - 1) * 24 + 29, 24, 24), 1);
        ASSERT_EQ(area.GetColumns(), columns);

        size_t total = 0;
        const int parts = 1 + static_cast<int>(rng() % 3);
        for (int part = 0; part < parts; ++part) {
            std::string text;
            const int len = static_cast<int>(rng() % 120);
            for (int i = 0; i < len; ++i) {
                const unsigned char b = (rng() % 3) ? special[rng() % sizeof special]
                                                    : static_cast<unsigned char>(rng() % 256);
                if (b) text.push_back(static_cast<char>(b));
            }
            total += text.size();
            area.SetText(text.c_str());
            for (const std::string& line : area.GetLines()) {
                ASSERT_LE(CTextArea::CountVisibleChars(line), columns);
            }
            int r = TEXT_STEP_DRAWN;
            int steps = 0;
            const int limit = static_cast<int>(total) * 4 * (TEXT_WAIT_MAX + 1) + 100;
            while (r != TEXT_STEP_END && steps < limit) {
                r = (rng() % 4) ? area.Step() : area.ShowAll();
                ++steps;
            }
            ASSERT_EQ(r, TEXT_STEP_END) << "iteration " << iter;
            ASSERT_LE(static_cast<size_t>(area.GetOffset()), area.GetLines()[area.GetLine()].size());
        }
        // Rows always follow the line. An appended text can change how the end of the text
        // before it reads (a backslash that now begins an escape, a lead byte that now has its
        // trail), so only a single text is sure to keep every column inside the grid.
        for (const RECT& rc : link.drawn) {
            if (rc.right - rc.left != 29) continue;  // the whole area after ShowAll
            ASSERT_GE(rc.top, 0);
            ASSERT_LE(rc.top, (rows - 1) * 24);
            ASSERT_GE(rc.left, 0);
            if (parts == 1) {
                ASSERT_LE(rc.left, (columns - 1) * 24);
            }
        }
    }
}
