#include "media/videodct.h"

#include "media/movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const uint8_t kVexaZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

// The transform's constant products in 2.14 fixed point, rounded.
constexpr int kFixBits = 14;
constexpr int64_t Fix(double c) { return static_cast<int64_t>(c * (1 << kFixBits) + 0.5); }
const int64_t kSqrt2 = Fix(2 * 0.707106781);
const int64_t kZ5 = Fix(2 * (0.541196100 + 0.382683433));
const int64_t kZ12 = Fix(2 * 0.541196100);
const int64_t kZ10 = Fix(2 * 1.306562965);

int32_t Mul(int64_t v, int64_t k) { return static_cast<int32_t>((v * k + (1 << (kFixBits - 1))) >> kFixBits); }

// One 8-point pass over in[0], in[step], ... in[7 step].
void Idct8(int32_t* in, int step)
{
    int32_t* p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = in + i * step;
    const int32_t t10 = *p[0] + *p[4], t11 = *p[0] - *p[4];
    const int32_t t13 = *p[2] + *p[6];
    const int32_t t12 = Mul(*p[2] - *p[6], kSqrt2) - t13;
    const int32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    const int32_t z13 = *p[5] + *p[3], z10 = *p[5] - *p[3];
    const int32_t z11 = *p[1] + *p[7], z12 = *p[1] - *p[7];
    const int32_t o7 = z11 + z13;
    const int32_t o11 = Mul(z11 - z13, kSqrt2);
    const int32_t z5 = Mul(z10 + z12, kZ5);
    const int32_t o10 = Mul(z12, kZ12) - z5;
    const int32_t o12 = z5 - Mul(z10, kZ10);
    const int32_t o6 = o12 - o7;
    const int32_t o5 = o11 - o6;
    const int32_t o4 = o10 + o5;
    *p[0] = e0 + o7;
    *p[7] = e0 - o7;
    *p[1] = e1 + o6;
    *p[6] = e1 - o6;
    *p[2] = e2 + o5;
    *p[5] = e2 - o5;
    *p[4] = e3 + o4;
    *p[3] = e3 - o4;
}

// The full-range conversion of one pixel: each sample's table entry, the
// channels in 16.16, then rounded (or truncated) to the channel widths.
struct Ycc {
    int32_t r, g, b; // 16.16
};

int SampleValue(int t)
{
    const int h = t & 0x7F;
    return static_cast<int8_t>(static_cast<uint8_t>(2 * h + 1));
}

Ycc Convert(int ty, int tcb, int tcr)
{
    const int32_t y = (128 + SampleValue(ty)) * 65536;
    const int32_t cb = SampleValue(tcb), cr = SampleValue(tcr);
    return {y + 91881 * cr, y - 22550 * cb - 46799 * cr, y + 116129 * cb};
}

int Level(int32_t v16, int bits, bool round)
{
    const int shift = 24 - bits;
    const int32_t v = round ? (v16 + (1 << (shift - 1))) >> shift : v16 >> shift;
    return std::clamp(v, 0, (1 << bits) - 1);
}

uint16_t Pack(const MovieParams* p, const Ycc& c, bool round)
{
    return static_cast<uint16_t>(Level(c.r, p->redBits, round) << p->redShift |
                                 Level(c.g, p->greenBits, round) << p->greenShift |
                                 Level(c.b, p->blueBits, round) << p->blueShift);
}

// The macroblock being built: 16x16 luma samples, 8x8 Cb and Cr.
struct Macroblock {
    int32_t luma[256];
    int32_t cb[64], cr[64];
};

void PutBlock(Macroblock& mb, int index, const int32_t* block)
{
    if (index < 4) {
        const int ox = (index & 1) * 8, oy = (index >> 1) * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                mb.luma[(oy + y) * 16 + ox + x] = block[y * 8 + x];
    } else {
        std::memcpy(index == 4 ? mb.cb : mb.cr, block, 64 * sizeof(int32_t));
    }
}

// Writes the macroblock at (mx, my) of the current surface, cropped to the
// frame.
void OutputMacroblock(MovieState* state, const Macroblock& mb, int mx, int my)
{
    MovieParams* p = state->params;
    MovieSurface& s = p->surfaces[0];
    const bool doubled = (p->flags & movieflag::DoublePixels) != 0;
    const int fw = p->frameWidth, fh = p->frameHeight;
    for (int y = 0; y < 16 && my + y < fh; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(s.pixels + static_cast<size_t>(my + y) * s.pitch);
        for (int x = 0; x < 16 && mx + x < fw; ++x) {
            const int c = (y / 2) * 8 + x / 2;
            const Ycc colour = Convert(mb.luma[y * 16 + x], mb.cb[c], mb.cr[c]);
            if (doubled) {
                row[2 * (mx + x)] = Pack(p, colour, true);
                row[2 * (mx + x) + 1] = Pack(p, colour, false);
            } else {
                row[mx + x] = Pack(p, colour, true);
            }
        }
    }
}

int FillSample(int v, int32_t q0)
{
    const int64_t scaled = static_cast<int64_t>(v) * q0;
    const int64_t nearest = scaled >= 0 ? (scaled + 32768) / 65536 : -((-scaled + 32768) / 65536);
    return static_cast<int>(nearest) >> 1;
}

