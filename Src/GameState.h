// The block of the running game's state that every area reads: the in-game flag, skip and
// auto mode, the game mode, the wait and transition state with their parameters, the choice
// count, the background-animation and scroll state and the particle state. Save files store
// it whole, so its layout (728 bytes, little-endian) is a file format.
#pragma once

#include <cstddef>
#include <cstdint>

// g_GameState.mode: what waits on the player.
enum GameMode : int32_t {
    MODE_NONE = 0,     // nothing waits on the player
    MODE_MESSAGE = 1,  // a message is shown
    MODE_HIDE = 2,     // the message window is hidden until a click
    MODE_CHOICE = 3,   // a choice list waits
    MODE_POPUP = 4,    // the popup menu is open
    MODE_SAVE = 5,     // the save screen is open
    MODE_LOAD = 6,     // the load screen is open
    MODE_CONFIG = 7,   // the config screen is open
    MODE_LOG = 8,      // the message-log screen is open
    MODE_MOVIE = 9,    // a movie plays; no frames run
    MODE_OBJECT = 10,  // a script UI window is open
};

// The transition time after start and after a reset, in milliseconds.
inline constexpr int32_t DEFAULT_TRANSITION_TIME = 750;
// The scroll bases: the 4 picture slots, then the 9 character slots.
inline constexpr int GAMESTATE_SCROLL_SLOTS = 13;
inline constexpr int GAMESTATE_NAME_SIZE = 264;

struct ScrollPoint {
    int32_t x;
    int32_t y;
};

struct GameState {
    int32_t inGame;            // set by the script; while 0 the popup's save and load are greyed
    int32_t skipMode;
    int32_t autoMode;
    int32_t captureAllLayers;  // a transition's capture also composes layers 3 and 4
    int32_t screenChanging;    // a screen change is prepared and not yet synced
    int32_t syncDrawParam;     // the argument of the last screen sync, kept only
    int32_t mode;              // GameMode
    int32_t waitState;         // 0 none, 1 a timer is started, 2 a click wait runs
    int32_t screenFillMode;    // 0 black unless a picture covers it, 1 black, 2 white
    int32_t screenState;       // 0 idle, 1 captured, 2 effect running, 3 synced wait
    int32_t transitionTime;    // ms
    int32_t pendingEffect[4];  // type (0 none, 1 fade, 2 quake, 3 flash), three parameters
    int32_t reserved[2];
    int32_t choiceCount;
    char subGrpAnimName[GAMESTATE_NAME_SIZE];  // the running background animation, "" when none
    int32_t subGrpAnimLoop;
    int32_t scrollState;  // 0 idle, 1 running, 2 end now
    ScrollPoint scrollBase[GAMESTATE_SCROLL_SLOTS];
    int32_t particleLoaded;
    int32_t particleRunning;
    int32_t particleCount;
    int32_t particleParam;
    char particleTexture[GAMESTATE_NAME_SIZE];
};

inline constexpr size_t GAMESTATE_SIZE = 728;
static_assert(sizeof(GameState) == GAMESTATE_SIZE);
static_assert(offsetof(GameState, inGame) == 0);
static_assert(offsetof(GameState, skipMode) == 4);
static_assert(offsetof(GameState, autoMode) == 8);
static_assert(offsetof(GameState, captureAllLayers) == 12);
static_assert(offsetof(GameState, screenChanging) == 16);
static_assert(offsetof(GameState, syncDrawParam) == 20);
static_assert(offsetof(GameState, mode) == 24);
static_assert(offsetof(GameState, waitState) == 28);
static_assert(offsetof(GameState, screenFillMode) == 32);
static_assert(offsetof(GameState, screenState) == 36);
static_assert(offsetof(GameState, transitionTime) == 40);
static_assert(offsetof(GameState, pendingEffect) == 44);
static_assert(offsetof(GameState, reserved) == 60);
static_assert(offsetof(GameState, choiceCount) == 68);
static_assert(offsetof(GameState, subGrpAnimName) == 72);
static_assert(offsetof(GameState, subGrpAnimLoop) == 336);
static_assert(offsetof(GameState, scrollState) == 340);
static_assert(offsetof(GameState, scrollBase) == 344);
static_assert(offsetof(GameState, particleLoaded) == 448);
static_assert(offsetof(GameState, particleRunning) == 452);
static_assert(offsetof(GameState, particleCount) == 456);
static_assert(offsetof(GameState, particleParam) == 460);
static_assert(offsetof(GameState, particleTexture) == 464);

extern GameState g_GameState;

// Zeroes the whole block and sets the transition time: the state after start and reset.
void ResetGameState(GameState* state);

// The block as save files hold it (GAMESTATE_SIZE bytes, little-endian), and back. The
// read checks the size and ends both names with a NUL; 0 when size is not GAMESTATE_SIZE.
void WriteGameState(const GameState& state, uint8_t out[GAMESTATE_SIZE]);
int ReadGameState(const uint8_t* data, size_t size, GameState* out);
