/*
 * Decodes the two DCT frame kinds, 3 and 4, straight into the 16-bit pixels of surface 0.
 * VexaDecodeDctFrame takes the settings from the frame header, and the decoder for the kind builds
 * its quantiser and walks the frame in 16x16 macroblocks. A coded macroblock is six 8x8 blocks,
 * which are read, dequantised, inverse transformed, gathered in a Macroblock and then converted
 * through the colour tables. VexaBuildColourTables must have filled those tables first. Kind 4 can
 * also copy a macroblock from surface 1, the previous frame.
 */
#include "media/videodct.h"

#include "media/movie.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Maps the k-th coefficient in stream order to its place in the block, row * 8 + column: k = 2
// gives 8, which is row 1, column 0. Both block readers use it.
const uint8_t kVexaZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

// The transform's constant products in 2.14 fixed point, rounded.
constexpr int kFixBits = 14;
// Adding 0.5 before the cast rounds correctly for positive constants only, which the four below
// are.
constexpr int64_t Fix(double c) { return static_cast<int64_t>(c * (1 << kFixBits) + 0.5); }
const int64_t kSqrt2 = Fix(2 * 0.707106781);
const int64_t kZ5 = Fix(2 * (0.541196100 + 0.382683433));
const int64_t kZ12 = Fix(2 * 0.541196100);
const int64_t kZ10 = Fix(2 * 1.306562965);

int64_t Mul(int64_t v, int64_t k) { return (v * k + (1 << (kFixBits - 1))) >> kFixBits; }

// Saturates instead of wrapping, so an oversized product of level and quantiser keeps its sign.
int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One 8-point pass over in[0], in[step], ... in[7 step].
// 64-bit inside: coefficients of damaged streams must not overflow.
void Idct8(int64_t* in, int step)
{
    // The eight inputs are read before the first output is stored, so the pass can work in place.
    // Step 1 walks a row and step 8 a column.
    int64_t* p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = in + i * step;
    const int64_t t10 = *p[0] + *p[4], t11 = *p[0] - *p[4];
    const int64_t t13 = *p[2] + *p[6];
    const int64_t t12 = Mul(*p[2] - *p[6], kSqrt2) - t13;
    const int64_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    const int64_t z13 = *p[5] + *p[3], z10 = *p[5] - *p[3];
    const int64_t z11 = *p[1] + *p[7], z12 = *p[1] - *p[7];
    const int64_t o7 = z11 + z13;
    const int64_t o11 = Mul(z11 - z13, kSqrt2);
    const int64_t z5 = Mul(z10 + z12, kZ5);
    const int64_t o10 = Mul(z12, kZ12) - z5;
    const int64_t o12 = z5 - Mul(z10, kZ10);
    // These three form a chain, each needing the one before it, so their order is fixed.
    const int64_t o6 = o12 - o7;
    const int64_t o5 = o11 - o6;
    const int64_t o4 = o10 + o5;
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

// Turns a 7-bit two's complement index into a signed odd 8-bit value, 2 * sample + 1: index 63
// gives 127, index 64 gives 129, read as -127, and index 127 gives -1.
int SampleValue(int t)
{
    const int h = t & 0x7F;
    return static_cast<int8_t>(static_cast<uint8_t>(2 * h + 1));
}

// Three look-ups and a few additions a pixel.
Ycc Convert(const VexaColourTables& t, int ty, int tcb, int tcr)
{
    // The mask makes negative samples usable as indexes, -1 becoming 127, and keeps the look-up
    // within the 128 entries.
    const int32_t y = t.luma[ty & 0x7F];
    const int cb = tcb & 0x7F, cr = tcr & 0x7F;
    return {y + t.crR[cr], y + t.cbG[cb] + t.crG[cr], y + t.cbB[cb]};
}

int Level(int32_t v16, int bits, bool round)
{
    // Shifting by 24 - bits drops the 16 fraction bits and scales the 8-bit channel down. For 205
    // in 5 bits the exact value is 25.625: rounding gives 26, truncation 25. The clamp handles
    // sums below 0 or above 255, and 254, which would round to 32.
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
    // Blocks 0 to 3 are the luma quadrants, left to right and then top to bottom; index 3 starts
    // at row 8, column 8. Index 4 is Cb and 5 is Cr.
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
            // One chroma sample covers 2x2 pixels: x = 5, y = 9 uses 4 * 8 + 2 = 34.
            const int c = (y / 2) * 8 + x / 2;
            const Ycc colour = Convert(state->decoder.colour, mb.luma[y * 16 + x], mb.cb[c], mb.cr[c]);
            if (doubled) {
                // The two copies of a doubled pixel are rounded differently. A channel of 205 in 5
                // bits becomes 26 beside 25, and the pair averages closer to 25.625 than
                // truncation alone.
                row[2 * (mx + x)] = Pack(p, colour, true);
                row[2 * (mx + x) + 1] = Pack(p, colour, false);
            } else {
                row[mx + x] = Pack(p, colour, true);
            }
        }
    }
}

