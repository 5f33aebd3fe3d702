// CMoviePlayer over the platform's filter graph: open and close, the states, the events it
// drains and the volume on the game's scale.
#include <gtest/gtest.h>

#include "Base/MoviePlayer.h"
#include "Movie/MovieFixture.h"
#include "Platform/NullAudio.h"
#include "Platform/TestClock.h"

using namespace moviefixture;

namespace {

// Plays the null device on until some sound comes out (true) or a second has passed.
bool Heard(plat::NullAudio& audio) {
    for (int i = 0; i < 100; ++i) {
        audio.AdvanceBytes(1764);
        if (HasSound(audio.TakeOutput())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

TEST(MoviePlayer, StartsClosedAndAFailedOpenLeavesItClosed) {
    TempDir dir;
    HWND owner = MakeOwner();
    CMoviePlayer player;
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(player.IsOpen(), 0);
    // Without a graph there is nothing to control, and nothing fails.
    EXPECT_EQ(player.Run(), 0);
    EXPECT_EQ(player.Pause(), 0);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(player.SetVolume(127), E_FAIL);
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_PLAYING);

    EXPECT_LT(player.Open(owner, ".\\Movie\\none.mpg"), 0);
    EXPECT_EQ(player.IsOpen(), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(player.SetVolume(127), E_FAIL);  // the interfaces went with the failure
    // A path too long for the graph fails before it reaches it.
    EXPECT_LT(player.Open(owner, std::string(400, 'a').c_str()), 0);
    EXPECT_EQ(player.IsOpen(), 0);
    player.Close();
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    DestroyWindow(owner);
}

TEST(MoviePlayer, OpenCuesRunPlaysAndTheCompletionClosesIt) {
    plat::TestClock clock;
    TempDir dir;
    WriteMovie("Movie/op.mpg", {kRed, kGreen});
    HWND owner = MakeOwner();
    CMoviePlayer player;
    ASSERT_EQ(player.Open(owner, ".\\Movie\\op.mpg"), 0);
    EXPECT_EQ(player.IsOpen(), 1);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_PAUSED);
    EXPECT_TRUE(Near(ShownAt(owner, 400, 300), kRed));
    // The pause's own event is consumed: the movie still plays.
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 1; }));
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_PLAYING);
    EXPECT_EQ(player.IsOpen(), 1);

    EXPECT_EQ(player.Run(), S_OK);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_RUNNING);
    EXPECT_EQ(player.Pause(), S_OK);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_PAUSED);
    EXPECT_EQ(player.Run(), S_OK);
    clock.Advance(100);
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 3; }));  // the second pause, the end
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_COMPLETE);
    EXPECT_EQ(player.IsOpen(), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_PLAYING);  // nothing left to ask
    DestroyWindow(owner);
}

TEST(MoviePlayer, OpenWhilePlayingEndsTheFirstMovie) {
    plat::NullAudio audio;
    TempDir dir;
    WriteMovie("Movie/a.mpg", std::vector<uint32_t>(25, kRed), 1000);
    WriteMovie("Movie/b.mpg", {kBlue});
    HWND owner = MakeOwner();
    CMoviePlayer player;
    ASSERT_EQ(player.Open(owner, ".\\Movie\\a.mpg"), 0);
    ASSERT_EQ(player.Run(), S_OK);
    ASSERT_TRUE(Heard(audio));
    ASSERT_EQ(player.Open(owner, ".\\Movie\\b.mpg"), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_PAUSED);
    EXPECT_TRUE(Near(ShownAt(owner, 400, 300), kBlue));
    // The first movie's sound has gone with its graph.
    audio.AdvanceBytes(17640);
    EXPECT_FALSE(HasSound(audio.TakeOutput()));
    player.Close();
    EXPECT_EQ(player.IsOpen(), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    player.Close();  // closed again: nothing changes
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    DestroyWindow(owner);
}

TEST(MoviePlayer, VolumeFollowsTheGameScale) {
    plat::NullAudio audio;
    TempDir dir;
    WriteMovie("Movie/tone.mpg", std::vector<uint32_t>(25, kRed), 1000);
    HWND owner = MakeOwner();
    CMoviePlayer player;
    ASSERT_EQ(player.Open(owner, ".\\Movie\\tone.mpg"), 0);
    EXPECT_EQ(player.SetVolume(0), S_OK);  // -10000: silence
    ASSERT_EQ(player.Run(), S_OK);
    for (int i = 0; i < 20; ++i) {
        audio.AdvanceBytes(1764);
        EXPECT_FALSE(HasSound(audio.TakeOutput()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(player.SetVolume(127), S_OK);  // 0: full volume
    EXPECT_TRUE(Heard(audio));
    // A level outside the scale is held to it, not read past the table.
    EXPECT_EQ(player.SetVolume(500), S_OK);
    EXPECT_EQ(player.SetVolume(-3), S_OK);
    audio.TakeOutput();
    audio.AdvanceBytes(17640);
    EXPECT_FALSE(HasSound(audio.TakeOutput()));
    DestroyWindow(owner);
}

TEST(MoviePlayer, AReadErrorOnTheWayAbortsTheMovieAndClosesIt) {
    plat::TestClock clock;
    TempDir dir;
    WriteMovie("Movie/long.mpg", std::vector<uint32_t>(50, kRed));
    HWND owner = MakeOwner();
    CMoviePlayer player;
    ASSERT_EQ(player.Open(owner, ".\\Movie\\long.mpg"), 0);
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 1; }));
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_PLAYING);
    struct FailedReads {
        FailedReads() { plat::test::FailMovieReads(true); }
        ~FailedReads() { plat::test::FailMovieReads(false); }
    } failed;
    ASSERT_EQ(player.Run(), S_OK);
    clock.Advance(200);  // the first pictures have gone: the graph reads on, and fails
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 2; }));
    EXPECT_EQ(player.HandleEvents(), CMoviePlayer::EVENTS_ABORTED);
    EXPECT_EQ(player.IsOpen(), 0);
    EXPECT_EQ(player.GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(player.SetVolume(127), E_FAIL);  // the graph went with it
    DestroyWindow(owner);
}

TEST(MoviePlayer, AFileWithoutPlayableStreamsDoesNotOpen) {
    plat::TestClock clock;
    TempDir dir;
    HWND owner = MakeOwner();
    CMoviePlayer player;
    // A file whose sound cannot be decoded and which has no pictures cannot be played.
    dir.Write("Movie/empty.mpg", std::string("\x00\x00\x01\xBA", 4) + std::string(2048, '\0'));
    EXPECT_LT(player.Open(owner, ".\\Movie\\empty.mpg"), 0);
    EXPECT_EQ(player.IsOpen(), 0);
    DestroyWindow(owner);
}
