/*
 * Runs two particle emitters from set-up to release, keeps their state in g_GameState for saving,
 * and exposes them as script commands. particleSet goes through ParticleInit, which splits the
 * count and fills both emitters. ParticleStart then sets the mode and hooks the render callbacks,
 * and from there each callback moves its emitter one step and draws it. Drawing also advances the
 * fades, so a fade-out only ends when a draw call turns the mode to off. ParticleStopProc polls
 * that mode as a task and then frees everything. Without the Direct3D display the same calls only
 * keep the records, with no particle array or texture.
 */
#include "Src/particle.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Base/InputManager.h"
#include "Base/Timing.h"
#include "Draw/D3DImage.h"
#include "Draw/GraphicCache.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/layer.h"
#include "Src/config.h"
#include "Src/tasklist.h"
#include "Src/transition.h"

ParticleEmitter g_ParticleBack = {};
ParticleEmitter g_ParticleFront = {};

namespace {

// One stopwatch times the fades of both emitters.
CStopwatch g_fadeWatch;
// The task of a fade-out that has not ended yet, or 0.
int g_stopTask = 0;

bool Is3D() { return g_SysConfig.DrawMode == 0; }

// Null when there is no display or when it is not the Direct3D one, since dynamic_cast gives null
// in both cases.
IDirect3DDevice8* Device() {
    CDirect3D* d = dynamic_cast<CDirect3D*>(g_Display);
    return d ? d->GetDevice() : nullptr;
}

bool BothActive() { return g_ParticleBack.active && g_ParticleFront.active; }

// rand() % n, where a divisor of 0 gives 0 (the spawn band's ranges and y start divide).
int64_t RandMod(int64_t n) { return n == 0 ? 0 : int64_t(rand()) % n; }

// rand() as a share of 0 to 1.
double RandShare() { return double(rand()) * (1.0 / 32767.0); }

// Keeps at most 263 bytes and clears the rest, so the result always ends in NUL and whole buffers
// can be copied. A null name gives an empty one. The buffer is cleared before the name is read, so
// the two must not overlap.
void CopyName(char (&out)[PARTICLE_NAME_SIZE], const char* name) {
    std::memset(out, 0, sizeof out);
    if (name) std::memcpy(out, name, strnlen(name, sizeof out - 1));
}

// Puts a particle at rest in the spawn band: with x min 100 and x range 50, x is 100 to 149. The
// sum is made in 64 bits, so extreme script values do not overflow. The caller sets y.
void SpawnX(const ParticleEmitter* e, Particle* p) {
    p->vx = p->vy = 0;
    p->x = double(RandMod(e->param[PARTICLE_X_RANGE]) + e->param[PARTICLE_X_MIN]);
}

// A fade-out of an earlier stop still waiting would release what is set up now.
void CancelStopTask() {
    if (g_stopTask > 0) {
        // The callback is compared as well as the id, so a task of another kind found under this
        // id is left alone.
        const TaskRecord* r = g_TaskList.Find(g_stopTask);
        if (r && r->callback == ParticleStopProc) g_TaskList.Kill(g_stopTask);
    }
    g_stopTask = 0;
}

// The same pair goes to the layer and to the two effect hooks. ParticleRelease has to take off
// both sets, or they would outlive the emitters.
void InstallCallbacks() {
    if (g_Layer2) {
        g_Layer2->SetPreRenderCallback(ParticlePreRender);
        g_Layer2->SetPostRenderCallback(ParticlePostRender);
    }
    g_EffectPreRender = ParticlePreRender;
    g_EffectPostRender = ParticlePostRender;
}

// A fade-out skips to its end on a click, in skip mode or with an effect speed of 0.
bool FadeOutSkipped() {
    return (g_InputManager && g_InputManager->IsPressed(VK_LBUTTON)) || g_GameState.skipMode ||
           g_Config.NormalEffectSpeed == 0 || g_Config.AutoEffectSpeed == 0;
}

// A position the device can take: drifting particles may run off to infinity with extreme
// parameters, and such a one is nowhere on the screen.
bool ScreenPos(double v, int* out) {
    // Written as a negated range test so that NaN fails it too. The bounds also keep the
    // conversion to int defined.
    if (!(v > -1.0e6 && v < 1.0e6)) return false;
    *out = int(v);
    return true;
}

// The first of thirteen script variables.
bool ParamVarsValid(int32_t first) { return first >= 0 && first <= yxfmt::kVarCount - PARTICLE_PARAM_COUNT; }

}  // namespace