// Gives the sample of a block that has only a DC value, without running the transform. The product
// is rounded to the nearest 65536th, then halved rounding down: with q0 = 65536, 51 gives 25 and
// -5 gives -3.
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
    block[0] = Sat32(static_cast<int64_t>(dc) * quant[0]);
    int k = 1;
    // There is no end-of-block code: the block ends when k reaches 64. Codes 0 and 4 step over one
    // or two zeros, 2 and 6 are the levels 1 and -1, and the rest are eight bits long.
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
            // The upper six bits are a run of zeros: byte 0x15 has the low bits 101 and skips 5.
            // As k is at least 1, a run of 63 always finishes the block.
            k += static_cast<int>(bits.Read(8) >> 2);
            continue;
        } else {
            // The upper six bits are a signed level: byte 0xFB gives 62, so -2. Level -1 has its
            // own short code, which frees the value here to announce a full 8-bit level in the
            // next byte.
            const int v = static_cast<int>(bits.Read(8) >> 2);
            level = v & 0x20 ? v - 64 : v;
            if (level == -1)
                level = static_cast<int8_t>(bits.Read(8));
        }
        if (bits.overrun())
            return false;
        const int pos = kVexaZigzag[k];
        const int u = pos / 8, v = pos % 8;
        // The quantiser is read with row and column exchanged. VexaKind3Quantiser builds a
        // symmetric table, so the result is the same either way; ReadKind4Block is different in
        // this.
        block[pos] = Sat32(static_cast<int64_t>(level) * quant[v * 8 + u]);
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
            // A length byte comes before the data of each macroblock and alone decides how that
            // data is read. It also fixes where the next macroblock starts, whatever the bit
            // reader consumed.
            const size_t b = data[at];
            const uint8_t* m = data + at + 1;
            if (at + 1 + b > size)
                return false;
            at += 1 + b;
            if (b == 3 || b == 6 || b == 12) {
                int v[6];
                // Three bytes are one luma value for the four luma blocks, then Cb and Cr. Six
                // bytes are one value per block, and of twelve bytes only those at even offsets
                // are used.
                for (int i = 0; i < 6; ++i)
                    v[i] = static_cast<int8_t>(b == 3 ? m[i < 4 ? 0 : i - 3] : b == 6 ? m[i] : m[2 * i]);
                for (int i = 0; i < 4; ++i) {
                    std::fill_n(block, 64, FillSample(v[i], quant[0]));
                    PutBlock(mb, i, block);
                }
                std::fill_n(mb.cb, 64, FillSample(v[4], quant[0]));
                std::fill_n(mb.cr, 64, FillSample(v[5], quant[0]));
            } else if (b >= 13) {
                // The six blocks follow each other in one bit stream with no alignment between
                // them, so one reader has to serve them all.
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


// ---- kind 4: MPEG-1 intra codes ----

struct Vlc {
    uint16_t code;
    uint8_t bits;
    uint8_t run;  // B.14: run; B.12/B.13: the size
    int16_t level; // 0: end of block, -1: escape
};

// No code in a table is the beginning of another, so at most one row can match. ReadDcSize counts
// on nine rows in both tables.
const Vlc kLumaDcSize[] = {{0b100, 3, 0, 0},   {0b00, 2, 1, 0},     {0b01, 2, 2, 0},
                           {0b101, 3, 3, 0},   {0b110, 3, 4, 0},    {0b1110, 4, 5, 0},
                           {0b11110, 5, 6, 0}, {0b111110, 6, 7, 0}, {0b1111110, 7, 8, 0}};
const Vlc kChromaDcSize[] = {{0b00, 2, 0, 0},     {0b01, 2, 1, 0},      {0b10, 2, 2, 0},
                             {0b110, 3, 3, 0},    {0b1110, 4, 4, 0},    {0b11110, 5, 5, 0},
                             {0b111110, 6, 6, 0}, {0b1111110, 7, 7, 0}, {0b11111110, 8, 8, 0}};

} // namespace

