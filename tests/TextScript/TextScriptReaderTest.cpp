// The reading side of text event scripts: lines, columns, the dictionaries, the speaker
// table, line numbers and the per-frame runner.
#include "TextScriptFixture.h"

using namespace tstest;

namespace {

// Drains a queue through a recording handler to get the split lines back. ExecuteNext hands over
// one line per call and returns 0 when none is left, so the loop needs no body.
std::vector<std::string> LinesOf(const char* text) {
    CTextLineQueue queue;
    queue.SplitText(text);
    RecordingHandler handler;
    while (queue.ExecuteNext(&handler)) {
    }
    std::vector<std::string> out;
    for (const auto& l : handler.lines) out.push_back(l.text);
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(TextScriptLines, SplitAtBreaksOutsideQuotes) {
    struct Case {
        const char* what;
        const char* text;
        Strings lines;
    };
    // Two different break bytes in a row count as one break, while two equal ones enclose an empty
    // line, which is dropped. Comments are recognised by the first two bytes of a line, so leading
    // blanks keep such a line in the queue. Double-byte characters are taken as pairs: 0x95 claims
    // the byte after it, even a line break or 0x5C, which alone would be a backslash.
    const Case cases[] = {
        {"CR LF is one break", "a,b\r\nc", {"a,b", "c"}},
        {"LF CR is one break", "a,b\n\rc", {"a,b", "c"}},
        {"CR CR leaves an empty line, which vanishes", "a\r\rb", {"a", "b"}},
        {"a lone LF", "abc\ndef\n", {"abc", "def"}},
        {"empty lines vanish", "\n\na\n\n\n", {"a"}},
        {"a tab ends the text", "ab\tcd\nef", {"ab"}},
        {"another control byte ends it too", "one\ntw\x01o\nthree", {"one", "tw"}},
        {"a quoted break belongs to the line", "\"x,\ny\",z\nw", {"\"x,\ny\",z", "w"}},
        {"an escaped quote does not close the run", "\"a\\\"\nb\"\nc", {"\"a\\\"\nb\"", "c"}},
        {"comment lines never enter the queue", "//x\n  //note\n//\nq", {"  //note", "q"}},
        {"a trail byte 0x5C escapes nothing", "\"\x95\x5C\",z\nw", {"\"\x95\x5C\",z", "w"}},
        {"a lead byte takes a break byte with it", "a\x95\nb\nc", {"a\x95\nb", "c"}},
        {"a lead byte right before the end ends the text", "ab\ncd\x95", {"ab", "cd"}},
        {"an unclosed quote runs to the end", "a\n\"b\nc", {"a", "\"b\nc"}},
        {"an escape right before the end ends the text", "a\n\"b\\", {"a", "\"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LinesOf(c.text), c.lines);
    }
    CTextLineQueue queue;
    // A null text is refused, whereas an empty one is accepted and just yields no lines.
    EXPECT_FALSE(queue.SplitText(nullptr));
    EXPECT_TRUE(queue.SplitText(""));
    EXPECT_EQ(queue.Remaining(), 0u);
}

TEST(TextScriptLines, ColumnsAndWords) {
    struct Case {
        const char* what;
        const char* text;
        const char* delimiters;
        Strings tokens;
    };
    // A comma delimiter ends exactly one token, so "a,,b" has an empty one in the middle, but no
    // token is made for the end of the text. Blanks before a delimiter are removed only when the
    // delimiter is found, which is why "b  " keeps its own. With the default delimiters a run of
    // blanks and commas separates just once.
    const Case cases[] = {
        {"two commas make an empty column", "a,,b", ",", {"a", "", "b"}},
        {"a trailing comma adds none", "a,b,", ",", {"a", "b"}},
        {"blanks around a comma go", "a , b", ",", {"a", "b"}},
        {"a token ending the text keeps its blanks", "a,b  ", ",", {"a", "b  "}},
        {"a quoted column holds commas", "\"x,y\",z", ",", {"x,y", "z"}},
        {"quoted runs back to back make one token", "\"ab\"\"cd\",e", ",", {"abcd", "e"}},
        {"a backslash takes the next byte", "\"a\\\"b\\\\\",c", ",", {"a\"b\\", "c"}},
        {"a trail byte 0x5C is part of its character", "\"\x95\x5C\",z", ",", {"\x95\x5C", "z"}},
        {"unquoted double-byte characters", "\x82\xA0\x82\x2C,b", ",", {"\x82\xA0\x82\x2C", "b"}},
        {"leading blanks go", "  //note", ",", {"//note"}},
        {"text after a closing quote starts a token", "\"ab\"x,y", ",", {"ab", "x", "y"}},
        {"a break ends the tokens", "a,b\r\nc,d", ",", {"a", "b"}},
        {"words at blanks and commas", "#define  A\t\"x y\" , z", nullptr, {"#define", "A", "x y", "z"}},
        {"one non-blank delimiter at a time", "a,,b", " \t,", {"a", "", "b"}},
        {"words at an equals sign", "time=5", "=", {"time", "5"}},
        {"an empty value is no word", "time=", "=", {"time"}},
        {"an unclosed quote takes the rest", "\"abc", ",", {"abc"}},
        {"nothing", "", ",", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null in the table stands for the default delimiters.
        CStringSplitter s(c.text, c.delimiters ? c.delimiters : CStringSplitter::kDefaultDelimiters);
        EXPECT_EQ(s.Tokens(), c.tokens);
    }
    CStringSplitter s;
    EXPECT_EQ(s.Count(), 0u);
    // Split returns the number of tokens this call added and appends them to those already held,
    // so the list has three after both calls.
    EXPECT_EQ(s.Split("a b"), 2);
    EXPECT_EQ(s.Split("c"), 1);
    EXPECT_EQ(s.Tokens(), (Strings{"a", "b", "c"}));
    std::string token;
    // The result is the offset at which the next token starts: two blanks, "ab", a blank, the
    // comma and another blank make 7. At a line break it is 0, which tells the caller to stop, and
    // a null target is accepted.
    EXPECT_EQ(s.NextToken(&token, "  ab , cd"), 7);
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(s.NextToken(nullptr, "\r\nx"), 0);
    EXPECT_EQ(CStringSplitter::SkipBlanks(" \t x"), 3);
}

TEST(TextScriptLines, NumbersStopAtTheFirstOtherCharacter) {
    EXPECT_EQ(ParseTextScriptNumber("12]"), 12);
    EXPECT_EQ(ParseTextScriptNumber("-7x"), -7);
    EXPECT_EQ(ParseTextScriptNumber("+3"), 3);
    EXPECT_EQ(ParseTextScriptNumber("abc"), 0);
    EXPECT_EQ(ParseTextScriptNumber(""), 0);
    EXPECT_EQ(ParseTextScriptNumber(nullptr), 0);
    // Numbers beyond the int range stop at its ends instead of wrapping. The smallest int is
    // written as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ(ParseTextScriptNumber("99999999999999999999"), 2147483647);
    EXPECT_EQ(ParseTextScriptNumber("-99999999999999999999"), -2147483647 - 1);
}

TEST(TextScriptLines, TheLineNumberCountsOnlyScriptLines) {
    CTextLineQueue queue;
    // Comment lines and empty lines get no number, so "one", "two" and "three" are 1, 2 and 3
    // although they stand further down in the text. A position stored in a save therefore stays
    // valid when comments are added.
    queue.SplitText("// head\n\n//more\none\n// between\ntwo,2\n\nthree,\"3,3\"\n");
    RecordingHandler handler;
    int numbers[3];
    for (int& n : numbers) {
        ASSERT_EQ(queue.ExecuteNext(&handler), 1);
        n = queue.LineNumber();
    }
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[2], 3);
    // Running past the end does not advance the number; it stays at the last line that ran.
    EXPECT_EQ(queue.ExecuteNext(&handler), 0);
    EXPECT_EQ(queue.LineNumber(), 3);
    ASSERT_EQ(handler.lines.size(), 3u);
    EXPECT_EQ(handler.lines[2].columns, (Strings{"three", "3,3"}));

    // Without a name only the number is given.
    char name[8] = "keep";
    int line = -1;
    queue.GetPosition(name, sizeof name, &line);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(line, 3);
    queue.SetScriptName("event01");
    // The size includes the terminator, so 4 leaves room for "eve". The line pointer may be null.
    queue.GetPosition(name, 4, nullptr);
    EXPECT_STREQ(name, "eve");
}

TEST(TextScriptDictionaries, LookupsAndListReaders) {
    CTextDictionary text;
    EXPECT_EQ(text.Lookup("a"), nullptr);
    EXPECT_EQ(text.Lookup(nullptr), nullptr);
    // Each entry is the value, a tab and then the name, so "first\tA" is found under A. Lines that
    // do not have exactly two columns are skipped.
    text.ReadTabList({"first\tA", "x\ty\tz", "second\tB", "lonely"});
    EXPECT_STREQ(text.Lookup("A"), "first");
    EXPECT_STREQ(text.Lookup("B"), "second");
    EXPECT_EQ(text.Lookup("a"), nullptr);  // names keep their case
    EXPECT_EQ(text.Count(), 2u);

    CNumberDictionary numbers;
    EXPECT_EQ(numbers.Lookup("absent"), 0);
    EXPECT_EQ(numbers.Count(), 1u);  // an absent name is inserted
    // Lookup returns a reference into the dictionary, so assigning to it stores the value. The
    // price is that merely asking for an absent name adds it with 0.
    numbers.Lookup("n") = 5;
    EXPECT_EQ(numbers.Lookup("n"), 5);
    // A definition needs exactly three words and the leading '#', so the B and C lines are
    // dropped. The directive's case does not matter.
    numbers.ReadDefines({"#define A 1", "#DEFINE A 2", "#define B 3 4", "define C 5", "#define D -6"});
    EXPECT_EQ(numbers.Lookup("A"), 2);  // a later definition replaces an earlier one
    EXPECT_EQ(numbers.Lookup("D"), -6);
    EXPECT_EQ(numbers.Count(), 4u);  // absent, n, A, D
}

class TextScriptReaderTest : public TextScriptTest {};

// Constructing the script reads the table from the entry tcharid.h. Here the first definition of A
// wins, unlike in CNumberDictionary::ReadDefines, and words after the value are ignored. D has no
// value, and B and E do not start with a proper #define, so none of them is stored.
TEST_F(TextScriptReaderTest, TheSpeakerTableKeepsTheFirstDefinition) {
    WriteArchive({
        {"ev", "x,y\n"},
        {"tcharid.h",
         "#define A 1\r\n#DEFINE A 2\n// #define B 3\n#define\tC  \"c1,c2\" extra words\n#define D\n"
         "#/define E 5\n\n#define \x93\x63\x92\x86 tanaka\n"},
    });
    ASSERT_NE(OpenArchive(), nullptr);
    CTextScript script(archive_, "ev", nullptr);
    const CTextDictionary& speakers = script.Speakers();
    EXPECT_STREQ(speakers.Lookup("A"), "1");
    EXPECT_STREQ(speakers.Lookup("C"), "c1,c2");
    EXPECT_STREQ(speakers.Lookup("\x93\x63\x92\x86"), "tanaka");
    EXPECT_EQ(speakers.Lookup("B"), nullptr);
    EXPECT_EQ(speakers.Lookup("D"), nullptr);
    EXPECT_EQ(speakers.Lookup("E"), nullptr);
    EXPECT_EQ(speakers.Count(), 3u);
}

TEST_F(TextScriptReaderTest, MissingEntriesGiveAnEmptyScriptAndNoSpeakers) {
    WriteArchive({{"other", "a,b\n"}});
    ASSERT_NE(OpenArchive(), nullptr);
    CTextScript script(archive_, "ev", nullptr);
    EXPECT_EQ(script.Speakers().Count(), 0u);
    EXPECT_EQ(script.Lines().Remaining(), 0u);
    // With no line to run, the first frame already reports the end.
    EXPECT_EQ(script.Run(), 1);
    // The name is the entry's whole name: no extension is added.
    CTextScript other(archive_, "other", nullptr);
    EXPECT_EQ(other.Lines().Remaining(), 1u);
}

TEST_F(TextScriptReaderTest, JumpLabelsIgnoreOneColonAndCase) {
    CTextScript script("");
    EXPECT_FALSE(script.IsJumpLabel("x"));
    // One leading colon is removed both when the label is set and when it is compared. "::target"
    // still has one left after that and does not match. A null label clears the jump, and then
    // nothing matches.
    script.SetJumpLabel(":Target");
    EXPECT_STREQ(script.JumpLabel(), "Target");
    EXPECT_TRUE(script.IsJumpLabel(":TARGET"));
    EXPECT_TRUE(script.IsJumpLabel("target"));
    EXPECT_FALSE(script.IsJumpLabel("::target"));
    EXPECT_FALSE(script.IsJumpLabel(nullptr));
    script.SetJumpLabel(nullptr);
    EXPECT_EQ(script.JumpLabel(), nullptr);
    EXPECT_FALSE(script.IsJumpLabel("target"));
}

TEST_F(TextScriptReaderTest, OneLinePerFrameAndAJumpRunsThroughInOneFrame) {
    // The text after efx stands in column 16, the first sound effect, so each efx line that runs
    // shows up in the log under its own name.
    CTextScript script(
        ",anim\n"
        ",jmp,later\n"
        ",efx,,,,,,,,,,,,,,,skipped\n"
        ":LATER\n"
        ",efx,,,,,,,,,,,,,,,after\n"
        ",jmp,later\n"
        ",efx,,,,,,,,,,,,,,,never\n");
    TakeLog();
    EXPECT_EQ(script.Run(), 0);  // the anim line
    EXPECT_EQ(script.Lines().LineNumber(), 1);
    EXPECT_EQ(script.Run(), 0);  // the jump, the skipped line and the label
    EXPECT_EQ(script.Lines().LineNumber(), 4);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(script.Run(), 0);
    EXPECT_EQ(TakeLog(), (Strings{"seSetFile 0 \"after\"", "sePlay 0"}));
    // A label behind the jump is never found: the rest of the script is skipped.
    EXPECT_EQ(script.Run(), 1);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(script.Run(), 1);
}