// ---- stored form -----------------------------------------------------------------------------

void WriteParticleRecord(const ParticleEmitter& e, uint8_t out[PARTICLE_RECORD_SIZE]) {
    // Clearing first supplies the NUL and the padding behind the name, which is copied last and
    // without its terminator.
    std::memset(out, 0, PARTICLE_RECORD_SIZE);
    uint8_t* p = out;
    // Shifting the bytes out fixes the order whatever the machine: 0x01020304 is stored as 04 03
    // 02 01. The sizes add up to 16 + 8 + 13 * 4 + 5 * 4 + 264 = 360.
    auto put32 = [&p](uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = uint8_t(v >> (8 * i));
    };
    put32(uint32_t(e.active));
    put32(uint32_t(e.blend));
    put32(uint32_t(e.mode));
    put32(uint32_t(e.reserved));
    uint64_t angle;
    std::memcpy(&angle, &e.windAngle, 8);
    put32(uint32_t(angle));
    put32(uint32_t(angle >> 32));
    for (int32_t v : e.param) put32(uint32_t(v));
    put32(uint32_t(e.count));
    put32(0);  // the particle array
    put32(uint32_t(e.fadeStarted));
    put32(uint32_t(e.fadeTime));
    put32(0);  // the texture
    std::memcpy(p, e.textureName, strnlen(e.textureName, PARTICLE_NAME_SIZE - 1));
}

int ReadParticleRecord(const uint8_t* bytes, size_t size, ParticleEmitter* out) {
    if (!bytes || !out || size < PARTICLE_RECORD_SIZE) return 0;
    // Fields must be read in exactly the order WriteParticleRecord puts them. The two reference
    // slots go into a throwaway variable, so the pointers stay null, and *out is untouched when
    // the record is too short.
    plat::ByteReader r(bytes, PARTICLE_RECORD_SIZE);
    ParticleEmitter e{};
    uint32_t lo = 0, hi = 0, ref = 0;
    r.i32(e.active);
    r.i32(e.blend);
    r.i32(e.mode);
    r.i32(e.reserved);
    r.u32(lo);
    r.u32(hi);
    const uint64_t angle = uint64_t(hi) << 32 | lo;
    std::memcpy(&e.windAngle, &angle, 8);
    for (int32_t& v : e.param) r.i32(v);
    r.i32(e.count);
    r.u32(ref);
    r.i32(e.fadeStarted);
    r.i32(e.fadeTime);
    r.u32(ref);
    r.bytes(e.textureName, PARTICLE_NAME_SIZE);
    // The length is capped at 263, so at least one zero byte is written, and leftover bytes behind
    // the name are cleared.
    const size_t len = strnlen(e.textureName, PARTICLE_NAME_SIZE - 1);
    std::memset(e.textureName + len, 0, PARTICLE_NAME_SIZE - len);
    *out = e;
    return 1;
}

void WriteParticleBlock(uint8_t out[PARTICLE_BLOCK_SIZE]) {
    WriteParticleRecord(g_ParticleBack, out);
    WriteParticleRecord(g_ParticleFront, out + PARTICLE_RECORD_SIZE);
}

int ReadParticleBlock(const uint8_t* bytes, size_t size, ParticleEmitter out[2]) {
    if (!bytes || size < PARTICLE_BLOCK_SIZE) return 0;
    return ReadParticleRecord(bytes, PARTICLE_RECORD_SIZE, &out[0]) &&
           ReadParticleRecord(bytes + PARTICLE_RECORD_SIZE, PARTICLE_RECORD_SIZE, &out[1]);
}

