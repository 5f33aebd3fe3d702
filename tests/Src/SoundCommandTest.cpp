// The sound commands: each command of the table from an assembled script with the channel
// record and the sound-library calls it leaves, the fades frame by frame on the test clock,
// fades that go on under a system screen, the syncs, and a scenario through the frame step.
#include <cstdlib>
#include <fstream>
#include <functional>

#include "MessageFixture.h"
#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Base/Timing.h"
#include "Src/appinitialize.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Sound/SoundInternal.h"
#include "Src/message.h"
#include "Src/winmain.h"
#include "SoundChannelFixture.h"

using namespace soundtest;

namespace {

using Calls = std::vector<std::string>;

// A test sets up channels with the Playing helpers, issues commands, moves time with Frame and
// then compares the log of sound-library calls that Take hands over and empties. The channel
// records, the task list and the script engine are globals, so a test sees whatever was left in
// them earlier in its own body.
class SoundCommandTest : public SoundChannelTest {
protected:
    messagefixture::MessageState messages_;  // put back after everything below is gone
    void SetUp() override {
        SoundChannelTest::SetUp();
        // At 44100 frames a second the two music files last two seconds and the effect and voice a
        // tenth of a second. The tests rely on these lengths when they count frames or log sizes.
        Sound("BGM/a.wav", 44100 * 2);
        Sound("BGM/b.wav", 44100 * 2);
        Sound("SE/s.wav", 4410);
        Sound("Voice/v.wav", 4410);
        std::filesystem::create_directories("Data");
    }
    void TearDown() override {
        // The engine is a global, so it is closed here, before the base fixture is torn down, and
        // no script stays open into the next test.
        g_ScriptEngine.Close();
        SoundChannelTest::TearDown();
    }

    // Opens the engine on a scenario "main" made of the given lines.
    void OpenScript(const std::string& lines) {
        // Assembles, packs and opens in one go. An ASSERT_ that fails in here returns from this
        // helper only, so the calling test carries on without a script.
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(YxAssemble(".label main\n" + lines + "\n", image, error)) << error;
        std::vector<uint8_t> arc;
        ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, arc));
        dir.Write("Data/SCR.ARC", arc);
        ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    }
    // One frame of the task list, after the clock has moved on.
    void Frame(uint32_t ms = 0) {
        // The clock moves before the tasks run, so they see the new time in this same pass.
        // Frame(0) gives a new fade its first run, which sends the start volume and starts its
        // stopwatch.
        clock.Advance(ms);
        ASSERT_EQ(g_TaskList.Run(), 1);
    }
    // Music is named by its full path, unlike effects and voices, which go by bare name. The Take
    // at the end drops the start calls, so the test's expected list holds only what follows.
    void PlayingBgm(int c, const char* name = "BGM/a.wav") {
        bgmbuf_SetName(c, name);
        ASSERT_EQ(bgmbuf_Play(c, 0), 1);
        Take();
    }
    void PlayingSe(int c) {
        sebuf_SetName(c, "s");
        ASSERT_EQ(sebuf_Play(nullptr, c, 0), 1);
        Take();
    }
    void PlayingVoice() {
        voicebuf_SetName("v");
        ASSERT_EQ(voicebuf_Play(nullptr, 0), 1);
        Take();
    }
    // The load entry carries the byte size of the whole wave, so it is computed from the same
    // WaveBytes call that made the file.
    std::string SeLoad(int c) { return "sndSeLoad(" + std::to_string(c) + "," + std::to_string(WaveBytes(4410).size()) + ")"; }
};

// Fills places in the task list. No test runs a frame after registering it, so its result is not
// relied on here.
int32_t Idle(int32_t, int32_t*, void*) { return 1; }

// Tasks that have not ended (an ended task leaves the list on the next pass).
int LiveTasks() {
    int n = 0;
    // Ids start at 1, hence the loop from 1 up to and including SLOTS. A place without a task
    // gives null.
    for (int id = 1; id <= CIdTable::SLOTS; ++id) {
        const TaskRecord* t = g_TaskList.Find(id);
        if (t && t->state != TASK_END) ++n;
    }
    return n;
}

}  // namespace