// Code, its length in bits, the run of zeros and the level. The sign is not part of the code but a
// bit after it. Level 0 marks the end of the block and -1 the escape. Rows stand roughly shortest
// first, so the linear search in ReadCoefficientCode meets the short codes early.
const VexaCoefficientCode kVexaCoefficientCodes[] = {
    {0b10, 2, 0, 0}, {0b11, 2, 0, 1}, {0b011, 3, 1, 1}, {0b0100, 4, 0, 2}, {0b0101, 4, 2, 1},
    {0b00101, 5, 0, 3}, {0b00111, 5, 3, 1}, {0b00110, 5, 4, 1}, {0b000110, 6, 1, 2}, {0b000111, 6, 5, 1},
    {0b000101, 6, 6, 1}, {0b000100, 6, 7, 1}, {0b0000110, 7, 0, 4}, {0b0000100, 7, 2, 2},
    {0b0000111, 7, 8, 1}, {0b0000101, 7, 9, 1}, {0b000001, 6, 0, -1},
    {0b00100110, 8, 0, 5}, {0b00100001, 8, 0, 6}, {0b00100101, 8, 1, 3}, {0b00100100, 8, 3, 2},
    {0b00100111, 8, 10, 1}, {0b00100011, 8, 11, 1}, {0b00100010, 8, 12, 1}, {0b00100000, 8, 13, 1},
    {0b0000001010, 10, 0, 7}, {0b0000001100, 10, 1, 4}, {0b0000001011, 10, 2, 3}, {0b0000001111, 10, 4, 2},
    {0b0000001001, 10, 5, 2}, {0b0000001110, 10, 14, 1}, {0b0000001101, 10, 15, 1}, {0b0000001000, 10, 16, 1},
    {0b000000011101, 12, 0, 8}, {0b000000011000, 12, 0, 9}, {0b000000010011, 12, 0, 10},
    {0b000000010000, 12, 0, 11}, {0b000000011011, 12, 1, 5}, {0b000000010100, 12, 2, 4},
    {0b000000011100, 12, 3, 3}, {0b000000010010, 12, 4, 3}, {0b000000011110, 12, 6, 2},
    {0b000000010101, 12, 7, 2}, {0b000000010001, 12, 8, 2}, {0b000000011111, 12, 17, 1},
    {0b000000011010, 12, 18, 1}, {0b000000011001, 12, 19, 1}, {0b000000010111, 12, 20, 1},
    {0b000000010110, 12, 21, 1},
    {0b0000000011010, 13, 0, 12}, {0b0000000011001, 13, 0, 13}, {0b0000000011000, 13, 0, 14},
    {0b0000000010111, 13, 0, 15}, {0b0000000010110, 13, 1, 6}, {0b0000000010101, 13, 1, 7},
    {0b0000000010100, 13, 2, 5}, {0b0000000010011, 13, 3, 4}, {0b0000000010010, 13, 5, 3},
    {0b0000000010001, 13, 9, 2}, {0b0000000010000, 13, 10, 2}, {0b0000000011111, 13, 22, 1},
    {0b0000000011110, 13, 23, 1}, {0b0000000011101, 13, 24, 1}, {0b0000000011100, 13, 25, 1},
    {0b0000000011011, 13, 26, 1},
    {0b00000000011111, 14, 0, 16}, {0b00000000011110, 14, 0, 17}, {0b00000000011101, 14, 0, 18},
    {0b00000000011100, 14, 0, 19}, {0b00000000011011, 14, 0, 20}, {0b00000000011010, 14, 0, 21},
    {0b00000000011001, 14, 0, 22}, {0b00000000011000, 14, 0, 23}, {0b00000000010111, 14, 0, 24},
    {0b00000000010110, 14, 0, 25}, {0b00000000010101, 14, 0, 26}, {0b00000000010100, 14, 0, 27},
    {0b00000000010011, 14, 0, 28}, {0b00000000010010, 14, 0, 29}, {0b00000000010001, 14, 0, 30},
    {0b00000000010000, 14, 0, 31},
    {0b000000000011000, 15, 0, 32}, {0b000000000010111, 15, 0, 33}, {0b000000000010110, 15, 0, 34},
    {0b000000000010101, 15, 0, 35}, {0b000000000010100, 15, 0, 36}, {0b000000000010011, 15, 0, 37},
    {0b000000000010010, 15, 0, 38}, {0b000000000010001, 15, 0, 39}, {0b000000000010000, 15, 0, 40},
    {0b000000000011111, 15, 1, 8}, {0b000000000011110, 15, 1, 9}, {0b000000000011101, 15, 1, 10},
    {0b000000000011100, 15, 1, 11}, {0b000000000011011, 15, 1, 12}, {0b000000000011010, 15, 1, 13},
    {0b000000000011001, 15, 1, 14},
    {0b0000000000010011, 16, 1, 15}, {0b0000000000010010, 16, 1, 16}, {0b0000000000010001, 16, 1, 17},
    {0b0000000000010000, 16, 1, 18}, {0b0000000000010100, 16, 6, 3}, {0b0000000000011010, 16, 11, 2},
    {0b0000000000011001, 16, 12, 2}, {0b0000000000011000, 16, 13, 2}, {0b0000000000010111, 16, 14, 2},
    {0b0000000000010110, 16, 15, 2}, {0b0000000000010101, 16, 16, 2}, {0b0000000000011111, 16, 27, 1},
    {0b0000000000011110, 16, 28, 1}, {0b0000000000011101, 16, 29, 1}, {0b0000000000011100, 16, 30, 1},
    {0b0000000000011011, 16, 31, 1},
};
const int kVexaCoefficientCodeCount = sizeof(kVexaCoefficientCodes) / sizeof(kVexaCoefficientCodes[0]);