// Parameters come from the block, while count, texture and blend come from g_GameState. That count
// is the unreduced one, so the player's present Particle setting applies: 1000 saved under setting
// 3 comes back as 1000 under setting 0, not as 250. With nothing set up in the save, the block is
// not looked at.
int RestoreParticles(const uint8_t* block, size_t size) {
    if (!g_GameState.particleLoaded) return 1;
    ParticleEmitter records[2];
    if (!ReadParticleBlock(block, size, records)) return 0;
    char name[PARTICLE_NAME_SIZE];
    CopyName(name, g_GameState.particleTexture);
    if (!ParticleInit(g_GameState.particleCount, name, g_GameState.particleParam, records)) return 0;
    if (g_GameState.particleRunning) ParticleStart(0);
    return 1;
}

// ---- command bodies --------------------------------------------------------------------------

int particleSet(int count, const char* textureName, int blend, const int32_t* backParams,
                const int32_t* frontParams) {
    // A null parameter pointer leaves that emitter's thirteen values at zero.
    ParticleEmitter records[2] = {};
    if (backParams) std::memcpy(records[0].param, backParams, sizeof records[0].param);
    if (frontParams) std::memcpy(records[1].param, frontParams, sizeof records[1].param);
    return ParticleInit(count, textureName, blend, records);
}

int particleRun(int fadeMs) {
    if (BothActive()) ParticleStart(fadeMs);
    return 1;
}

int particleStop(int fadeMs) {
    if (!BothActive()) return 0;
    // Particles set up but never started show nothing, and nothing would advance their fade.
    if (g_ParticleBack.mode == PARTICLE_OFF && g_ParticleFront.mode == PARTICLE_OFF) fadeMs = 0;
    // Clearing fadeStarted makes the next draw start the stopwatch. A time of 0 goes straight to
    // off, so the stop task releases the particles the first time it runs.
    for (ParticleEmitter* e : {&g_ParticleBack, &g_ParticleFront}) {
        e->mode = fadeMs == 0 ? PARTICLE_OFF : PARTICLE_FADING_OUT;
        e->fadeStarted = fadeMs == 0 ? 1 : 0;
        e->fadeTime = int32_t(ScaleEffectTime(DWORD(fadeMs)));
    }
    // Cleared at once rather than after the fade, so a save made while the particles fade out does
    // not bring them back.
    g_GameState.particleLoaded = 0;
    g_GameState.particleRunning = 0;
    if (!Is3D()) {
        // Zeroing is enough here, as ParticleInit left both pointers null for this display.
        g_ParticleBack = ParticleEmitter{};
        g_ParticleFront = ParticleEmitter{};
        return 1;
    }
    CancelStopTask();
    const int id = g_TaskList.Regist(ParticleStopProc, nullptr, TASK_RUN, 0);
    if (id < 0) {
        LogTaskRegistFailure("particleStop");
        ParticleRelease();
        return -1;
    }
    g_stopTask = id;
    return id;
}

// ---- the particle system --------------------------------------------------------------------