TEST_F(SoundCommandTest, EveryCommandOfTheTableFromAnAssembledScript) {
    const std::string voiceLoad = "sndVoiceLoad(" + std::to_string(WaveBytes(4410).size()) + ")";
    // One row: before prepares the state once the script is open, calls is the exact log in order
    // that the command must leave, and after checks the records. An empty function is skipped.
    struct Case {
        const char* line;
        std::function<void()> before;
        Calls calls;
        std::function<void()> after;
    };
    // Full volume appears as 126, not 127: the expected values fit volume * master / 128 cut to a
    // whole number, as in 127 * 127 / 128 = 126, 100 * 127 / 128 = 99 and 70 * 127 / 128 = 69.
    const Case cases[] = {
        {"sys bgmGetMasterLevel", [] { g_Config.VolumeBGM = 70; }, {}, [] { EXPECT_EQ(g_ScriptArgs[0], 5); }},
        {"sys bgmSetMasterLevel 9",
         [] {
             g_Config.VolumeBGM = 70;
             g_BgmBuffer[0].volume = 64;
             // Marks channel 1 as fading. The expected calls then jump from channel 0 to channel
             // 2, since a fading channel gets no volume from this command; its fade reads the
             // master on each run.
             g_BgmBuffer[1].fadeMode = 1;
         },
         {"sndStreamSetVolume(0,63)", "sndStreamSetVolume(2,126)", "sndStreamSetVolume(3,126)",
          "sndStreamSetVolume(4,126)", "sndStreamSetVolume(5,126)", "sndStreamSetVolume(6,126)",
          "sndStreamSetVolume(7,126)"},
         [] { EXPECT_EQ(g_Config.VolumeBGM, 127); }},
        {"sys voicePlay \"v\"", nullptr, {voiceLoad, "sndVoiceSetPan(0)", "sndVoiceSetVolume(126)", "sndVoicePlay()"},
         [] {
             EXPECT_STREQ(g_VoiceBuffer.name, "v");
             EXPECT_EQ(g_VoiceBuffer.playing, 1);
             EXPECT_EQ(sndVoiceIsPlaying(), 1);
         }},
        {"sys voiceSync", [this] { PlayingVoice(); }, {},
         [] {
             // The sync does not block inside the step: it clears runFlag to hold the script and
             // leaves one task behind that will set it again.
             EXPECT_EQ(g_ScriptEngine.runFlag, 0);
             EXPECT_EQ(LiveTasks(), 1);
         }},
        {"sys voiceStop", [this] { PlayingVoice(); }, {"sndVoiceStop()"},
         [] { EXPECT_EQ(g_VoiceBuffer.playing, 0); }},
        {"sys voiceFadeOut 300", [this] { PlayingVoice(); }, {},
         [] {
             EXPECT_EQ(g_VoiceBuffer.fadeMode, 2);
             ASSERT_NE(g_TaskList.Find(g_VoiceBuffer.fadeTaskId), nullptr);
             // TASK_NOPAUSE is what lets the fade go on while a system screen pauses other tasks.
             EXPECT_EQ(g_TaskList.Find(g_VoiceBuffer.fadeTaskId)->flags, TASK_NOPAUSE);
         }},
        {"sys voiceSetVolume 70", nullptr, {"sndVoiceSetVolume(69)"}, [] { EXPECT_EQ(g_VoiceBuffer.volume, 70); }},
        {"sys bgmSetFile 3, \"BGM/a.wav\"", nullptr, {"sndStreamStop(3)"},
         [] { EXPECT_STREQ(g_BgmBuffer[3].name, "BGM/a.wav"); }},
        {"sys bgmPlay 0", [] { bgmbuf_SetName(0, "BGM/a.wav"); },
         {"sndStreamSetPan(0,0)", "sndStreamSetVolume(0,126)", "sndStreamPlay(0)"},
         [] {
             EXPECT_EQ(g_BgmBuffer[0].playing, 1);
             // In these tests the stream status reads 4 while playing and 3 once stopped.
             EXPECT_EQ(sndStreamGetStatus(0), 4);
         }},
        {"sys bgmSync 0", [this] { PlayingBgm(0); }, {},
         [] {
             EXPECT_EQ(g_ScriptEngine.runFlag, 0);
             EXPECT_EQ(LiveTasks(), 1);
         }},
        {"sys bgmStop 0", [this] { PlayingBgm(0); }, {"sndStreamStop(0)"}, [] { EXPECT_EQ(g_BgmBuffer[0].playing, 0); }},
        {"sys bgmFadeIn 0, 1000", [] { bgmbuf_SetName(0, "BGM/a.wav"); },
         {"sndStreamSetPan(0,0)", "sndStreamSetVolume(0,0)", "sndStreamPlay(0)"},
         [] {
             EXPECT_EQ(g_BgmBuffer[0].fadeMode, 1);
             ASSERT_NE(g_TaskList.Find(g_BgmBuffer[0].fadeTaskId), nullptr);
             EXPECT_EQ(g_TaskList.Find(g_BgmBuffer[0].fadeTaskId)->flags, TASK_NOPAUSE);
         }},
        {"sys bgmFadeOut 0, 1000", [this] { PlayingBgm(0); }, {},
         [] {
             EXPECT_EQ(g_BgmBuffer[0].fadeMode, 2);
             EXPECT_NE(g_TaskList.Find(g_BgmBuffer[0].fadeTaskId), nullptr);
         }},
        {"sys bgmXFade 0, 1, 3000",
         [this] {
             PlayingBgm(0);
             bgmbuf_SetName(1, "BGM/b.wav");
         },
         {"sndStreamSetPan(1,0)", "sndStreamSetVolume(1,0)", "sndStreamPlay(1)"},
         [] {
             EXPECT_EQ(g_BgmBuffer[0].fadeMode, 2);
             EXPECT_EQ(g_BgmBuffer[1].fadeMode, 1);
             // A cross-fade is a single task whose id stands in both records, so either channel
             // leads to it.
             EXPECT_EQ(g_BgmBuffer[0].fadeTaskId, g_BgmBuffer[1].fadeTaskId);
             EXPECT_NE(g_TaskList.Find(g_BgmBuffer[1].fadeTaskId), nullptr);
         }},
        {"sys bgmSetVolume 2, 100", nullptr, {"sndStreamSetVolume(2,99)"}, [] { EXPECT_EQ(g_BgmBuffer[2].volume, 100); }},
        {"sys seSetFile 1, \"s\"", nullptr, {"sndSeStop(1)"}, [] { EXPECT_STREQ(g_SeBuffer[1].name, "s"); }},
        {"sys sePlay 1", [] { sebuf_SetName(1, "s"); },
         {SeLoad(1), "sndSeSetPan(1,0)", "sndSeSetVolume(1,126)", "sndSePlay(1)"},
         [] {
             EXPECT_EQ(g_SeBuffer[1].playing, 1);
             // Effect channel 1 plays in sound buffer 2; the buffer number is not the channel
             // number.
             EXPECT_EQ(dsbufIsPlaying(2), 1);
         }},
        {"sys seSync 1", [this] { PlayingSe(1); }, {}, [] { EXPECT_EQ(g_ScriptEngine.runFlag, 0); }},
        {"sys seStop 1", [this] { PlayingSe(1); }, {"sndSeStop(1)"}, [] { EXPECT_EQ(g_SeBuffer[1].playing, 0); }},
        {"sys seFadeIn 1, 500", [] { sebuf_SetName(1, "s"); },
         {SeLoad(1), "sndSeSetPan(1,0)", "sndSeSetVolume(1,0)", "sndSePlay(1)"},
         [] {
             EXPECT_EQ(g_SeBuffer[1].fadeMode, 1);
             EXPECT_NE(g_TaskList.Find(g_SeBuffer[1].fadeTaskId), nullptr);
         }},
        {"sys seFadeOut 1, 500", [this] { PlayingSe(1); }, {},
         [] {
             EXPECT_EQ(g_SeBuffer[1].fadeMode, 2);
             EXPECT_NE(g_TaskList.Find(g_SeBuffer[1].fadeTaskId), nullptr);
         }},
        {"sys seXFade 1, 2, 500",
         [this] {
             PlayingSe(1);
             sebuf_SetName(2, "s");
         },
         {SeLoad(2), "sndSeSetPan(2,0)", "sndSeSetVolume(2,0)", "sndSePlay(2)"},
         [] {
             EXPECT_EQ(g_SeBuffer[1].fadeMode, 2);
             EXPECT_EQ(g_SeBuffer[2].fadeMode, 1);
             EXPECT_EQ(g_SeBuffer[1].fadeTaskId, g_SeBuffer[2].fadeTaskId);
         }},
        {"sys seSetVolume 1, 0", nullptr, {"sndSeSetVolume(1,0)"}, [] { EXPECT_EQ(g_SeBuffer[1].volume, 0); }},
        {"sys seSetPan 1, -20", nullptr, {"sndSeSetPan(1,-20)"}, [] { EXPECT_EQ(g_SeBuffer[1].pan, 0) << "not kept"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases share one fixture, so tasks, playback and records are reset by hand. Without
        // this a fade left by one row would still be listed in the next and upset the LiveTasks
        // counts.
        g_TaskList.Clear();
        // Streams 0 to 3 cover the music channels that the rows start or stop.
        for (int n = 0; n < 4; ++n) sndStreamStop(n);
        sndVoiceStop();
        bgmbuf_Initialize();
        sebuf_Initialize();
        voicebuf_Initialize();
        // The first row leaves the master at 70, which would turn the 126 expected further down
        // into 69.
        g_Config.VolumeBGM = 127;
        OpenScript(c.line);
        if (c.before) c.before();
        // Discards the calls made by the reset and by before, so that the next Take holds those of
        // the command alone.
        Take();
        // The answer is 0 both when the command holds the script and when the script simply runs
        // to its end.
        EXPECT_EQ(g_ScriptEngine.Step(), 0);
        EXPECT_EQ(Take(), c.calls);
        if (c.after) c.after();
        g_ScriptEngine.Close();
    }
}

TEST_F(SoundCommandTest, FadeInStartsSilentlyAndRisesFrameByFrame) {
    bgmbuf_SetName(0, "BGM/a.wav");
    const int id = bgmFadeIn(0, 1000);
    ASSERT_GT(id, 0);
    EXPECT_EQ(bgmGetFadeTask(0), id);
    Take();
    // The four runs read 0, 250, 500 and 999 ms, and the volume is 126 * elapsed / 1000 cut down:
    // 0, 31, 63 and 125. At 999 ms the fade is still on; only the full 1000 ms ends it.
    Frame(0);
    Frame(250);
    Frame(250);
    Frame(499);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,0)", "sndStreamSetVolume(0,31)", "sndStreamSetVolume(0,63)",
                             "sndStreamSetVolume(0,125)"}));
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 1);
    Frame(1);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,126)"}));
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 0);
    // The id has to return to -1, because a music command stops the channels whose records still
    // name a fade.
    EXPECT_EQ(g_BgmBuffer[0].fadeTaskId, -1);
    EXPECT_EQ(g_BgmBuffer[0].playing, 1);
    EXPECT_EQ(LiveTasks(), 0);
    // A finished fade leaves the channel alone: a volume command elsewhere does not stop it.
    bgmSetVolume(5, 10);
    EXPECT_EQ(g_BgmBuffer[0].playing, 1);
    EXPECT_EQ(sndStreamGetStatus(0), 4);

    // On a playing channel the volume drops to 0 on the first run and rises from there.
    bgmFadeIn(0, 1000);
    Take();
    Frame(0);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,0)"}));
}

