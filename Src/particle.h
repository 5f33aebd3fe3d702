// Weather-like particles: falling or rising sprites driven by a wind with random jitter. Two
// emitters share the work on layer 2: the back one (70 % of the particles) draws before the
// characters through the layer's pre-render callback, the front one (30 %) after them
// through its post-render callback. Both fade in and out. Only the Direct3D display draws
// them; the 2D emulation keeps the state alone, so that save files hold it. The player's
// Particle setting reduces their number.
//
// Script commands 0xE0 to 0xE2 and the text event scripts set them up (particleSet), start
// them (particleRun) and stop them (particleStop); none of them makes the script wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/D3D8.h"

class CD3DImage;
class CScriptEngine;
struct ScriptVm;

struct Particle {
    double x, y;
    double vx, vy;
};

// The thirteen emitter parameters, in their stored order (pixels, degrees or percent).
enum ParticleParam {
    PARTICLE_BASE_ANGLE = 0,  // wind angle in degrees: 0 points down the screen, 90 to the right
    PARTICLE_JITTER,          // every step turns by a random angle in [-jitter/2, +jitter/2]
    PARTICLE_WIND_RANGE,      // the emitter's wind angle is base + a random share of this
    PARTICLE_X_MIN,           // the spawn band: x from x min, x range wide
    PARTICLE_X_RANGE,
    PARTICLE_Y_START,         // negative: falling from above the screen; else rising from below
    PARTICLE_Y_RANGE,         // the height of the first spawn
    PARTICLE_BOUNCE_X,        // percent applied to vx when it leaves its limit
    PARTICLE_BOUNCE_Y,
    PARTICLE_VX_LIMIT,
    PARTICLE_VY_LIMIT,
    PARTICLE_SPEED_X,         // percent of vx added to x per step
    PARTICLE_SPEED_Y,
    PARTICLE_PARAM_COUNT
};

// ParticleEmitter::mode.
enum ParticleMode : int32_t {
    PARTICLE_OFF = 0,
    PARTICLE_FADING_IN = 1,
    PARTICLE_ON = 2,
    PARTICLE_FADING_OUT = 3,
};

inline constexpr size_t PARTICLE_NAME_SIZE = 264;
// Particles of one emitter at the most: more would only exhaust memory (a count comes
// from scripts and save files); 32 bytes each.
inline constexpr int32_t PARTICLE_MAX_COUNT = 1 << 20;

// One emitter. Plain data: all zero is "not set up". Save files hold it as a 360-byte
// record (WriteParticleRecord): the fields in this order, little-endian, with both owned
// references stored as 0.
struct ParticleEmitter {
    int32_t active;       // 1 once set up
    int32_t blend;        // nonzero additive, 0 alpha blending
    int32_t mode;         // ParticleMode
    int32_t reserved;     // 0
    double windAngle;     // degrees
    int32_t param[PARTICLE_PARAM_COUNT];  // ParticleParam
    int32_t count;        // particles
    Particle* particles;  // owned (new[]), count entries; null in the 2D display
    int32_t fadeStarted;  // the shared fade stopwatch was started for this fade
    int32_t fadeTime;     // ms, after the effect speed
    CD3DImage* texture;   // held from g_GraphicCache under textureName; null when not held
    char textureName[PARTICLE_NAME_SIZE];  // NUL-terminated
};

// The emitters' stored form: one record each, the back one first in the block.
inline constexpr size_t PARTICLE_RECORD_SIZE = 360;
inline constexpr size_t PARTICLE_BLOCK_SIZE = 2 * PARTICLE_RECORD_SIZE;

extern ParticleEmitter g_ParticleBack;
extern ParticleEmitter g_ParticleFront;

// ---- stored form -----------------------------------------------------------------------------

void WriteParticleRecord(const ParticleEmitter& emitter, uint8_t out[PARTICLE_RECORD_SIZE]);
// A record read back, its name always NUL-terminated and its references null; 0 when fewer
// than 360 bytes are given.
int ReadParticleRecord(const uint8_t* bytes, size_t size, ParticleEmitter* out);
// The live emitters, back then front: the particle block of a save file.
void WriteParticleBlock(uint8_t out[PARTICLE_BLOCK_SIZE]);
int ReadParticleBlock(const uint8_t* bytes, size_t size, ParticleEmitter out[2]);
// After a save was loaded into g_GameState: when its particles were set up, sets them up
// again from the saved block (their parameters come back) and, when they ran, starts them
// at once. 1, or 0 when the block is short or the set-up failed.
int RestoreParticles(const uint8_t* block, size_t size);

// ---- command bodies (also called by the text event scripts) ---------------------------------

// Sets up both emitters: the count (before the quality reduction), the texture image, the
// blend, and the thirteen parameters of each (ParticleParam order), the back one's first.
// 1 or 0.
int particleSet(int count, const char* textureName, int blend, const int32_t* backParams,
                const int32_t* frontParams);
// Starts set-up particles, fading in over fadeMs (0: at once); 1.
int particleRun(int fadeMs);
// Stops them, fading out over fadeMs: 0 when none are set up, -1 when the stop could not be
// registered (the particles are then released at once), else 1 or the stop task's id.
int particleStop(int fadeMs);

// ---- the particle system --------------------------------------------------------------------

int ParticleInit(int count, const char* textureName, int blend, const ParticleEmitter records[2]);
int ParticleStart(int fadeMs);
// Frees both emitters and takes the render callbacks off layer 2. Also run by the game
// reset and at shutdown.
void ParticleRelease();
// Waits until an emitter has faded out, then releases the particles.
int32_t ParticleStopProc(int32_t id, int32_t* state, void* data);

// Sets up one emitter from a record (count, texture name, parameters, blend) on the
// Direct3D display; an emitter already set up is freed first. 1, or 0 with it zeroed.
int ParticleEmitterInit(ParticleEmitter* emitter, const ParticleEmitter* record);
// One step of the wind for every particle, with respawning.
void ParticleEmitterUpdate(ParticleEmitter* emitter);
// The fade step and the particles drawn to the device.
void ParticleEmitterDraw(ParticleEmitter* emitter);
void ParticleEmitterBlendStates(IDirect3DDevice8* device, const ParticleEmitter* emitter);
void ParticleEmitterFree(ParticleEmitter* emitter);
// The layer-2 callbacks: 0 while the emitter (back or front) is not set up, else 1 after
// an update and a draw when its mode is not off.
int ParticlePreRender();
int ParticlePostRender();

// ---- script commands ------------------------------------------------------------------------

int32_t sys_particleSet(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_particleRun(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
int32_t sys_particleStop(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