int ParticleInit(int count, const char* textureName, int blend, const ParticleEmitter records[2]) {
    char name[PARTICLE_NAME_SIZE];
    CopyName(name, textureName);
    // 64 bits keep the percentages from overflowing: a count of 30 million times 75 no longer fits
    // in an int.
    int64_t n = count;
    switch (g_SysConfig.Particle) {
    case 1: n = n * 75 / 100; break;
    case 2: n = n * 50 / 100; break;
    case 3: n = n * 25 / 100; break;
    default: break;
    }
    ParticleEmitter record[2];
    // Each share rounds down. A count of 100 under setting 1 becomes 75, then 52 for the back and
    // 22 for the front, so one particle is lost.
    const int64_t share[2] = {n * 70 / 100, n * 30 / 100};
    for (int i = 0; i < 2; ++i) {
        record[i] = records ? records[i] : ParticleEmitter{};
        record[i].particles = nullptr;
        record[i].texture = nullptr;
        record[i].count = int32_t(share[i]);
        std::memcpy(record[i].textureName, name, sizeof name);
        record[i].blend = blend;
    }

    // The count is stored before the reduction and the name after shortening; RestoreParticles
    // feeds these values back in here.
    g_GameState.particleLoaded = 1;
    g_GameState.particleCount = count;
    g_GameState.particleParam = blend;
    static_assert(sizeof g_GameState.particleTexture == PARTICLE_NAME_SIZE);
    std::memcpy(g_GameState.particleTexture, name, sizeof name);

    CancelStopTask();
    // Hands out pointers into the two global emitters. They stay valid because set-up and release
    // overwrite the emitters in place.
    SetCaptureParticleModes(&g_ParticleBack.mode, &g_ParticleFront.mode);
    if (!Is3D()) {
        g_ParticleBack = record[0];
        g_ParticleFront = record[1];
        g_ParticleBack.active = g_ParticleFront.active = 1;
        return 1;
    }
    // If the back emitter fails, the front one is not tried and may still hold an earlier set-up.
    // ParticleRelease frees whichever is active, so the two are never left half replaced.
    if (!ParticleEmitterInit(&g_ParticleBack, &record[0]) || !ParticleEmitterInit(&g_ParticleFront, &record[1])) {
        ParticleRelease();
        return 0;
    }
    return 1;
}

int ParticleStart(int fadeMs) {
    if (!BothActive()) return 1;
    for (ParticleEmitter* e : {&g_ParticleBack, &g_ParticleFront}) {
        e->mode = fadeMs == 0 ? PARTICLE_ON : PARTICLE_FADING_IN;
        // The fade is timed from the first draw, not from this call, so a delay before the first
        // frame does not shorten it.
        e->fadeStarted = fadeMs == 0 ? 1 : 0;
        e->fadeTime = int32_t(ScaleEffectTime(DWORD(fadeMs)));
    }
    g_GameState.particleRunning = 1;
    if (Is3D()) InstallCallbacks();
    return 1;
}

void ParticleRelease() {
    // After this test the order matters: each callback is taken off before its emitter is freed.
    if (!g_ParticleBack.active && !g_ParticleFront.active) return;
    if (g_Layer2) g_Layer2->SetPreRenderCallback(nullptr);
    g_EffectPreRender = nullptr;
    ParticleEmitterFree(&g_ParticleBack);
    if (g_Layer2) g_Layer2->SetPostRenderCallback(nullptr);
    g_EffectPostRender = nullptr;
    ParticleEmitterFree(&g_ParticleFront);
}

int32_t ParticleStopProc(int32_t id, int32_t* state, void*) {
    // Returning without touching *state keeps the task waiting. One emitter being off is enough to
    // go on.
    if (g_ParticleBack.mode != PARTICLE_OFF && g_ParticleFront.mode != PARTICLE_OFF) return 1;
    *state = TASK_END;
    if (g_stopTask == id) g_stopTask = 0;
    ParticleRelease();
    return 1;
}

// The emitter is freed and zeroed before the record is read, so the record must not be the emitter
// itself. The active flag is set last, and the failure paths clean up by hand because
// ParticleEmitterFree ignores an inactive emitter.
int ParticleEmitterInit(ParticleEmitter* e, const ParticleEmitter* record) {
    if (!e) return 0;
    ParticleEmitterFree(e);
    *e = ParticleEmitter{};
    if (!record || record->count < 0 || record->count > PARTICLE_MAX_COUNT) return 0;
    e->count = record->count;
    CopyName(e->textureName, record->textureName);
    std::memcpy(e->param, record->param, sizeof e->param);
    e->blend = record->blend;

    if (e->count > 0) {
        e->particles = new (std::nothrow) Particle[size_t(e->count)];
        if (!e->particles) {
            *e = ParticleEmitter{};
            return 0;
        }
    }
    // With a y start of -600 and a range of 600 the first y is -600 to -1, above the screen. With
    // a start of 0 or more it is 0 to range - 1, so rising particles begin spread over the screen.
    const int32_t yStart = e->param[PARTICLE_Y_START];
    for (int32_t i = 0; i < e->count; ++i) {
        Particle* p = &e->particles[i];
        SpawnX(e, p);
        const int64_t dy = RandMod(e->param[PARTICLE_Y_RANGE]);
        p->y = double(yStart < 0 ? dy + yStart : dy);
    }
    e->mode = PARTICLE_OFF;
    // Drawn once per set-up, so all particles of the emitter share one wind: base -15 and range 30
    // give -15 to 15 degrees. Only the jitter differs per particle and step.
    e->windAngle = RandShare() * double(e->param[PARTICLE_WIND_RANGE]) + double(e->param[PARTICLE_BASE_ANGLE]);

    CGraphic* texture = g_GraphicCache ? g_GraphicCache->Get(g_GrpArchive, e->textureName, Device()) : nullptr;
    e->texture = dynamic_cast<CD3DImage*>(texture);
    if (!e->texture) {
        // An image of another type was still taken from the cache, so it is given back.
        if (texture) g_GraphicCache->Release(e->textureName);
        delete[] e->particles;
        *e = ParticleEmitter{};
        return 0;
    }
    e->active = 1;
    return 1;
}