TEST_F(SoundCommandTest, FadeOutEndsByStoppingTheChannel) {
    PlayingBgm(0);
    // With the master at 70 a full channel volume comes out as 127 * 70 / 128 = 69, and the fade
    // starts from there.
    g_Config.VolumeBGM = 70;
    bgmSetVolume(0, 127);
    Take();
    ASSERT_GT(bgmFadeOut(0, 1000), 0);
    Frame(0);
    // A fade-out subtracts the cut-down share: 69 * 500 / 1000 gives 34, which leaves 35 rather
    // than 34.
    Frame(500);
    // The master taken anew each run applies during the fade.
    g_Config.VolumeBGM = 127;
    // At 750 ms the new master makes the full value 126; 126 * 750 / 1000 gives 94, which leaves
    // 32. The last run sends 0 before it stops the stream.
    Frame(250);
    Frame(250);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,69)", "sndStreamSetVolume(0,35)", "sndStreamSetVolume(0,32)",
                             "sndStreamSetVolume(0,0)", "sndStreamStop(0)"}));
    EXPECT_EQ(g_BgmBuffer[0].playing, 0);
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 0);
    EXPECT_EQ(g_BgmBuffer[0].fadeTaskId, -1);
    EXPECT_EQ(sndStreamGetStatus(0), 3);

    // Not playing: nothing is registered and the fade mode stays 2.
    EXPECT_EQ(bgmFadeOut(0, 1000), -1);
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 2);
    EXPECT_EQ(LiveTasks(), 0);
}

