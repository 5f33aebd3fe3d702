// What text event script lines do: the bodies each line calls, in order, with the options
// read from its words; jumps, selects and choices; the scene columns; the message.
#include "TextScriptFixture.h"

#include <initializer_list>
#include <map>

using namespace tstest;

namespace {

using Strings = std::vector<std::string>;

// A line with the given columns set and every other column up to the last one empty.
std::string Row(std::initializer_list<std::pair<int, const char*>> columns) {
    // The map lets callers give columns in any order and leave gaps. If a column is given twice,
    // the later text replaces the earlier one.
    std::map<int, std::string> set;
    int last = 0;
    for (const auto& [i, text] : columns) {
        set[i] = text;
        last = std::max(last, i);
    }
    std::string line;
    for (int i = 0; i <= last; ++i) {
        // A comma goes before each column except column 0, so column n has n commas in front of
        // it: {1, "fade"} and {3, "bg"} give ",fade,,bg". No quotes are added here. A text that
        // holds commas of its own, such as a list of options, must bring its quotes along or it
        // would spread over several columns.
        if (i) line += ',';
        if (set.count(i)) line += set[i];
    }
    return line;
}

// Script text goes in and recorded calls come out, so a test can compare a line's whole effect as
// one list of strings. Tests that need more than one frame, an archive or a live interpreter build
// their own CTextScript instead.
class TextScriptInterpreterTest : public TextScriptTest {
protected:
    // The calls of the script's first frame.
    Strings RunOneFrame(const std::string& text) {
        CTextScript script(text.c_str());
        // Building the script already records calls (the default stage), and the destructor of an
        // earlier script may have left some too. Both are dropped here, so that the result holds
        // what Run itself does.
        TakeLog();
        script.Run();
        // The returned list is made before the local script is destroyed. The calls of its
        // destructor (SetInGameFlag 0, efxScrollEnd, Wait 0) therefore stay out of the result and
        // remain in the log until the next TakeLog.
        return TakeLog();
    }
};

}  // namespace