// Movement is per call and not per elapsed time, so the speed follows how often the callbacks run.
void ParticleEmitterUpdate(ParticleEmitter* e) {
    if (!e || !e->particles) return;
    const double jitter = e->param[PARTICLE_JITTER];
    const double vxLimit = e->param[PARTICLE_VX_LIMIT], vyLimit = e->param[PARTICLE_VY_LIMIT];
    const double bounceX = e->param[PARTICLE_BOUNCE_X], bounceY = e->param[PARTICLE_BOUNCE_Y];
    const double speedX = e->param[PARTICLE_SPEED_X], speedY = e->param[PARTICLE_SPEED_Y];
    // 64 bits, so that negating the lowest 32-bit value below cannot overflow.
    const int64_t yStart = e->param[PARTICLE_Y_START];
    for (int32_t i = 0; i < e->count; ++i) {
        Particle* p = &e->particles[i];
        // The factor turns degrees into radians. Sine feeds x and cosine feeds y, so angle 0 adds
        // 1 to vy and nothing to vx.
        const double angle = (RandShare() * jitter - jitter * 0.5 + e->windAngle) * 0.017453293005625408;
        p->vx = p->vx + std::sin(angle);
        p->vy = p->vy + std::cos(angle);
        // Only the lower side turns the direction round.
        if (p->vx > vxLimit) p->vx = bounceX * 0.01 * p->vx;
        // With a limit of 3 and a bounce of 50, a vx of 4 becomes 2, but -4 becomes +2.
        if (p->vx < -vxLimit) p->vx = -(bounceX * 0.01 * p->vx);
        if (p->vy > vyLimit) p->vy = bounceY * 0.01 * p->vy;
        if (p->vy < -vyLimit) p->vy = -(bounceY * 0.01 * p->vy);
        p->x = p->x + speedX * 0.01 * p->vx;
        p->y = p->y + speedY * 0.01 * p->vy;

        // The margins lie well outside the view, so particles vanish and reappear unseen. A
        // falling one with y start -600 returns at 0 to -599; a rising one with y start 200
        // returns at 600 to 799.
        const bool offSides = p->x < -200 || p->x > 1000;
        if (yStart < 0) {
            if (offSides || p->y > 800) {
                SpawnX(e, p);
                p->y = double(-RandMod(-yStart));
            }
        } else if (offSides || p->y < -200) {
            SpawnX(e, p);
            p->y = double(RandMod(yStart) + 600);
        }
    }
}