TEST_F(SoundCommandTest, CrossFadeLowersOneAndRaisesTheOtherTogether) {
    PlayingBgm(0);
    bgmbuf_SetName(1, "BGM/b.wav");
    const int id = bgmXFade(0, 1, 3000);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetPan(1,0)", "sndStreamSetVolume(1,0)", "sndStreamPlay(1)"}));
    Frame(0);
    Frame(1500);
    Frame(1500);
    // Within a run the outgoing channel is served first. Halfway both stand at 63, and the stop
    // follows the final volume of both channels.
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,126)", "sndStreamSetVolume(1,0)", "sndStreamSetVolume(0,63)",
                             "sndStreamSetVolume(1,63)", "sndStreamSetVolume(0,0)", "sndStreamSetVolume(1,126)",
                             "sndStreamStop(0)"}));
    EXPECT_EQ(g_BgmBuffer[0].playing, 0);
    EXPECT_EQ(g_BgmBuffer[1].playing, 1);
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 0);
    EXPECT_EQ(g_BgmBuffer[1].fadeMode, 0);
    EXPECT_EQ(g_BgmBuffer[0].fadeTaskId, -1);
    EXPECT_EQ(g_BgmBuffer[1].fadeTaskId, -1);
    EXPECT_EQ(sndStreamGetStatus(1), 4);

    // The outgoing channel stopping early ends the cross-fade at its end volumes.
    PlayingBgm(2);
    bgmXFade(2, 1, 3000);
    Frame(0);
    bgmbuf_Stop(2);
    // Gives channel 2 the shared task's id again, so both records name the task when it next runs.
    g_BgmBuffer[2].fadeTaskId = g_BgmBuffer[1].fadeTaskId;
    Take();
    // Only 10 of 3000 ms have passed, so the end volumes come from channel 2 no longer playing and
    // not from the time.
    Frame(10);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(2,0)", "sndStreamSetVolume(1,126)", "sndStreamStop(2)"}));
}