// The lists are compared whole, so a missing, extra or reordered call fails the case. The order
// carries meaning: a fade sets the scene columns after the screen capture and before it requests
// its effect, while a quake or a scroll sets them after its own waits. The word "off" in a sound
// or music column becomes a fade-out on a soundfade line with options, and a plain stop otherwise.
TEST_F(TextScriptInterpreterTest, CommandLinesCallTheirBodies) {
    struct Case {
        const char* what;
        std::string line;
        Strings calls;
    };
    // The expected numbers are derived from the words. Time counts in tenths of a second, so
    // time=5 is 500 ms; time=0 is raised to 1, and a missing time gives 30. The first fade number
    // is 0 for in and 1 for out, plus 2 for white, and 4 when neither is named. Quake strength is
    // a quarter of the vibration, cut toward zero: 100 gives 25 and -9 gives -2, while a line
    // without the word keeps 16.
    const Case cases[] = {
        {"fade with its columns", Row({{1, "FADE"}, {2, "\"in,white,time=5\""}, {3, "bg01"}}),
         {"PrepareScreen", "Wait 7", "SubGrpLoad 0 \"bg01\" 1", "efxFadeRequest 2 500", "ScreenEffectRun", "Wait 7",
          "SyncDrawScreen 1", "Wait 7"}},
        {"fade of time 0 takes 1 ms", Row({{1, "fade"}, {2, "time=0"}}),
         {"PrepareScreen", "Wait 7", "efxFadeRequest 4 1", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"fade out to black without clicks", Row({{1, "fade"}, {2, "\"out,black,disable_click,async,flashtime=3\""}}),
         {"PrepareScreen", "Wait 7", "efxFadeRequest 1 30", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 0", "Wait 7"}},
        {"fade out to white", Row({{1, "fade"}, {2, "\"OUT,WHITE\""}}),
         {"PrepareScreen", "Wait 7", "efxFadeRequest 3 30", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"fade in from black", Row({{1, "fade"}, {2, "in"}}),
         {"PrepareScreen", "Wait 7", "efxFadeRequest 0 30", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"a white flash", Row({{1, "fade"}, {2, "\"flash,white,time=3\""}}),
         {"PrepareScreen", "Wait 7", "efxFlashRequest 0 2 66", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"a black flash requests nothing", Row({{1, "fade"}, {2, "flash"}}),
         {"PrepareScreen", "Wait 7", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"fade without options only sets the scene", Row({{1, "fade"}, {3, "bg"}}), {"SubGrpLoad 0 \"bg\" 1"}},
        {"quake of vibration 100", Row({{1, "quake"}, {2, "vibration=100"}, {7, "ch"}}),
         {"PrepareScreen", "Wait 7", "efxQuakeRequest 2 25 30", "Wait 7", "ScreenEffectRun", "Wait 7",
          "SyncDrawScreen 1", "Wait 7", "CharacterLoad 0 \"ch\""}},
        {"a vertical quake keeps 16", Row({{1, "quake"}, {2, "\"vertical,time=2\""}}),
         {"PrepareScreen", "Wait 7", "efxQuakeRequest 1 16 200", "Wait 7", "ScreenEffectRun", "Wait 7",
          "SyncDrawScreen 1", "Wait 7"}},
        {"a horizonal quake with vib", Row({{1, "quake"}, {2, "\"horizonal,vib=-9\""}}),
         {"PrepareScreen", "Wait 7", "efxQuakeRequest 0 -2 30", "Wait 7", "ScreenEffectRun", "Wait 7",
          "SyncDrawScreen 1", "Wait 7"}},
        {"scroll down", Row({{1, "scroll"}, {2, "\"down,distance=200,time=10\""}, {3, "bg"}}),
         {"efxScrollEnd", "Wait 0", "efxScroll 1 200 1000", "Wait 7", "SubGrpLoad 0 \"bg\" 1"}},
        {"an async scroll waits one frame", Row({{1, "scroll"}, {2, "\"right,async\""}}),
         {"efxScrollEnd", "Wait 0", "efxScroll 3 0 30", "Wait 0"}},
        {"a scroll without direction only ends the last", Row({{1, "scroll"}, {2, "\"normal,end\""}}),
         {"efxScrollEnd", "Wait 0"}},
        {"wait start", Row({{1, "wait"}, {2, "start"}}), {"TimerStart"}},
        {"wait time", Row({{1, "wait"}, {2, "time=5"}}), {"execWait 500 0"}},
        {"wait time with click", Row({{1, "Wait"}, {2, "\"click,time=0\""}}), {"execWait 1 1"}},
        {"wait without options", Row({{1, "wait"}}), {}},
        {"call does nothing, not even columns", Row({{1, "call"}, {2, "x"}, {3, "bg"}}), {}},
        {"anim and efx set the scene", Row({{1, "efx"}, {2, "ignored"}, {16, "se1"}}), {"seSetFile 0 \"se1\"", "sePlay 0"}},
        {"soundfade fades what goes off", Row({{1, "soundfade"}, {2, "time=5"}, {16, "off"}, {20, "OFF"}, {21, "song"}}),
         {"seFadeOut 0 500", "bgmFadeOut 0 500", "bgmSetFile 1 \"bgm\\song.bgm\"", "bgmPlay 1"}},
        {"soundfade without options does nothing of its own", Row({{1, "soundfade"}, {17, "off"}, {20, "off"}}),
         {"seStop 1", "bgmStop 0"}},
        {"fade with its options over lines", Row({{1, "fade"}, {2, "\"in\r\nwhite,time=5\""}}),
         {"PrepareScreen", "Wait 7", "efxFadeRequest 2 500", "ScreenEffectRun", "Wait 7", "SyncDrawScreen 1", "Wait 7"}},
        {"off without soundfade stops", Row({{1, "anim"}, {19, "Off"}, {23, "off"}}), {"seStop 3", "bgmStop 3"}},
        {"particle_fade out", Row({{1, "particle_fade"}, {2, "\"out,time=5\""}}), {"particleStop 500"}},
        {"particle_fade in", Row({{1, "particle_fade"}, {2, "in"}, {3, "bg"}}), {"particleRun 30", "SubGrpLoad 0 \"bg\" 1"}},
        {"particle_fade cross", Row({{1, "particle_fade"}, {2, "cross"}}), {}},
        {"a line of one column", "abc", {}},
        {"a comment", Row({{0, "//x"}, {1, "anim"}, {3, "bg"}}), {}},
    };
    for (const Case& c : cases) {
        // The cases share one loop, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOneFrame(c.line), c.calls) << c.line;
    }
}

// A column's place decides its kind and slot: pictures start at column 3, characters at 7, sound
// effects at 16 and music at 20, and the slot is the distance from that start. Column 15 is thus
// character 8 and column 22 is music 2. The calls do not follow column order: sound and music come
// before pictures, and characters come last.
TEST_F(TextScriptInterpreterTest, SceneColumns) {
    struct Case {
        const char* what;
        std::string line;
        Strings calls;
    };
    // The word "off" is treated differently by kind: a picture column takes it in lower case and
    // reads "OFF" as a file name, while a character column accepts either. A position is sent
    // before the load, and a coordinate that is not given is sent as 0, so "Y=7" moves the picture
    // to 0, 7.
    const Case cases[] = {
        {"a picture moved and loaded", Row({{1, "anim"}, {3, "\"x=100,y=50,bg01\""}}),
         {"SubGrpSetPos 0 100 50", "SubGrpLoad 0 \"bg01\" 1"}},
        {"only a position", Row({{1, "anim"}, {4, "\"Y=7\""}}), {"SubGrpSetPos 1 0 7"}},
        {"off unloads", Row({{1, "anim"}, {6, "off"}}), {"SubGrpLoad 3 \"\" 0"}},
        {"OFF is a name", Row({{1, "anim"}, {3, "OFF"}}), {"SubGrpLoad 0 \"OFF\" 1"}},
        {"left and right are names", Row({{1, "anim"}, {3, "\"left,x=1\""}}), {"SubGrpSetPos 0 1 0", "SubGrpLoad 0 \"left\" 1"}},
        {"a character without its extension", Row({{1, "anim"}, {7, "chara\\a01.cdd"}, {15, "b"}}),
         {"CharacterLoad 0 \"chara\\a01\"", "CharacterLoad 8 \"b\""}},
        {"a character off, any case", Row({{1, "anim"}, {8, "OFF"}}), {"CharacterLoad 1 \"\""}},
        {"music in the bgm folder", Row({{1, "anim"}, {22, "dir\\song.ogg"}}), {"bgmSetFile 2 \"bgm\\dir\\song.bgm\"", "bgmPlay 2"}},
        {"sound effects as written", Row({{1, "anim"}, {18, "se\\a.wav"}}), {"seSetFile 2 \"se\\a.wav\"", "sePlay 2"}},
        {"sound, music, pictures, then characters",
         Row({{1, "anim"}, {3, "p"}, {7, "c"}, {16, "s"}, {20, "m"}}),
         {"seSetFile 0 \"s\"", "sePlay 0", "bgmSetFile 0 \"bgm\\m.bgm\"", "bgmPlay 0", "SubGrpLoad 0 \"p\" 1",
          "CharacterLoad 0 \"c\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOneFrame(c.line), c.calls) << c.line;
    }
    // The folder is put in front and an extension, if there is one, is replaced by ".bgm". Slashes
    // inside the name stay as written.
    EXPECT_EQ(MakeBgmPath("song"), "bgm\\song.bgm");
    EXPECT_EQ(MakeBgmPath("a/b/c.ogg"), "bgm\\a/b/c.bgm");
}

// Columns 0 to 2 are voice, speaker and text. A voice selects the voice call, otherwise the name
// call is used, and the text gets "\p\l" appended. The scene columns of a message line are applied
// before its text is put.
TEST_F(TextScriptInterpreterTest, MessageLines) {
    WriteArchive({
        {"ev", "v01,Speaker,Hello\n,Speaker,Hello\n,\"Known\",\"a,b\",bg\nv02,,text\nv03,Speaker\n"},
        {"tcharid.h", "#define Known \"lipA,lipB\"\n"},
    });
    ASSERT_NE(OpenArchive(), nullptr);
    CTextScript script(archive_, "ev", nullptr);
    TakeLog();
    // One line runs per frame, so five runs cover five lines. They give four messages, because the
    // last line has a voice and a speaker but no text column and calls nothing. "Known" is in the
    // speaker table, yet its line has no voice, so its lip list is not passed.
    for (int i = 0; i < 5; ++i) script.Run();
    EXPECT_EQ(TakeLog(), (Strings{
                             "MsgPutVoiceText \"v01\" \"\" \"Speaker\" \"Hello\\p\\l\"",
                             "MsgPutNameText \"Speaker\" \"Hello\\p\\l\"",
                             "SubGrpLoad 0 \"bg\" 1",
                             "MsgPutNameText \"Known\" \"a,b\\p\\l\"",
                             "MsgPutVoiceText \"v02\" \"\" \"\" \"text\\p\\l\"",
                         }));
}

// The speaker's name is looked up in the table read from tcharid.h, and the list found there
// becomes the second argument. A speaker without an entry, as in the test above, passes an empty
// string there.
TEST_F(TextScriptInterpreterTest, AVoicedSpeakerPassesItsLipSyncList) {
    WriteArchive({{"ev", "v1,Known,hi\n"}, {"tcharid.h", "#define Known \"lipA,lipB\"\n"}});
    ASSERT_NE(OpenArchive(), nullptr);
    CTextScript script(archive_, "ev", nullptr);
    TakeLog();
    script.Run();
    EXPECT_EQ(TakeLog(), (Strings{"MsgPutVoiceText \"v1\" \"lipA,lipB\" \"Known\" \"hi\\p\\l\""}));
}

TEST_F(TextScriptInterpreterTest, ConstructionSetsTheDefaultStageUnlessRestoring) {
    {
        CTextScript script("");
        const Strings calls = TakeLog();
        // Nine characters with two calls each make 18. Character i has its position at index 2 * i
        // and its depth right after it, so character 8 is at 16 and 17.
        ASSERT_EQ(calls.size(), 18u);
        EXPECT_EQ(calls[0], "CharacterSetPos 0 180 0");
        EXPECT_EQ(calls[1], "SetCharacterDepth 0 1");
        EXPECT_EQ(calls[2], "CharacterSetPos 1 400 0");
        EXPECT_EQ(calls[3], "SetCharacterDepth 1 0");
        EXPECT_EQ(calls[16], "CharacterSetPos 8 560 0");
        EXPECT_EQ(calls[17], "SetCharacterDepth 8 8");
    }
    // Deleting the interpreter clears the in-game flag, ends a scroll and runs a frame.
    EXPECT_EQ(TakeLog(), (Strings{"SetInGameFlag 0", "efxScrollEnd", "Wait 0"}));
    EXPECT_EQ(g_frames, 1);

    WriteArchive({{"ev", "a,b\n"}});
    ASSERT_NE(OpenArchive(), nullptr);
    // Passing a state buffer instead of null is what marks a restore. The constructor then leaves
    // the stage alone, since setting the defaults would move characters that the restored scene
    // has already placed. It also clears the restart reason, which is set to 1 here to make that
    // visible.
    std::vector<uint8_t> state(TEXT_SCRIPT_STATE_SIZE, 0);
    g_ScriptVars[VAR_RESTART_REASON] = 1;
    CTextScript restored(archive_, "ev", state.data());
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 0);
}

TEST_F(TextScriptInterpreterTest, DefineNeedsSixteenColumns) {
    // Column 14 is the last one here, which makes fifteen columns, one short. The whole line is
    // ignored, including the columns that are filled.
    EXPECT_TRUE(RunOneFrame(Row({{1, "define"}, {3, "x=5"}, {14, "z=1"}})).empty());
    // Column 15 completes the sixteen. Each letter in front of '=' names a field, so "xyz=4" puts
    // character 1 at 4, 4 with depth 4. The word "name" has no effect on a define line.
    const Strings calls = RunOneFrame(Row({{1, "define"}, {3, "\"x=5,y=6,name\""}, {5, "y=2"}, {7, "\"x=10,y=20,z=3,s=1\""},
                                           {8, "xyz=4"}, {15, "z=8"}}));
    // There are 22 calls: one for each of the 4 pictures and two for each of the 9 characters.
    // Empty columns are not skipped but send zeros, so a define line resets the whole stage and
    // not just the slots it mentions.
    const Strings expected = {
        "SubGrpSetPos 0 5 6",         "SubGrpSetPos 1 0 0",  "SubGrpSetPos 2 0 2",     "SubGrpSetPos 3 0 0",
        "CharacterSetPos 0 10 20",    "SetCharacterDepth 0 3", "CharacterSetPos 1 4 4", "SetCharacterDepth 1 4",
        "CharacterSetPos 2 0 0",      "SetCharacterDepth 2 0", "CharacterSetPos 3 0 0", "SetCharacterDepth 3 0",
        "CharacterSetPos 4 0 0",      "SetCharacterDepth 4 0", "CharacterSetPos 5 0 0", "SetCharacterDepth 5 0",
        "CharacterSetPos 6 0 0",      "SetCharacterDepth 6 0", "CharacterSetPos 7 0 0", "SetCharacterDepth 7 0",
        "CharacterSetPos 8 0 0",      "SetCharacterDepth 8 8",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(TextScriptInterpreterTest, SetWritesOneVariable) {
    struct Case {
        const char* options;
        int variable;
        int16_t value;
    };
    // The index may stand in square or round brackets, and "gflg" in either case. Values are cut
    // to 16 bits, so 70000 is stored as 70000 - 65536 = 4464. A value that is not a number reads
    // as 0.
    const Case cases[] = {
        {"gflg[12]=3", 12, 3},
        {"GFLG[12]=70000", 12, int16_t(70000 & 0xFFFF)},
        {"gflg(9999)=-2", 9999, -2},
        {"gflg[0]=x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Filling the variables with 0x1111 first makes a written 0 visible, as in the "gflg[0]=x"
        // case.
        std::memset(g_ScriptVars, 0x11, sizeof g_ScriptVars);
        RunOneFrame(Row({{1, "set"}, {2, c.options}}));
        EXPECT_EQ(g_ScriptVars[c.variable], c.value);
    }
    // Outside the variables, without "gflg" or without '=' nothing changes.
    for (const char* options : {"gflg[10000]=1", "gflg[-1]=1", "flag[3]=1", "gflg[3]", "gflg"}) {
        SCOPED_TRACE(options);
        std::memset(g_ScriptVars, 0x11, sizeof g_ScriptVars);
        RunOneFrame(Row({{1, "set"}, {2, options}}));
        // The whole array is scanned, so a write that lands on some other variable is found as
        // well. ASSERT stops at the first difference and does not report thousands of them.
        for (int16_t v : g_ScriptVars) ASSERT_EQ(v, 0x1111);
    }
}

TEST_F(TextScriptInterpreterTest, ASelectOnAVariableJumps) {
    // After the variable, the option holds pairs of label and value: 1 leads to "a" and 2 to "b".
    // The line "one" sits directly below the select, so it is what runs when no pair matches.
    const std::string text = Row({{1, "select"}, {2, "\"gflg5,a,1,b,2\""}}) + "\n" + Row({{1, "anim"}, {3, "one"}}) +
                             "\n:a\n" + Row({{1, "anim"}, {3, "at_a"}}) + "\n:b\n" + Row({{1, "anim"}, {3, "at_b"}}) + "\n";
    struct Case {
        int16_t value;
        Strings secondFrame;
    };
    const Case cases[] = {
        {2, {"SubGrpLoad 0 \"at_b\" 1"}},
        {1, {"SubGrpLoad 0 \"at_a\" 1"}},
        {3, {"SubGrpLoad 0 \"one\" 1"}},  // no match: the script goes on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g_ScriptVars[5] = c.value;
        CTextScript script(text.c_str());
        TakeLog();
        EXPECT_EQ(script.Run(), 0);
        script.Run();
        // The log covers both frames. The select must therefore record nothing itself, and the
        // jump takes effect in the frame after it.
        EXPECT_EQ(TakeLog(), c.secondFrame);
    }
}

TEST_F(TextScriptInterpreterTest, RandomSelectsStayWithinTheVariables) {
    // rand=1 always draws 0: variable 0 decides.
    g_ScriptVars[0] = 4;
    // The draw picks the index of a variable, not the value to compare. Index 0 is drawn, that
    // variable holds 4, and 4 is paired with label "x", so the script jumps past "skipped".
    CTextScript script((Row({{1, "select"}, {2, "\"rand=1,x,4\""}}) + "\n,anim,,skipped\n:x\n,anim,,hit\n").c_str());
    TakeLog();
    script.Run();
    script.Run();
    EXPECT_EQ(TakeLog(), (Strings{"SubGrpLoad 0 \"hit\" 1"}));
    // No room to draw from: the select goes on.
    for (const char* options : {"\"rand=0,x,0\"", "\"rand=-3,x,0\"", "\"gflg10000,x,0\""}) {
        SCOPED_TRACE(options);
        CTextScript other((Row({{1, "select"}, {2, options}}) + "\n,anim,,next\n:x\n").c_str());
        TakeLog();
        other.Run();
        other.Run();
        EXPECT_EQ(TakeLog(), (Strings{"SubGrpLoad 0 \"next\" 1"}));
    }
    // The words after the variable alternate between label and text. An odd count leaves the last
    // label without a text, so the two lists can differ in length and code that walks them must
    // not assume pairs.
    const SelectOption o = ParseSelectOption("GFLG12,l1,t1,l2");
    EXPECT_EQ(o.variable, 12);
    EXPECT_EQ(o.labels, (Strings{"l1", "l2"}));
    EXPECT_EQ(o.texts, (Strings{"t1"}));
}

TEST_F(TextScriptInterpreterTest, AChoiceJumpsToTheLabelOfThePickedText) {
    const std::string text = Row({{1, "select"}, {2, "\"la,First,lb,Second\""}}) + "\n" + Row({{1, "anim"}, {3, "none"}}) +
                             "\n:la\n" + Row({{1, "anim"}, {3, "at_a"}}) + "\n:lb\n" + Row({{1, "anim"}, {3, "at_b"}}) + "\n";
    struct Case {
        int choice;
        const char* loaded;
    };
    // Choices count from 1 in the order of the texts, so 2 picks "Second" and jumps to "lb".
    // Numbers outside 1 to 2 match no text, and the script goes on with the line below the select.
    const Case cases[] = {{2, "at_b"}, {1, "at_a"}, {3, "none"}, {0, "none"}, {0x7FFF, "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        g_choice = c.choice;
        CTextScript script(text.c_str());
        TakeLog();
        script.Run();
        // Only the texts are offered to the player; the labels stay inside the script. Taking the
        // log here also leaves the next comparison with the second frame alone.
        EXPECT_EQ(TakeLog(), (Strings{"Input 100 \"First\" \"Second\"", "Wait 7"}));
        script.Run();
        EXPECT_EQ(TakeLog(), (Strings{std::string("SubGrpLoad 0 \"") + c.loaded + "\" 1"}));
    }
    // A choice that could not be offered is not waited for and takes no jump.
    g_taskAnswer = -1;
    // This answer would lead to "lb" if it were read. Going on to "none" shows that it is ignored
    // when the input was refused.
    g_choice = 2;
    CTextScript failed(text.c_str());
    TakeLog();
    failed.Run();
    EXPECT_EQ(TakeLog(), (Strings{"Input 100 \"First\" \"Second\""}));
    failed.Run();
    EXPECT_EQ(TakeLog(), (Strings{"SubGrpLoad 0 \"none\" 1"}));
}

// The choice waits in nested frames inside Run, so the script can be deleted while its own Run is
// still on the call stack. After such a wait Run must return without touching its members.
TEST_F(TextScriptInterpreterTest, ALoadDuringAChoiceLeavesTheDeletedScriptAlone) {
    const std::string text = Row({{1, "select"}, {2, "\"la,First\""}}) + "\n:la\n,anim,,after\n";
    auto* script = new CTextScript(text.c_str());
    g_choice = 1;
    g_onFrame = [&] {
        g_onFrame = nullptr;
        delete script;  // as the load closes the engine
        script = nullptr;
        g_FrameInterrupt = 1;
    };
    TakeLog();
    // The hook sets script to null in the middle of the call, so a second pointer starts the run.
    // It must not be used once Run has returned, because the object is gone by then.
    CTextScript* running = script;
    EXPECT_EQ(running->Run(), 0);
    EXPECT_EQ(script, nullptr);
    // The last three calls come from the destructor, which runs inside the nested wait. No jump or
    // load follows them, although the answer 1 would have picked "la".
    EXPECT_EQ(TakeLog(), (Strings{"Input 100 \"First\"", "Wait 7", "SetInGameFlag 0", "efxScrollEnd", "Wait 0"}));
    g_FrameInterrupt = 0;
}

TEST_F(TextScriptInterpreterTest, AnInterruptedWaitEndsTheLine) {
    // A return to the title ends every nested wait: the rest of the fade is not started.
    g_onFrame = [] { g_EndNestedWaits = 1; };
    // The flag is raised in the first nested frame, which belongs to the wait after the capture.
    // Everything behind that wait is left out, the picture in column 3 included.
    EXPECT_EQ(RunOneFrame(Row({{1, "fade"}, {2, "in"}, {3, "bg"}})), (Strings{"PrepareScreen", "Wait 7"}));
    // The flag and the hook are global. Left set, they would also cut short the waits of the
    // checks below.
    g_EndNestedWaits = 0;
    g_onFrame = nullptr;
    // A body that could not register is not waited for; what depends on its wait is skipped.
    // A fade still asks for its effect, and its sync ends the screen change.
    g_taskAnswer = -1;
    EXPECT_EQ(RunOneFrame(Row({{1, "fade"}, {2, "in"}, {3, "bg"}})),
              (Strings{"PrepareScreen", "SubGrpLoad 0 \"bg\" 1", "efxFadeRequest 0 30", "ScreenEffectRun", "SyncDrawScreen 1"}));
    // Unlike a fade, a quake gives up its effect and its sync when the capture is refused. The
    // picture is still loaded, so the scene stays right for the lines that follow.
    EXPECT_EQ(RunOneFrame(Row({{1, "quake"}, {2, "normal"}, {3, "bg"}})), (Strings{"PrepareScreen", "SubGrpLoad 0 \"bg\" 1"}));
    // The "Wait 0" belongs to ending the last scroll and does not depend on a registered task, so
    // it remains. The wait for the new scroll is the one that drops out.
    EXPECT_EQ(RunOneFrame(Row({{1, "scroll"}, {2, "up"}})), (Strings{"efxScrollEnd", "Wait 0", "efxScroll 0 0 30"}));
}

TEST_F(TextScriptInterpreterTest, ParticleSlots) {
    const std::string text = Row({{1, "set_particle"}, {2, "\"before,windrad=5,BIAS_Y=-1,num=9,tex,add\""}}) + "\n" +
                             Row({{1, "reg_particle"}, {2, "\"num=100,add,snow,windvel=1\""}, {3, "bg"}}) + "\n";
    CTextScript script(text.c_str());
    TakeLog();
    script.Run();
    EXPECT_TRUE(TakeLog().empty());
    // The word "before" selects slot 1, and the reference is valid as long as the script lives.
    // Option words set single entries: windrad is entry 0 and BIAS_Y entry 12. The others keep
    // their defaults, which show up in the call expected below.
    const ParticleOption& before = script.GetInterpreter()->ParticleSlot(1);
    EXPECT_EQ(before.values[0], 5);
    EXPECT_EQ(before.values[12], -1);
    EXPECT_EQ(before.num, 9);
    EXPECT_EQ(before.type, "tex");
    EXPECT_EQ(before.blend, 1);
    script.Run();
    // The after slot's values go to the back emitter, the before slot's to the front; the
    // option's own emitter values are not used.
    EXPECT_EQ(TakeLog(), (Strings{"particleSet 100 \"snow\" 1 20 180 40 -500 1300 -600 1400 80 800 100 800 10 800 | "
                                  "5 180 40 -500 1300 -600 1400 80 800 100 800 10 -1",
                                  "SubGrpLoad 0 \"bg\" 1"}));
    // The count of the reg_particle line is stored in slot 0, and the 9 of the before slot is not
    // passed on. Entry 2 stays 40 in spite of windvel=1 on that line.
    EXPECT_EQ(script.GetInterpreter()->ParticleSlot(0).num, 100);
    EXPECT_EQ(script.GetInterpreter()->ParticleSlot(0).values[2], 40);
}

// A fade whose screen capture is refused still asks for its effect and runs it: a screen
// that the compiled script captured before takes them. Only the sync waits on the effect.
TEST_F(TextScriptInterpreterTest, AFadeWithoutACaptureOfItsOwnStillAsksForItsEffect) {
    // A copy of the recorders with one body replaced: the capture alone is refused, while the
    // other tasks still register. That is why the waits after the effect and the sync appear in
    // the log, unlike with g_taskAnswer at -1.
    TextScriptCalls calls = kRecorders;
    calls.prepareScreen = [] {
        Log("PrepareScreen");
        return -1;
    };
    SetTextScriptCalls(&calls);
    EXPECT_EQ(RunOneFrame(Row({{1, "fade"}, {2, "\"in,white,time=5\""}, {3, "bg01"}})),
              (Strings{"PrepareScreen", "SubGrpLoad 0 \"bg01\" 1", "efxFadeRequest 2 500", "ScreenEffectRun",
                       "Wait 7", "SyncDrawScreen 1", "Wait 7"}));
    // An effect whose wait is cut short leaves the sync out.
    g_onFrame = [] { g_EndNestedWaits = 1; };
    // The refused capture is not waited for, so the first nested frame, where the hook raises the
    // flag, is already the one of the effect.
    EXPECT_EQ(RunOneFrame(Row({{1, "fade"}, {2, "cross"}})),
              (Strings{"PrepareScreen", "efxFadeRequest 4 30", "ScreenEffectRun", "Wait 7"}));
    g_EndNestedWaits = 0;
    g_onFrame = nullptr;
    // The replaced table is local to this test, so the shared recorders are put back before it
    // goes out of scope.
    SetTextScriptCalls(&kRecorders);
}

// Line breaks inside an option column part words as commas do; empty lines add no word.
TEST_F(TextScriptInterpreterTest, OptionWordsAcrossLineBreaks) {
    const FadeOption f = ParseFadeOption("in\r\nwhite\n\ntime=5\r");
    EXPECT_EQ(f.kind, FadeOption::kIn);
    EXPECT_EQ(f.colour[0], 255);
    EXPECT_EQ(f.time, 500);
    // Five separators stand between "l1" and "t1". If they produced empty words, labels and texts
    // would trade places, because the words are paired by their position.
    const SelectOption s = ParseSelectOption("l1,\r\n\r\nt1\nl2\rt2");
    EXPECT_EQ(s.labels, (Strings{"l1", "l2"}));
    EXPECT_EQ(s.texts, (Strings{"t1", "t2"}));
}

TEST_F(TextScriptInterpreterTest, OptionWords) {
    // Unknown words such as "bogus" are skipped, and a repeated word overrides the earlier one.
    const FadeOption f = ParseFadeOption("Cross,White,time=-2,bogus,time=x");
    EXPECT_EQ(f.kind, FadeOption::kCross);
    EXPECT_EQ(f.colour[0], 255);
    EXPECT_EQ(f.time, 1);  // the last time word: "x" reads 0, which gives 1 ms
    // 99999999 times 100 does not fit an int, so the time stops at the largest int instead of
    // wrapping to a negative one.
    EXPECT_EQ(ParseFadeOption("time=99999999").time, 2147483647);
    EXPECT_EQ(ParseFadeOption("time==5").time, 30);  // three parts: not a time word
    // The words after "left" do not disturb the direction, and a negative distance keeps its sign.
    const ScrollOption s = ParseScrollOption("left,normal,end,distance=-40");
    EXPECT_EQ(s.direction, 3);
    EXPECT_EQ(s.distance, -40);
    const QuakeOption q = ParseQuakeOption("random,time=0,async");
    EXPECT_EQ(q.kind, QuakeOption::kRandom);
    EXPECT_EQ(q.time, 1);
    // Words without '=' are names and the last one wins, so "top" replaces "a" and "b". The flags
    // tell the caller which parts were given, which sets a position of 0, 0 apart from none at
    // all.
    const PositionOption p = ParsePositionOption("a,x=3,b,top,y=4");
    EXPECT_EQ(p.name, "top");
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(p.flags, uint32_t(PositionOption::kPosition | PositionOption::kName));
    // Letters in front of '=' are taken one by one: "xs=5" sets x and s, and "zz=2" sets z twice.
    // "q" has no value and changes nothing, and y keeps its 0.
    const SlotOption slot = ParseSlotOption("xs=5,zz=2,q");
    EXPECT_EQ(slot.x, 5);
    EXPECT_EQ(slot.s, 5);
    EXPECT_EQ(slot.z, 2);
    EXPECT_EQ(slot.y, 0);
    // A null option is allowed and gives the defaults, with a count of 400 and no type.
    const ParticleOption none = ParseParticleOption(nullptr);
    EXPECT_EQ(none.num, 400);
    EXPECT_TRUE(none.type.empty());
    // A word that is not a known setting becomes the type as a whole, '=' included, so a misspelt
    // setting ends up there without an error.
    EXPECT_EQ(ParseParticleOption("foo=3").type, "foo=3");
}
