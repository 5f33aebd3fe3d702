/*
 * Converts a GameState to and from a byte image of GAMESTATE_SIZE bytes, and resets one to its
 * starting values. WriteGameState and ReadGameState each pass VisitFields a pair of callbacks, one
 * for integers and one for names, and its walk alone defines the layout.
 */
#include "Src/GameState.h"

#include <cstring>
#include <vector>

#include "Platform/ByteReader.h"

GameState g_GameState;

void ResetGameState(GameState* state) {
    if (!state) return;
    std::memset(state, 0, sizeof *state);
    state->transitionTime = DEFAULT_TRANSITION_TIME;
    state->captureAllLayers = 0;
}

namespace {

// The fields in file order: the int32 runs and the two names. Both directions walk it, so
// the writer and the reader cannot disagree.
template <class Int, class Name>
void VisitFields(GameState& s, Int intField, Name nameField) {
    // The order of this list is the file order; moving an entry makes existing images read back
    // into the wrong fields.
    int32_t* head[] = {&s.inGame,       &s.skipMode,       &s.autoMode,    &s.captureAllLayers,
                       &s.screenChanging, &s.syncDrawParam, &s.mode,        &s.waitState,
                       &s.screenFillMode, &s.screenState,   &s.transitionTime};
    for (int32_t* p : head) intField(*p);
    for (int32_t& v : s.pendingEffect) intField(v);
    for (int32_t& v : s.reserved) intField(v);
    intField(s.choiceCount);
    nameField(s.subGrpAnimName);
    intField(s.subGrpAnimLoop);
    intField(s.scrollState);
    for (ScrollPoint& p : s.scrollBase) {
        intField(p.x);
        intField(p.y);
    }
    intField(s.particleLoaded);
    intField(s.particleRunning);
    intField(s.particleCount);
    intField(s.particleParam);
    nameField(s.particleTexture);
}

}  // namespace

void WriteGameState(const GameState& state, uint8_t out[GAMESTATE_SIZE]) {
    std::vector<uint8_t> bytes;
    bytes.reserve(GAMESTATE_SIZE);
    // VisitFields takes a mutable reference, so the const input is copied.
    GameState copy = state;
    VisitFields(
        copy, [&](int32_t& v) { plat::PutU32(bytes, uint32_t(v)); },
        [&](char (&name)[GAMESTATE_NAME_SIZE]) { plat::PutBytes(bytes, name, sizeof name); });
    // Relies on the walk producing at least GAMESTATE_SIZE bytes, so a change of fields must
    // change the constant too.
    std::memcpy(out, bytes.data(), GAMESTATE_SIZE);
}

int ReadGameState(const uint8_t* data, size_t size, GameState* out) {
    if (!data || !out || size != GAMESTATE_SIZE) return 0;
    plat::ByteReader r(data, size);
    // Filled locally, so a failed read leaves *out untouched.
    GameState s{};
    bool ok = true;
    // Names are terminated by force, since the data may fill all their bytes.
    VisitFields(
        s, [&](int32_t& v) { ok = r.i32(v) && ok; },
        [&](char (&name)[GAMESTATE_NAME_SIZE]) {
            ok = r.bytes(name, sizeof name) && ok;
            name[sizeof name - 1] = '\0';
        });
    if (!ok) return 0;
    *out = s;
    return 1;
}