TEST_F(SoundCommandTest, ABgmCommandEndsEveryBgmFadeAndSilencesItsChannels) {
    PlayingBgm(0);
    PlayingBgm(2, "BGM/b.wav");
    ASSERT_GT(bgmFadeOut(2, 1000), 0);
    Frame(0);
    Take();
    bgmSetFile(0, "BGM/b.wav");
    // The fading channel 2 is stopped first, then channel 0, whose file is being replaced.
    EXPECT_EQ(Take(), (Calls{"sndStreamStop(2)", "sndStreamStop(0)"}));
    EXPECT_EQ(g_BgmBuffer[2].playing, 0);
    EXPECT_EQ(g_BgmBuffer[2].fadeTaskId, -1);
    Frame(10);
    EXPECT_EQ(LiveTasks(), 0);
    EXPECT_TRUE(Take().empty()) << "the killed task does not run again";

    // bgmPlay leaves a running fade alone.
    PlayingBgm(1);
    const int id = bgmFadeOut(1, 1000);
    // Starting channel 0 must not touch channel 1; compare bgmSetFile above, which ended a fade on
    // another channel.
    bgmPlay(0);
    EXPECT_EQ(g_BgmBuffer[1].fadeTaskId, id);
    EXPECT_NE(g_TaskList.Find(id), nullptr);
}

TEST_F(SoundCommandTest, SeCommandsEndOnlyTheFadeOfTheirOwnChannel) {
    PlayingSe(0);
    PlayingSe(1);
    const int a = seFadeOut(0, 1000);
    const int b = seFadeOut(1, 1000);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Unlike music commands, an effect command ends the fade of its own channel alone and does not
    // stop that channel.
    seSetVolume(0, 100);
    EXPECT_EQ(g_SeBuffer[0].fadeTaskId, -1);
    EXPECT_EQ(g_SeBuffer[0].playing, 1) << "the channel plays on";
    EXPECT_EQ(g_SeBuffer[1].fadeTaskId, b);
    EXPECT_NE(g_TaskList.Find(b), nullptr);
    // An ended task can still be found until the next pass removes it, which is why LiveTasks
    // looks at the state and not just at the pointer.
    EXPECT_EQ(g_TaskList.Find(a)->state, TASK_END);
}

TEST_F(SoundCommandTest, TwoFadesOfOneKindTimeFromTheLaterStart) {
    sebuf_SetName(0, "s");
    sebuf_SetName(1, "s");
    ASSERT_GT(seFadeIn(0, 1000), 0);
    Frame(0);
    // Channel 0 now stands at 500 of 1000 ms, before the second fade of the same kind is
    // registered.
    Frame(500);
    ASSERT_GT(seFadeIn(1, 1000), 0);
    Take();
    // The registration did not reset the stopwatch; the first run of channel 1 does, after channel
    // 0 has sent 63 in the same pass.
    Frame(0);
    // Both now read 100 ms, and 126 * 100 / 1000 gives 12, so channel 0 falls from 63 back to 12.
    Frame(100);
    // Channel 0 runs first and still sees 500 ms; channel 1's start then resets the shared
    // stopwatch, and from there both read the same time.
    EXPECT_EQ(Take(), (Calls{"sndSeSetVolume(0,63)", "sndSeSetVolume(1,0)", "sndSeSetVolume(0,12)",
                             "sndSeSetVolume(1,12)"}));
}

TEST_F(SoundCommandTest, DurationZeroAndSkipModeEndFadesOnTheirNextRun) {
    PlayingBgm(0);
    // With a duration of 0 the elapsed 0 ms already reaches the end, so the first run sends the
    // final volume and stops the stream.
    ASSERT_GT(bgmFadeOut(0, 0), 0);
    Frame(0);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(0,0)", "sndStreamStop(0)"}));
    EXPECT_EQ(LiveTasks(), 0);

    bgmbuf_SetName(1, "BGM/a.wav");
    // The fade is made very long so that only skip mode can explain its end.
    ASSERT_GT(bgmFadeIn(1, 100000), 0);
    Frame(0);
    g_GameState.skipMode = 1;
    Take();
    Frame(0);
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(1,126)"}));
    EXPECT_EQ(g_BgmBuffer[1].fadeMode, 0);
    EXPECT_EQ(LiveTasks(), 0);
}

TEST_F(SoundCommandTest, FadesGoOnUnderASystemScreenWhileTheSyncPauses) {
    PlayingBgm(0);
    PlayingBgm(1, "BGM/b.wav");
    const int fade = bgmFadeOut(1, 1000);
    const int sync = bgmSync(0);
    ASSERT_GT(fade, 0);
    ASSERT_GT(sync, 0);
    // A system screen opens: it pauses everything that is not TASK_NOPAUSE.
    TaskCollection paused;
    g_TaskList.CollectTasks(&paused);
    PauseTasks(&g_TaskList, &paused);
    // Two tasks are live, but the fade carries TASK_NOPAUSE and is not collected; only the sync
    // is.
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].id, sync);
    Frame(0);
    Frame(500);
    // The fade's stopwatch runs on as usual: 126 at its first run, then 126 - 63 = 63 halfway.
    EXPECT_EQ(Take(), (Calls{"sndStreamSetVolume(1,126)", "sndStreamSetVolume(1,63)"}));
    EXPECT_EQ(g_TaskList.Find(sync)->state, TASK_PAUSE);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
}