namespace {

// The size of a DC difference; -1 when no code matches.
int ReadDcSize(VexaBitReader& bits, bool chroma)
{
    const Vlc* table = chroma ? kChromaDcSize : kLumaDcSize;
    for (int i = 0; i < 9; ++i)
        if (bits.Peek(table[i].bits) == table[i].code) {
            bits.Skip(table[i].bits);
            return table[i].run;
        }
    return -1;
}

// Index into the coefficient codes; -1 when none matches.
int ReadCoefficientCode(VexaBitReader& bits)
{
    // Sixteen bits are enough for the longest code, and comparing from the top lets one peek serve
    // the whole search. Next bits 0x6000 shifted right by 13 give 011, which is run 1, level 1,
    // and only those three bits are consumed.
    const uint32_t next = bits.Peek(16);
    for (int i = 0; i < kVexaCoefficientCodeCount; ++i) {
        const VexaCoefficientCode& c = kVexaCoefficientCodes[i];
        if ((next >> (16 - c.bits)) == c.code) {
            bits.Skip(c.bits);
            return i;
        }
    }
    return -1;
}

bool ReadKind4Block(VexaBitReader& bits, int component, int& predictor, const int32_t quant[64], int32_t block[64])
{
    std::memset(block, 0, 64 * sizeof(int32_t));
    const int size = ReadDcSize(bits, component > 0);
    if (size < 0)
        return false;
    if (size > 0) {
        // A leading 0 bit marks a negative difference. With size 3, bits 101 mean 5, while 010 is
        // 2 - 7 = -5. Size 0 means no change, and the predictor is used as it stands.
        int diff = static_cast<int>(bits.Read(size));
        if (!(diff >> (size - 1)))
            diff -= (1 << size) - 1;
        predictor = std::clamp(predictor + diff, -32768, 32767);
    }
    block[0] = Sat32(static_cast<int64_t>(predictor) * quant[0]);
    int k = 1;
    for (;;) {
        const int i = ReadCoefficientCode(bits);
        if (i < 0 || bits.overrun())
            return false;
        const VexaCoefficientCode& c = kVexaCoefficientCodes[i];
        if (c.level == 0)
            return true; // end of block
        int run = c.run, level = c.level;
        if (c.level < 0) {
            // The escape carries a 6-bit run and a level with its own sign. Bytes 0 and 0x80
            // extend the level by a second byte: 0x00 0xC8 is 200, and 0x80 0x38 is 56 - 256 =
            // -200.
            run = static_cast<int>(bits.Read(6));
            const int byte = static_cast<int>(bits.Read(8));
            if (byte == 0)
                level = static_cast<int>(bits.Read(8));
            else if (byte == 0x80)
                level = static_cast<int>(bits.Read(8)) - 256;
            else
                level = static_cast<int8_t>(byte);
        } else if (bits.Read(1)) {
            level = -level;
        }
        // Checked before the zigzag look-up, since a run can lead past the table: k = 60 with run
        // 5 gives 65. A block with its last place filled still needs its end code, which is
        // accepted with k at 64.
        k += run;
        if (k > 63 || bits.overrun())
            return false; // runs past the block
        const int pos = kVexaZigzag[k];
        // Row and column are exchanged in the quantiser index, and here it matters because the
        // kind 4 matrix is not symmetric: place 4 takes entry 32, built from weight 22, not entry
        // 4 with 26.
        block[pos] = Sat32(static_cast<int64_t>(level) * quant[(pos % 8) * 8 + pos / 8]);
        ++k;
    }
}

// The studio-range conversion with the brightness: 0-255 channels.
struct Rgb8 {
    int r, g, b;
};
Rgb8 StudioRange(const VexaColourTables& t, int ty, int tcb, int tcr)
{
    const int32_t y = t.studioLuma[ty & 0x7F];
    const int cb = tcb & 0x7F, cr = tcr & 0x7F;
    auto sat = [](int32_t v16) { return std::clamp((v16 + 32768) >> 16, 0, 255); };
    return {sat(y + t.studioCrR[cr]), sat(y + t.studioCrG[cr] + t.studioCbG[cb]), sat(y + t.studioCbB[cb])};
}

uint16_t PackStudio(const MovieParams* p, const Rgb8& c, bool roundUp)
{
    auto level = [roundUp](int v, int bits) {
        const int shift = 8 - bits;
        // No half is added for an 8-bit channel, where nothing is shifted out. The cap is needed
        // because rounding can overflow the width: 254 in 5 bits gives 258 >> 3 = 32, held at 31.
        const int half = roundUp && shift > 0 ? 1 << (shift - 1) : 0;
        return std::min((v + half) >> shift, (1 << bits) - 1);
    };
    return static_cast<uint16_t>(level(c.r, p->redBits) << p->redShift | level(c.g, p->greenBits) << p->greenShift |
                                 level(c.b, p->blueBits) << p->blueShift);
}

void OutputStudioMacroblock(MovieState* state, const Macroblock& mb, int mx, int my)
{
    MovieParams* p = state->params;
    MovieSurface& s = p->surfaces[0];
    const bool doubled = (p->flags & movieflag::DoublePixels) != 0;
    for (int y = 0; y < 16 && my + y < p->frameHeight; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(s.pixels + static_cast<size_t>(my + y) * s.pitch);
        for (int x = 0; x < 16 && mx + x < p->frameWidth; ++x) {
            const int c = (y / 2) * 8 + x / 2;
            const Rgb8 colour = StudioRange(state->decoder.colour, mb.luma[y * 16 + x], mb.cb[c], mb.cr[c]);
            if (doubled) {
                // The truncated pixel comes first here and the rounded one second, the reverse of
                // OutputMacroblock.
                row[2 * (mx + x)] = PackStudio(p, colour, false);
                row[2 * (mx + x) + 1] = PackStudio(p, colour, true);
            } else {
                row[mx + x] = PackStudio(p, colour, false);
            }
        }
    }
}

// Copies the 16x16 macroblock at (sx, sy) of the previous frame to (mx, my)
// of the current one, the source kept inside the frame.
void CopyMacroblock(MovieState* state, int mx, int my, int sx, int sy)
{
    MovieParams* p = state->params;
    const MovieSurface& from = p->surfaces[1];
    MovieSurface& to = p->surfaces[0];
    if (!from.pixels)
        return;
    const int w = p->frameWidth, h = p->frameHeight;
    // At the right and bottom edges only the part inside the frame is copied. The source is then
    // clamped by that reduced size, so a vector pointing outside reads the nearest full area
    // within the frame.
    const int bw = std::min(16, w - mx), bh = std::min(16, h - my);
    sx = std::clamp(sx, 0, w - bw);
    sy = std::clamp(sy, 0, h - bh);
    // The surfaces hold finished 16-bit pixels, so a doubled pixel takes four bytes and both
    // copies move together.
    const int scale = (p->flags & movieflag::DoublePixels) ? 2 : 1;
    for (int y = 0; y < bh; ++y)
        std::memcpy(to.pixels + static_cast<size_t>(my + y) * to.pitch + static_cast<size_t>(mx) * 2 * scale,
                    from.pixels + static_cast<size_t>(sy + y) * from.pitch + static_cast<size_t>(sx) * 2 * scale,
                    static_cast<size_t>(bw) * 2 * scale);
}

bool DecodeKind4(MovieState* state, const uint8_t* data, size_t size)
{
    MovieParams* p = state->params;
    VexaDecoder& d = state->decoder;
    int32_t quant[64];
    VexaKind4Quantiser(d.quality, quant);
    VexaBitReader bits;
    // The bit stream starts behind the 8-byte header, so size must be at least 8.
    bits.StartWordsMsb(data + 8, size - 8);
    // The DC predictors start at zero once per frame and then run on across macroblocks. A copied
    // macroblock leaves them as they are.
    d.dcPredictor[0] = d.dcPredictor[1] = d.dcPredictor[2] = 0;
    Macroblock mb;
    int32_t block[64];
    for (int my = 0; my < p->frameHeight; my += 16) {
        for (int mx = 0; mx < p->frameWidth; mx += 16) {
            // The flag bit exists only when the header allows motion; otherwise it must not be
            // read, or the stream would be out of step.
            if (!d.noMotionFlags && bits.Read(1)) {
                bits.Skip(1);
                // Each vector part is a signed 4-bit number that is subtracted from the position:
                // 3 copies from three pixels to the left, while 15 means -1 and copies from one
                // pixel to the right.
                const int x = static_cast<int>(bits.Read(4)), y = static_cast<int>(bits.Read(4));
                CopyMacroblock(state, mx, my, mx - (x >= 8 ? x - 16 : x), my - (y >= 8 ? y - 16 : y));
            } else {
                for (int i = 0; i < 6; ++i) {
                    const int component = i < 4 ? 0 : i - 3;
                    if (!ReadKind4Block(bits, component, d.dcPredictor[component], quant, block))
                        return false;
                    VexaInverseTransform(block);
                    PutBlock(mb, i, block);
                }
                if (d.conversionVariant)
                    OutputStudioMacroblock(state, mb, mx, my);
                else
                    OutputMacroblock(state, mb, mx, my);
            }
            if (bits.overrun())
                return false;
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
    // The weight rises from base at the DC place to base + step at the opposite corner, where r +
    // c is 14. Quality 100 runs from 8 to 10 and quality 0 from 30 to 60.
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
    // The matrix is used as it stands at quality 91, where the factor is 16/16. Quality 0
    // multiplies it by 6.6875 and quality 99 by 0.5; quality 100 leaves it out for a flat weight
    // of 8.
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
    // The DC weight stays 8 whatever the quality, overriding the loop's scaled entry.
    out[0] = VexaPrescale(0, 0) * 8;
}

void VexaInverseTransform(int32_t block[64])
{
    int64_t work[64];
    for (int i = 0; i < 64; ++i)
        work[i] = block[i];
    for (int r = 0; r < 8; ++r) {
        int64_t* row = work + r * 8;
        bool ac = false;
        for (int i = 1; i < 8 && !ac; ++i)
            ac = row[i] != 0;
        // With only its first value set, a full pass would give that value in all eight places, so
        // filling the row is an exact shortcut.
        if (!ac) {
            std::fill_n(row + 1, 7, row[0]);
            continue;
        }
        Idct8(row, 1);
    }
    for (int c = 0; c < 8; ++c)
        Idct8(work + c, 8);
    // Removes the quantiser's scale and halves the result to the 7-bit samples the colour tables
    // expect. A lone DC of 51 times 65536 gives 25, the same as FillSample.
    for (int i = 0; i < 64; ++i)
        block[i] = Sat32(work[i] >> 17);
}

uint16_t VexaYccPixel(const MovieState* state, int y, int cb, int cr)
{
    return Pack(state->params, Convert(state->decoder.colour, y, cb, cr), true);
}

void VexaBuildColourTables(MovieState* state)
{
    VexaColourTables& t = state->decoder.colour;
    // Brightness is a percentage and enters only the studio luma table, so it has no effect on the
    // full-range conversion. A change takes effect only when the tables are built again.
    const double bright = state->params->brightness / 100.0;
    auto fix = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    for (int h = 0; h < 128; ++h) {
        const int w = SampleValue(h);
        // Entries are 16.16 fixed point, so a pixel needs only additions: 91881 / 65536 is 1.402.
        // Index 0 stands for the value 1 and gives a luma of 129.
        t.luma[h] = (128 + w) * 65536;
        t.crR[h] = 91881 * w;
        t.crG[h] = -46799 * w;
        t.cbG[h] = -22550 * w;
        t.cbB[h] = 116129 * w;
        t.studioLuma[h] = fix((128 + w - 16) * 1.164 * bright);
        t.studioCrR[h] = fix(1.596 * w);
        t.studioCrG[h] = fix(-0.813 * w);
        t.studioCbG[h] = fix(-0.391 * w);
        t.studioCbB[h] = fix(2.018 * w);
    }
}

bool VexaDecodeDctFrame(MovieState* state, const uint8_t* data, size_t size, int kind)
{
    VexaDecoder& d = state->decoder;
    // The header is read without a length check, so the caller must pass at least 8 bytes. The
    // quality byte can exceed 100; the quantisers clamp it.
    d.quality = data[4];
    if (kind == 3)
        return DecodeKind3(state, data, size);
    // Two flags share byte 7: bit 0 says that no motion bits are in the stream, bit 1 selects the
    // studio-range output. Kind 3 returns earlier and leaves both fields unchanged.
    d.noMotionFlags = data[7] & 1;
    d.conversionVariant = (data[7] >> 1) & 1;
    return DecodeKind4(state, data, size);
}
