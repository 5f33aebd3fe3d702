// The row kernels behind the blits: one scalar set that spells out the per-pixel formulas,
// and SSE2 and AVX2 sets that compute the same bytes several pixels at a time. The fastest
// set the processor has is chosen at the first blit; tests may pick one to compare them.
#pragma once

#include <cstdint>

namespace blit {

// The per-alpha factor tables of BltAlphaFactor, built once per blit. Index [a][c] with c the
// byte (0 blue, 1 green, 2 red).
struct FactorTables {
    uint32_t dstColour;
    uint32_t srcColour;
    uint8_t src[256][3];
    uint16_t dst[256][3];  // up to 255
    void Build(uint32_t dstColour, uint32_t srcColour);
};

struct Kernels {
    void (*colorKey)(uint32_t* d, const uint32_t* s, int n, uint32_t key);
    void (*blend)(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF);
    void (*blendKey)(uint32_t* d, const uint32_t* s, int n, uint32_t dstF, uint32_t srcF,
                     uint32_t key);
    void (*add)(uint32_t* d, const uint32_t* s, int n);
    void (*addKey)(uint32_t* d, const uint32_t* s, int n, uint32_t key);
    void (*sub)(uint32_t* d, const uint32_t* s, int n);
    void (*subKey)(uint32_t* d, const uint32_t* s, int n, uint32_t key);
    void (*alpha)(uint32_t* d, const uint32_t* s, int n);
    void (*alphaFactor)(uint32_t* d, const uint32_t* s, int n, const FactorTables& t);
    void (*alphaOver)(uint32_t* d, const uint32_t* s, int n);
};

enum class Path { Scalar, Sse2, Avx2 };

const Kernels& ScalarKernels();
const Kernels* Sse2Kernels();  // null where the build has no such path
const Kernels* Avx2Kernels();

bool PathSupported(Path path);
// The set the blits use: the best supported one unless a test chose another.
const Kernels& Active();
// Makes the blits use a path; false (nothing changes) when the processor lacks it.
bool SetActivePath(Path path);
Path ActivePath();

}  // namespace blit