TEST_F(SoundCommandTest, BgmSyncOnALoopingStreamEndsAtTheLibrarysBound) {
    // The last argument sets loop points, so the stream never reaches an end for the sync to find.
    Sound("BGM/loop.wav", 30000, {100, 20000});
    PlayingBgm(0, "BGM/loop.wav");
    // No script is open here, so the flag is set by hand to make the clearing by bgmSync visible.
    g_ScriptEngine.runFlag = 1;
    ASSERT_GT(bgmSync(0), 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    // The library gives up after its 5000 ms bound, says so and stops the stream.
    Frame(0);
    // A single pass is enough: the wait happens inside the library call, unlike the voice sync,
    // which returns to the frame loop and looks again the next frame.
    EXPECT_EQ(Take(), (Calls{"sndStreamStopWait(0)"}));
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(sndStreamGetStatus(0), 3) << "stopped after the wait";
    EXPECT_EQ(g_BgmBuffer[0].playing, 1) << "the record is not cleared";
    EXPECT_NE(Report().find("dsstrStopWait:SYNC=TIMEOUT"), std::string::npos);

    // Nothing plays: nothing waits. In skip mode the wait ends at once.
    EXPECT_EQ(bgmSync(3), -1);
    g_GameState.skipMode = 1;
    // A task is still registered although the stream has stopped, because the record of channel 0
    // still says playing. In skip mode the task then releases the script without calling the
    // library's wait.
    ASSERT_GT(bgmSync(0), 0);
    Frame(0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
}

TEST_F(SoundCommandTest, TheVoiceFadesOutAndItsSyncWaitsFrameByFrame) {
    Sound("Voice/long.wav", 44100);
    voicebuf_SetName("long");
    ASSERT_EQ(voicebuf_Play(nullptr, 0), 1);
    ASSERT_GT(voiceSync(), 0);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0);
    // The clock moves here but the audio output does not; the voice advances only through
    // AdvanceBytes, so the sync has to keep waiting.
    for (int i = 0; i < 3; ++i) Frame(16);
    EXPECT_EQ(g_ScriptEngine.runFlag, 0) << "the frames go on while the voice plays";
    EXPECT_EQ(LiveTasks(), 1);
    // Output takes 4 bytes a frame, so this is the whole 44100-frame voice plus one frame to get
    // past its end.
    audio.AdvanceBytes(44100 * 4 + 4);
    Frame(16);
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    EXPECT_EQ(LiveTasks(), 0);
    EXPECT_EQ(voiceSync(), -1);

    ASSERT_EQ(voicebuf_Play(nullptr, 0), 1);
    Take();
    voiceFadeOut(1000);
    Frame(0);
    Frame(500);
    Frame(500);
    // Same steps as a music fade-out: 126, then 126 - 63 = 63, then 0 and the stop.
    EXPECT_EQ(Take(), (Calls{"sndVoiceSetVolume(126)", "sndVoiceSetVolume(63)", "sndVoiceSetVolume(0)", "sndVoiceStop()"}));
    EXPECT_EQ(g_VoiceBuffer.fadeMode, 0);
    EXPECT_EQ(g_VoiceBuffer.fadeTaskId, -1);
    EXPECT_EQ(g_VoiceBuffer.playing, 0);

    // Without a voice playing the fade only sets the mode.
    voiceFadeOut(1000);
    EXPECT_EQ(g_VoiceBuffer.fadeMode, 2);
    EXPECT_EQ(LiveTasks(), 0);
    // In skip mode a voice is not played but the command succeeds.
    g_GameState.skipMode = 1;
    Take();
    EXPECT_EQ(voicePlay("v"), 1);
    EXPECT_TRUE(Take().empty());
    // The mode was 2 from the fade above, so voicePlay resets it even when skip mode keeps the
    // voice from playing.
    EXPECT_EQ(g_VoiceBuffer.fadeMode, 0);
}

TEST_F(SoundCommandTest, MasterLevelsReadAndSet) {
    struct Case { int volume; int level; };
    // 70 and 14 are 5 and 1 steps of 14, and 127 is the top level 9. 50 matches no step and reads
    // as level 0 instead of the nearest one.
    for (Case c : {Case{70, 5}, Case{50, 0}, Case{127, 9}, Case{0, 0}, Case{14, 1}}) {
        g_Config.VolumeBGM = c.volume;
        EXPECT_EQ(bgmGetMasterLevel(), c.level) << c.volume;
        EXPECT_EQ(g_ScriptArgs[0], c.level);
    }
    g_Config.VolumeBGM = 70;
    // Levels run from 0 to 9. A value outside is refused with 0, the stored volume stays and no
    // library call is made.
    for (int bad : {-1, 10, 1000}) {
        EXPECT_EQ(bgmSetMasterLevel(bad), 0);
        EXPECT_EQ(g_Config.VolumeBGM, 70);
    }
    EXPECT_TRUE(Take().empty());
}

TEST_F(SoundCommandTest, AFailedRegistrationIsLoggedAndLeavesTheChannelAsStarted) {
    std::vector<int> filler;
    // Registers until the list refuses, which takes 256 tasks, so the commands below cannot get a
    // place.
    for (int id; (id = g_TaskList.Regist(Idle, nullptr, TASK_RUN, 0)) > 0;) filler.push_back(id);
    ASSERT_EQ(filler.size(), 256u);
    bgmbuf_SetName(0, "BGM/a.wav");
    // The channel is started at volume 0 before the task is registered, so a refused registration
    // leaves it playing silently with its mode set and no task id.
    EXPECT_EQ(bgmFadeIn(0, 1000), -1);
    EXPECT_EQ(g_BgmBuffer[0].playing, 1) << "started silently, and so it stays";
    EXPECT_EQ(g_BgmBuffer[0].fadeMode, 1);
    EXPECT_EQ(g_BgmBuffer[0].fadeTaskId, -1);
    g_ScriptEngine.runFlag = 1;
    EXPECT_EQ(bgmSync(0), -1);
    // The script is held only once the task exists; otherwise nothing would ever set the flag
    // again.
    EXPECT_EQ(g_ScriptEngine.runFlag, 1);
    sebuf_SetName(0, "s");
    EXPECT_EQ(seXFade(1, 0, 10), -1);
    // The voice has to play, or voiceSync would return -1 before it tries to register and no line
    // would be logged.
    PlayingVoice();
    EXPECT_EQ(voiceSync(), -1);
    voiceFadeOut(10);
    EXPECT_EQ(dir.Read("ERRORLOG.TXT"), "ＴＣＢレジスト：bgmFadeIn()\nＴＣＢレジスト：bgmSync()\n"
                                         "ＴＣＢレジスト：seXFade()\nＴＣＢレジスト：voiceSync()\n"
                                         "ＴＣＢレジスト：voiceFadeOut()\n");
}

TEST_F(SoundCommandTest, AScenarioWithMusicCrossFadeEffectsAndVoicesThroughTheFrameStep) {
    g_FrameLimiter.SetFps(60);
    // File and volume of channel 1 are set before the cross-fade, because a later music command
    // would end it. The idle loop at the end keeps the script running for the remaining frames.
    OpenScript(R"(
    sys bgmSetFile 0, "BGM/a.wav"
    sys bgmPlay 0
    sys seSetFile 2, "s"
    sys sePlay 2
    sys voicePlay "v"
    sys voiceSync
    sys bgmSetFile 1, "BGM/b.wav"
    sys bgmSetVolume 1, 100
    sys bgmXFade 0, 1, 500
    sys voicePlay "v"
    sys voiceSetVolume 64
idle:
    sys Nop04
    jmp idle
)");
    // 120 frames are two seconds: about six for the first voice to run out under the sync, thirty
    // for the cross-fade, and the rest to settle. The loop does not advance the clock itself, so
    // the fade's time has to come from RunFrame.
    for (int frame = 0; frame < 120; ++frame) {
        ASSERT_EQ(RunFrame(), 1);
        // 44100 frames of 4 bytes make 176400 bytes a second, and a sixtieth of that is 2940.
        audio.AdvanceBytes(2940);  // 1/60 s of output
    }
    // What a save would store now.
    EXPECT_EQ(g_BgmBuffer[0].playing, 0);
    EXPECT_STREQ(g_BgmBuffer[0].name, "BGM/a.wav");
    EXPECT_EQ(g_BgmBuffer[1].playing, 1);
    // The fade scales what it sends to the library and leaves the volume in the record as the
    // script set it.
    EXPECT_EQ(g_BgmBuffer[1].volume, 100);
    EXPECT_EQ(g_BgmBuffer[1].fadeMode, 0);
    EXPECT_EQ(g_BgmBuffer[1].fadeTaskId, -1);
    EXPECT_EQ(sndStreamGetStatus(1), 4);
    EXPECT_STREQ(g_SeBuffer[2].name, "s");
    EXPECT_EQ(g_SeBuffer[2].playing, 1) << "an effect that ended by itself still counts as started";
    EXPECT_STREQ(g_VoiceBuffer.name, "v");
    EXPECT_EQ(g_VoiceBuffer.volume, 64);
    EXPECT_EQ(g_VoiceBuffer.playing, 0) << "the frame step stopped the ended voice";
    EXPECT_EQ(LiveTasks(), 0);
}

TEST_F(SoundCommandTest, AVoicedMessageLinePlaysThroughTheVoiceChannel) {
    // Set to a value other than 0 so that the reset by the message line can be seen below.
    g_VoiceBuffer.fadeMode = 2;
    ASSERT_GT(MsgPutVoiceText("v", "", nullptr, "a"), 0);
    EXPECT_EQ(Take(), (Calls{"sndVoiceLoad(" + std::to_string(WaveBytes(4410).size()) + ")", "sndVoiceSetPan(0)",
                             "sndVoiceSetVolume(126)", "sndVoicePlay()"}));
    EXPECT_STREQ(g_VoiceBuffer.name, "v");
    EXPECT_EQ(g_VoiceBuffer.fadeMode, 0);
    EXPECT_EQ(voicebuf_IsPlaying(), 1);
    // A voice that is neither a loose file nor an archive entry is not asked for.
    EXPECT_GT(MsgPutVoiceText("../Voice/v", "", nullptr, "b"), 0);
    EXPECT_TRUE(Take().empty());
}

TEST_F(SoundCommandTest, EffectsAndVoicesOfTheScriptComeFromTheSoundArchive) {
    std::vector<uint8_t> bytes;
    // The two sounds differ in length, so the size in the load entry shows which one was read.
    ASSERT_TRUE(BuildChunkedArchive({{"boom.wav", WaveBytes(3000)}, {"hello.wav", WaveBytes(2000)}}, bytes));
    dir.Write("Data/SND.ARC", bytes);
    CArchive archive;
    ASSERT_EQ(archive.Open("./Data/SND.ARC"), 1);
    // The global points at a local archive and must be cleared before that goes out of scope. Use
    // only EXPECT_ up to the reset: a failing ASSERT_ would return early and leave the pointer
    // dangling.
    g_SndArchive = &archive;
    seSetFile(0, "boom");
    Take();
    EXPECT_EQ(sePlay(0), 1);
    EXPECT_EQ(Take().front(), "sndSeLoad(0," + std::to_string(WaveBytes(3000).size()) + ")");
    EXPECT_EQ(voicePlay("hello"), 1);
    EXPECT_EQ(Take().front(), "sndVoiceLoad(" + std::to_string(WaveBytes(2000).size()) + ")");
    g_SndArchive = nullptr;
}

TEST_F(SoundCommandTest, VoiceSyncAnswersTheTaskIdAndBgmFadeInAnswersOneOrZero) {
    auto handler = [](int32_t id) -> SyscallHandler {
        // Finds a handler by id; the table is closed by a row with SYS_TABLE_END, so an unknown id
        // ends in null.
        for (const SyscallEntry* row = g_SyscallTable; row->id != SYS_TABLE_END; ++row)
            if (row->id == id) return row->handler;
        return nullptr;
    };
    const SyscallHandler voiceSyncCmd = handler(0x81), bgmFadeInCmd = handler(0x94);
    ASSERT_NE(voiceSyncCmd, nullptr);
    ASSERT_NE(bgmFadeInCmd, nullptr);

    // Two tasks ahead of it, so the sync's id cannot pass for a plain 1.
    ASSERT_EQ(g_TaskList.Regist(Idle, nullptr, TASK_RUN, 0), 1);
    ASSERT_EQ(g_TaskList.Regist(Idle, nullptr, TASK_RUN, 0), 2);
    // The handler answers 0 where voiceSync itself gives -1.
    EXPECT_EQ(voiceSyncCmd(nullptr, 0x81, 0, &g_ScriptEngine), 0) << "no voice plays: nothing waits";
    EXPECT_EQ(LiveTasks(), 2);
    PlayingVoice();
    // The answer is the id of the new task, the third in the list after the two idle ones.
    EXPECT_EQ(voiceSyncCmd(nullptr, 0x81, 0, &g_ScriptEngine), 3);
    ASSERT_NE(g_TaskList.Find(3), nullptr);
    EXPECT_EQ(g_TaskList.Find(3)->callback, &voiceSyncTask);

    bgmbuf_SetName(0, "BGM/a.wav");
    // The handler is called directly, so the arguments that the engine would have read from the
    // script are put in place by hand: channel 0, 1000 ms.
    g_ScriptArgs[0] = 0;
    g_ScriptArgs[1] = 1000;
    EXPECT_EQ(bgmFadeInCmd(nullptr, 0x94, 1, &g_ScriptEngine), 1);
    EXPECT_GT(g_BgmBuffer[0].fadeTaskId, 3) << "the id itself is not the answer";
    // Naming a file that does not exist goes through; the failure shows when the fade-in tries to
    // start the stream, and then no task is left behind.
    bgmbuf_SetName(1, "BGM/missing.wav");
    g_ScriptArgs[0] = 1;
    EXPECT_EQ(bgmFadeInCmd(nullptr, 0x94, 1, &g_ScriptEngine), 0) << "the stream could not start";
    EXPECT_EQ(g_BgmBuffer[1].fadeTaskId, -1);
}
