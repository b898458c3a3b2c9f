#pragma once
// The DCT frame kinds of the movie codec: 16x16 macroblocks in YCbCr 4:2:0
// with an 8x8 inverse transform (the AAN factorisation, its scale factors
// folded into the quantiser). Kind 3 codes every frame on its own in the
// codec's compact bit code; kind 4 codes intra macroblocks with the MPEG-1
// intra codes and may copy a macroblock from the previous frame.
#include <cstddef>
#include <cstdint>

struct MovieState;

// The colour tables for the screen format and brightness (at set-up).
void VexaBuildColourTables(MovieState* state);
// Decodes a kind 3 or 4 payload into the current frame surface (the frame
// size is already checked against it). False for a damaged frame.
bool VexaDecodeDctFrame(MovieState* state, const uint8_t* data, size_t size, int kind);

// The pieces, for tests and the benchmark.
// AAN prescale A[u][v] = 8192 / (s_u x s_v), rounded.
int VexaPrescale(int u, int v);
void VexaKind3Quantiser(int quality, int32_t out[64]);
void VexaKind4Quantiser(int quality, int32_t out[64]);
// In place: a row pass and a column pass, each final value >> 17.
void VexaInverseTransform(int32_t block[64]);
// The zigzag scan: position k holds u * 8 + v (u vertical).
extern const uint8_t kVexaZigzag[64];
// A screen pixel of (Y, Cb, Cr) samples through the full-range equations
// (t & 0x7F indexes the table; value w = 2h + 1 as a signed byte).
uint16_t VexaYccPixel(const MovieState* state, int y, int cb, int cr);

// The MPEG-1 intra coefficient codes (dct_coeff_next): code bits, length,
// run and level (0 for end of block, -1 for the escape). A sign bit follows
// every code but those two.
struct VexaCoefficientCode {
    uint16_t code;
    uint8_t bits;
    uint8_t run;
    int16_t level;
};
extern const VexaCoefficientCode kVexaCoefficientCodes[];
extern const int kVexaCoefficientCodeCount;