void ParticleEmitterDraw(ParticleEmitter* e) {
    if (!e) return;
    DWORD t = 0;
    if (e->mode == PARTICLE_FADING_IN || e->mode == PARTICLE_FADING_OUT) {
        // Both emitters restart the one stopwatch on their first draw. The back one draws first,
        // so after the front one's restart both fades run from the same moment.
        if (!e->fadeStarted) {
            g_fadeWatch.Start();
            e->fadeStarted = 1;
        }
        t = g_fadeWatch.GetElapsed();
    }
    const DWORD fadeTime = DWORD(e->fadeTime);
    int32_t a = 255;
    switch (e->mode) {
    case PARTICLE_FADING_IN:
        a = ScaleByProgress(255, t, fadeTime);
        if (t >= fadeTime) e->mode = PARTICLE_ON;
        break;
    case PARTICLE_FADING_OUT:
        // Moving the time to the end lets the same call reach alpha 0 and switch the mode off.
        if (FadeOutSkipped()) t = fadeTime;
        a = 255 - ScaleByProgress(255, t, fadeTime);
        if (t >= fadeTime) e->mode = PARTICLE_OFF;
        break;
    default: break;
    }

    // These checks come after the fade step on purpose: an emitter with no particles must still
    // reach the off mode that ParticleStopProc waits for.
    IDirect3DDevice8* device = Device();
    if (!device || !e->texture || !e->particles) return;
    ParticleEmitterBlendStates(device, e);
    // Alpha sits in the top byte over white: 128 gives 0x80FFFFFF.
    const uint32_t colour = uint32_t(a) * 0x1000000u + 0xFFFFFFu;
    for (int32_t i = 0; i < e->count; ++i) {
        int x, y;
        if (ScreenPos(e->particles[i].x, &x) && ScreenPos(e->particles[i].y, &y))
            DrawImageColor(device, e->texture, x, y, nullptr, colour);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void ParticleEmitterBlendStates(IDirect3DDevice8* device, const ParticleEmitter* e) {
    device->SetVertexShader(kScreenVertexFvf);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Additive blending sums the sprite with what is already drawn, so overlaps grow brighter;
    // otherwise source alpha weighs the sprite against the background.
    if (e->blend) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    } else {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// The release needs textureName, so the emitter is zeroed last. That also clears the active flag
// and makes a second call do nothing.
void ParticleEmitterFree(ParticleEmitter* e) {
    if (!e || !e->active) return;
    delete[] e->particles;
    // The 2D display keeps only the state: it never took the texture from the cache.
    if (e->texture && g_GraphicCache) g_GraphicCache->Release(e->textureName);
    *e = ParticleEmitter{};
}

int ParticlePreRender() {
    if (!g_ParticleBack.active) return 0;
    if (g_ParticleBack.mode != PARTICLE_OFF) {
        ParticleEmitterUpdate(&g_ParticleBack);
        ParticleEmitterDraw(&g_ParticleBack);
    }
    return 1;
}

int ParticlePostRender() {
    if (!g_ParticleFront.active) return 0;
    if (g_ParticleFront.mode != PARTICLE_OFF) {
        ParticleEmitterUpdate(&g_ParticleFront);
        ParticleEmitterDraw(&g_ParticleFront);
    }
    return 1;
}

// ---- script commands ------------------------------------------------------------------------

int32_t sys_particleSet(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    const int32_t count = g_ScriptArgs[0], backVars = g_ScriptArgs[1], frontVars = g_ScriptArgs[2];
    const int32_t blend = g_ScriptArgs[4];
    // The thirteen variables of each emitter must lie among the script variables.
    if (!ParamVarsValid(backVars) || !ParamVarsValid(frontVars)) return CommandResult(0);
    // The values are copied, so later changes to the script variables do not reach the emitters.
    int32_t params[2][PARTICLE_PARAM_COUNT];
    for (int i = 0; i < PARTICLE_PARAM_COUNT; ++i) {
        params[0][i] = g_ScriptVars[backVars + i];
        params[1][i] = g_ScriptVars[frontVars + i];
    }
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[3], name);
    return CommandResult(particleSet(count, name, blend, params[0], params[1]));
}

int32_t sys_particleRun(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return CommandResult(particleRun(g_ScriptArgs[0])); }

int32_t sys_particleStop(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    // Only a stop task that could not be registered gives 0; stopping when nothing is set up still
    // gives 1.
    return CommandResult(particleStop(g_ScriptArgs[0]) == -1 ? 0 : 1);
}