// Kind 3 block: 8-bit DC, then the AC code. False when the bits ran out.
bool ReadKind3Block(VexaBitReader& bits, const int32_t quant[64], int32_t block[64])
{
    std::memset(block, 0, 64 * sizeof(int32_t));
    const int dc = static_cast<int8_t>(bits.Read(8));
    block[0] = dc * quant[0];
    int k = 1;
    while (k < 64) {
        const uint32_t c = bits.Peek(3);
        int level = 0;
        if (c == 0) {
            bits.Skip(3);
            ++k;
            continue;
        }
        if (c == 4) {
            bits.Skip(3);
            k += 2;
            continue;
        }
        if (c == 2 || c == 6) {
            bits.Skip(3);
            level = c == 2 ? 1 : -1;
        } else if (c == 1 || c == 5) {
            k += static_cast<int>(bits.Read(8) >> 2);
            continue;
        } else {
            const int v = static_cast<int>(bits.Read(8) >> 2);
            level = v & 0x20 ? v - 64 : v;
            if (level == -1)
                level = static_cast<int8_t>(bits.Read(8));
        }
        if (bits.overrun())
            return false;
        const int pos = kVexaZigzag[k];
        const int u = pos / 8, v = pos % 8;
        block[pos] = level * quant[v * 8 + u];
        ++k;
    }
    return !bits.overrun();
}

bool DecodeKind3(MovieState* state, const uint8_t* data, size_t size)
{
    MovieParams* p = state->params;
    int32_t quant[64];
    VexaKind3Quantiser(state->decoder.quality, quant);
    size_t at = 8;
    Macroblock mb;
    int32_t block[64];
    for (int my = 0; my < p->frameHeight; my += 16) {
        for (int mx = 0; mx < p->frameWidth; mx += 16) {
            if (at >= size)
                return false; // cut short
            const size_t b = data[at];
            const uint8_t* m = data + at + 1;
            if (at + 1 + b > size)
                return false;
            at += 1 + b;
            if (b == 3 || b == 6 || b == 12) {
                int v[6];
                for (int i = 0; i < 6; ++i)
                    v[i] = static_cast<int8_t>(b == 3 ? m[i < 4 ? 0 : i - 3] : b == 6 ? m[i] : m[2 * i]);
                for (int i = 0; i < 4; ++i) {
                    std::fill_n(block, 64, FillSample(v[i], quant[0]));
                    PutBlock(mb, i, block);
                }
                std::fill_n(mb.cb, 64, FillSample(v[4], quant[0]));
                std::fill_n(mb.cr, 64, FillSample(v[5], quant[0]));
            } else if (b >= 13) {
                VexaBitReader bits;
                bits.StartLsb(m, b);
                for (int i = 0; i < 6; ++i) {
                    if (!ReadKind3Block(bits, quant, block))
                        return false;
                    VexaInverseTransform(block);
                    PutBlock(mb, i, block);
                }
            } else {
                continue; // nothing drawn
            }
            OutputMacroblock(state, mb, mx, my);
        }
    }
    return true;
}

} // namespace

int VexaPrescale(int u, int v)
{
    auto s = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16); };
    return static_cast<int>(std::lround(8192.0 / (s(u) * s(v))));
}

void VexaKind3Quantiser(int quality, int32_t out[64])
{
    const int q = std::clamp(quality, 0, 100);
    const int base = 8 + (22 * (100 - q)) / 100;
    const int step = 10 + (50 * (100 - q)) / 100 - base;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[r * 8 + c] = VexaPrescale(r, c) * (base + ((r + c) * step) / 14);
}

void VexaKind4Quantiser(int quality, int32_t out[64])
{
    static const int kIntra[64] = {
        8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
        34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
        35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
    };
    const int q = std::clamp(quality, 0, 100);
    const double f = (107 - q) / 16.0;
    for (int i = 0; i < 64; ++i) {
        const int a = VexaPrescale(i / 8, i % 8);
        if (q == 100) {
            out[i] = a * 8;
            continue;
        }
        const int64_t mf = std::llround(kIntra[i] * f * 65536.0); // 16.16
        out[i] = static_cast<int32_t>((static_cast<int64_t>(a) * mf + 32768) >> 16);
    }
    out[0] = VexaPrescale(0, 0) * 8;
}

void VexaInverseTransform(int32_t block[64])
{
    for (int r = 0; r < 8; ++r) {
        int32_t* row = block + r * 8;
        bool ac = false;
        for (int i = 1; i < 8 && !ac; ++i)
            ac = row[i] != 0;
        if (!ac) {
            std::fill_n(row + 1, 7, row[0]);
            continue;
        }
        Idct8(row, 1);
    }
    for (int c = 0; c < 8; ++c)
        Idct8(block + c, 8);
    for (int i = 0; i < 64; ++i)
        block[i] >>= 17;
}

uint16_t VexaYccPixel(const MovieState* state, int y, int cb, int cr)
{
    return Pack(state->params, Convert(y, cb, cr), true);
}

void VexaBuildColourTables(MovieState*)
{
    // The conversion computes each channel from the three samples directly
    // (a few multiplies a pixel), so no tables are kept.
}

bool VexaDecodeDctFrame(MovieState* state, const uint8_t* data, size_t size, int kind)
{
    VexaDecoder& d = state->decoder;
    d.quality = data[4];
    if (kind == 3)
        return DecodeKind3(state, data, size);
    d.noMotionFlags = data[7] & 1;
    d.conversionVariant = (data[7] >> 1) & 1;
    return false; // kind 4 frames are not decoded yet
}
