// Rectangle blits between two software surfaces and the per-pixel over compositing.
//
// Every blit writes the source rectangle (the whole source when srcRect is null) into dst
// with its top-left corner at (x, y), clipped to both surfaces, and returns 1, also when
// nothing was drawn (a null or empty surface, a rectangle wholly outside). Factors divide by
// 256 and saturate per byte; the results are bit-identical whichever processor path runs.
#pragma once

#include <cstdint>

#include "Platform/WinTypes.h"

class CDIB32;

// The clipping step of every blit. The source rectangle is clipped to the source surface and
// then, moved to (x, y), to the destination surface; the source and destination move
// together. Gives the clipped source rectangle and the destination's top-left corner, and
// whether anything is left to draw.
bool ClipBlt(const CDIB32* dst, const CDIB32* src, int x, int y, const RECT* srcRect,
             RECT* clippedSrc, POINT* dstPos);

// d = s.
int Blt(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
// d = s except where the whole source pixel equals the source's colour key.
int BltColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
// d = min(255, s * srcFactor / 256 + d * dstFactor / 256) per byte, factors packed as pixels.
int BltBlend(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect, uint32_t dstFactor,
             uint32_t srcFactor);
int BltBlendColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect,
                     uint32_t dstFactor, uint32_t srcFactor);
// d = min(255, s + d) per byte.
int BltAdd(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
int BltAddColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
// d = max(0, d - s) per byte.
int BltSub(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
int BltSubColorKey(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
// Source alpha f (256 for 255): d = s * f / 256 + d * (256 - f) / 256 for the colour, d_A = 0.
int BltAlpha(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);
// The source alpha picks a source and a destination factor per colour byte between 0 and the
// two colours; d_A = 0.
int BltAlphaFactor(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect,
                   uint32_t dstColour, uint32_t srcColour);
// AlphaOverPixel of every source pixel over its destination pixel.
int BltAlphaOver(CDIB32* dst, CDIB32* src, int x, int y, const RECT* srcRect);

// Composes src over dst, both straight alpha, through g_AlphaTable.
void AlphaOverPixel(const uint32_t* src, uint32_t* dst);
// Turns a glyph coverage value (0 none, 1..127 edge, 128..255 body) into a colour and
// composes it over the pixel.
void PutGlyphPixel(uint32_t* pixel, uint8_t value, int bodyR, int bodyG, int bodyB, int edgeR,
                   int edgeG, int edgeB);
