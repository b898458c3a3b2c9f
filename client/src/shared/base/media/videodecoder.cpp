/*
 * Turns movie payloads into 16-bit frame surfaces and stretches the current surface onto the
 * movie's screen. VexaInitDecoder has to run first, because VexaDecodeFrame refuses work until the
 * decoder is marked initialised; it then picks a decoder by the slot's kind. Kinds 1 and 2 share a
 * pair of 8-bit pictures: a frame is built in the picture that is not current, the index flips
 * once it is complete, and the result goes through the palette's pixel table into surfaces[0].
 * Kinds 3 and 4 go to VexaDecodeDctFrame instead. That picture flip is separate from
 * VexaSwapSurfaces, which exchanges the two output surfaces when called.
 */
#include "media/videodecoder.h"

#include "media/movie.h"
#include "media/videodct.h"
#include "report/report.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxFrameWidth = 1024;
constexpr int kMaxFrameHeight = 768;

int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// The cast carries the sign of the 16-bit field, so bytes FF FF give -1 and the caller's check for
// sizes of zero or less can refuse it.
int Signed16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool Doubled(const MovieParams* p) { return (p->flags & movieflag::DoublePixels) != 0; }

// Frames the surfaces do not fit are refused; the surfaces keep the first
// frame's size for the whole movie.
bool PrepareSurfaces(MovieState* state, int width, int height)
{
    MovieParams* p = state->params;
    const int surfaceWidth = Doubled(p) ? width * 2 : width;
    MovieSurface& cur = p->surfaces[0];
    // A non-null pointer in surfaces[0] means an earlier frame has already fixed the size, so from
    // here on the size is only compared.
    if (cur.pixels) {
        if (cur.width != surfaceWidth || cur.height != height) {
            KSReport::warning("VexaDecodeFrame: a %dx%d frame does not fit the movie's %dx%d surfaces; skipped.\n",
                              width, height, Doubled(p) ? cur.width / 2 : cur.width, cur.height);
            // Tells VexaDecodeFrame that this refusal already has its log line, so it does not add
            // the damaged-frame one.
            state->decoder.refusalLogged = true;
            return false;
        }
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        MovieSurface& s = p->surfaces[i];
        s.width = surfaceWidth;
        s.height = height;
        // Two bytes a pixel, counted on the already doubled width: a 320-pixel frame with
        // DoublePixels gets a 640-pixel row and a pitch of 1280.
        s.pitch = surfaceWidth * 2;
        if (p->flags & movieflag::CallerBuffers) {
            s.pixels = reinterpret_cast<uint8_t*>(p->callerFrames[i]);
            if (!s.pixels || static_cast<size_t>(s.pitch) * static_cast<size_t>(height) > p->callerFrameBytes) {
                KSReport::warning("VexaDecodeFrame: a %dx%d frame does not fit the caller's buffers; skipped.\n",
                                  width, height);
                state->decoder.refusalLogged = true;
                s.pixels = nullptr;
                // When the second buffer fails, the first is already set. Clearing it keeps the
                // next frame from taking a half-prepared pair as ready.
                p->surfaces[0].pixels = nullptr;
                return false;
            }
        } else {
            s.storage.assign(static_cast<size_t>(s.pitch) * static_cast<size_t>(height), 0);
            s.pixels = s.storage.data();
        }
    }
    return true;
}

// With doubling, an entry holds the same 16-bit pixel in both halves, so 0x1234 becomes 0x12341234
// and one lookup yields two output pixels. Must run after the palette changes and before
// ConvertPalettedFrame, which reads only this table.
void BuildPixelTable(MovieState* state)
{
    VexaDecoder& d = state->decoder;
    for (int i = 0; i < 256; ++i) {
        const uint32_t px = VexaPaletteToPixel(state, d.palette[i]);
        d.pixelTable[i] = Doubled(state->params) ? (px | px << 16) : px;
    }
    d.pixelTableReady = true;
}

void ConvertPalettedFrame(MovieState* state)
{
    VexaDecoder& d = state->decoder;
    MovieSurface& s = state->params->surfaces[0];
    const uint8_t* src = d.picture[d.currentPicture].data();
    const bool doubled = Doubled(state->params);
    const int rows = std::min(d.frameHeight, s.height);
    for (int y = 0; y < rows; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(s.pixels + static_cast<size_t>(y) * s.pitch);
        const uint8_t* in = src + static_cast<size_t>(y) * d.frameWidth;
        if (doubled) {
            for (int x = 0; x < d.frameWidth; ++x) {
                const uint32_t pair = d.pixelTable[in[x]];
                out[2 * x] = static_cast<uint16_t>(pair);
                out[2 * x + 1] = static_cast<uint16_t>(pair >> 16);
            }
        } else {
            for (int x = 0; x < d.frameWidth; ++x)
                out[x] = static_cast<uint16_t>(d.pixelTable[in[x]]);
        }
    }
}

// Kind 1 header and palette; the palette is taken only with a good frame.
bool ReadKeyHeader(MovieState* state, const uint8_t* data, size_t size, int* width, int* height,
                   uint8_t palette[256][3], int* count, size_t* pictureAt)
{
    if (size < 12)
        return false;
    *width = Le16(data);
    *height = Le16(data + 2);
    *count = Le16(data + 6);
    if (*count > 256 || size < 12 + 3 * static_cast<size_t>(*count))
        return false;
    const int brightness = state->params->brightness;
    // Starting from the current palette lets a key frame with fewer than 256 colours keep the
    // older entries past its count.
    std::memcpy(palette, state->decoder.palette, sizeof(state->decoder.palette));
    // Brightness is a percentage and the result saturates: 200 at 150 gives 300, stored as 255.
    // Scaling here means the stored palette already includes it and must not be scaled again.
    for (int i = 0; i < *count; ++i)
        for (int c = 0; c < 3; ++c)
            palette[i][c] = static_cast<uint8_t>(std::min(255, data[12 + 3 * i + c] * brightness / 100));
    *pictureAt = 12 + 3 * static_cast<size_t>(*count);
    return true;
}

// Both sides must be multiples of 4 because block frames take their size from the key frame and
// tile it with 4x4 blocks, leaving no partial block at an edge.
bool ValidPalettedSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxFrameWidth && height <= kMaxFrameHeight && width % 4 == 0 &&
           height % 4 == 0;
}

bool DecodeKeyFrame(MovieState* state, const uint8_t* data, size_t size)
{
    VexaDecoder& d = state->decoder;
    int width = 0, height = 0, count = 0;
    size_t at = 0;
    uint8_t palette[256][3];
    if (!ReadKeyHeader(state, data, size, &width, &height, palette, &count, &at) || !ValidPalettedSize(width, height))
        return false;
    if (!PrepareSurfaces(state, width, height))
        return false;
    if (d.frameWidth != width || d.frameHeight != height) {
        const size_t pixels = (static_cast<size_t>(width) * height + 15) / 16 * 16;
        d.picture[0].assign(pixels, 0);
        d.picture[1].assign(pixels, 0);
        d.rowOffsets.resize(2 * static_cast<size_t>(height));
        for (int i = 0; i < 2 * height; ++i)
            d.rowOffsets[i] = (i - height) * width;
        // One code for each 4x4 block. DecodeBlockFrame unpacks exactly this many values into the
        // vector without resizing it.
        d.blockCodes.assign(static_cast<size_t>(width) * height / 16, 0);
        d.frameWidth = width;
        d.frameHeight = height;
    }
    // Unpacking into the other picture leaves the current one intact if the data proves damaged,
    // so later block frames still have their reference.
    const int target = 1 - d.currentPicture;
    if (LzByteCodeUnpack(data + at, size - at, d.picture[target].data(), d.picture[target].size()) < 0)
        return false;
    // Only reached after a good unpack, so a failed key frame changes neither the current picture
    // nor the palette.
    d.currentPicture = target;
    state->params->frameWidth = width;
    state->params->frameHeight = height;
    std::memcpy(d.palette, palette, sizeof(palette));
    d.paletteCount = count;
    BuildPixelTable(state);
    ConvertPalettedFrame(state);
    return true;
}

// The header gives the counts of vectors (m), raw blocks (r) and packed blocks (p), then the code
// width w. From byte 12 the body holds those three groups in that order, followed by one w-bit
// code per 4x4 block. Codes number the groups consecutively: below m is a vector, the next r are
// raw blocks and the last p are packed ones.
bool DecodeBlockFrame(MovieState* state, const uint8_t* data, size_t size)
{
    VexaDecoder& d = state->decoder;
    // The width alone is not enough: DecodeKeyFrame sets it before unpacking, while the pixel
    // table becomes ready only after a key frame has succeeded.
    if (d.frameWidth == 0 || !d.pixelTableReady)
        return false; // a block frame needs the key frame it builds on
    if (size < 12)
        return false;
    const size_t m = Le16(data), r = Le16(data + 2), p = Le16(data + 4);
    const int w = Le16(data + 6);
    const size_t blocksInFrame = static_cast<size_t>(d.frameWidth) * d.frameHeight / 16;
    // Each vector takes two 10-bit values, and the group is padded to whole 32-bit words: one
    // vector needs 20 bits and 4 bytes, two need 40 bits and 8 bytes.
    const size_t vectorBytes = 4 * ((20 * m + 31) / 32);
    // Rounded up to whole bytes: a 320x240 picture has 4800 blocks, so 5-bit codes take 3000
    // bytes.
    const size_t codeBytes = (static_cast<size_t>(w) * blocksInFrame + 7) / 8;
    // Zero-width codes carry no data and all mean code 0, so they can select among at most one
    // entry. The sum covers every group, which lets the reads below go on without further size
    // checks.
    if (w > 12 || (w == 0 && m + r + p > 1) || 12 + vectorBytes + 16 * r + 8 * p + codeBytes > size)
        return false;
    const uint8_t* at = data + 12;
    std::vector<uint32_t> values(2 * m);
    if (m > 0 && !VexaUnpackBitFields(at, vectorBytes, 10, 2 * m, values.data()))
        return false;
    d.vectors.resize(2 * m);
    d.vectorOffsets.resize(m);
    // Sign-extends the 10-bit fields to the range -512 to 511: 0x3FF becomes 1023 - 1024 = -1.
    for (size_t i = 0; i < 2 * m; ++i)
        d.vectors[i] = static_cast<int16_t>(values[i] & 0x200 ? static_cast<int>(values[i]) - 1024 : values[i]);
    for (size_t i = 0; i < m; ++i)
        d.vectorOffsets[i] = d.vectors[2 * i + 1] * d.frameWidth + d.vectors[2 * i];
    at += vectorBytes;
    d.blocks.resize(16 * (r + p));
    if (r)
        std::memcpy(d.blocks.data(), at, 16 * r);
    at += 16 * r;
    // A packed block is four palette indices and a 32-bit word of 2-bit selectors, with the first
    // pixel in the top two bits. A word of 0x40000000 gives pixel 0 the index at[1] and the other
    // fifteen at[0].
    for (size_t i = 0; i < p; ++i, at += 8) {
        const uint32_t s = Le32(at + 4);
        uint8_t* block = d.blocks.data() + 16 * (r + i);
        for (int j = 0; j < 16; ++j)
            block[j] = at[(s >> (2 * (15 - j))) & 3];
    }
    if (w > 0) {
        if (!VexaUnpackBitFields(at, codeBytes, w, blocksInFrame, d.blockCodes.data()))
            return false;
    } else {
        std::fill(d.blockCodes.begin(), d.blockCodes.end(), 0);
    }
    // All codes are checked before the rebuild writes anything, so a bad one refuses the frame
    // with both pictures untouched. This also refuses a frame with no entries at all, since even
    // code 0 is then out of range.
    for (uint32_t code : d.blockCodes)
        if (code >= m + r + p)
            return false;
    d.vectorCount = static_cast<int>(m);
    d.rawCount = static_cast<int>(r);
    d.packedCount = static_cast<int>(p);
    d.codeWidth = w;

    // Rebuild: a vector copies from the previous picture, clamped inside it.
    const uint8_t* prev = d.picture[d.currentPicture].data();
    // Source and destination are different pictures, so vectors see the complete previous picture
    // and never blocks already rebuilt in this frame.
    uint8_t* out = d.picture[1 - d.currentPicture].data();
    const int W = d.frameWidth, H = d.frameHeight;
    size_t k = 0;
    for (int by = 0; by < H; by += 4) {
        for (int bx = 0; bx < W; bx += 4, ++k) {
            const uint32_t code = d.blockCodes[k];
            uint8_t* dst = out + static_cast<size_t>(by) * W + bx;
            if (code < m) {
                // Clamping the corner to W - 4 and H - 4 keeps the whole 4x4 source inside the
                // picture: with W = 320, bx = 316 and dx = 10, the copy starts at 316, not 326.
                const int sx = std::clamp(bx + d.vectors[2 * code], 0, W - 4);
                const int sy = std::clamp(by + d.vectors[2 * code + 1], 0, H - 4);
                const uint8_t* src = prev + static_cast<size_t>(sy) * W + sx;
                for (int row = 0; row < 4; ++row)
                    std::memcpy(dst + row * W, src + row * W, 4);
            } else {
                // Raw and packed blocks lie end to end in d.blocks, so one subtraction finds
                // either: with m = 3 and r = 2, code 5 is block 2, the first packed one.
                const uint8_t* src = d.blocks.data() + 16 * (code - m);
                for (int row = 0; row < 4; ++row)
                    std::memcpy(dst + row * W, src + 4 * row, 4);
            }
        }
    }
    d.currentPicture = 1 - d.currentPicture;
    ConvertPalettedFrame(state);
    return true;
}

// Copies one source row onto a screen row with nearest-pixel stretching,
// clipped to the screen.
void BlitRow(MovieScreen& screen, int dstY, int dstX, int dstWidth, const uint16_t* src, int srcWidth)
{
    if (dstY < 0 || dstY >= screen.height || dstWidth <= 0 || srcWidth <= 0)
        return;
    uint16_t* row = screen.pixels.data() + static_cast<size_t>(dstY) * screen.width;
    // Clipping moves the loop's start but not the origin of the mapping below, so a row that
    // begins left of the screen loses its left part instead of shifting.
    const int from = std::max(0, dstX), to = std::min(screen.width, dstX + dstWidth);
    // Each screen pixel maps back to a source pixel, rounding down: stretching 320 to 640, offset
    // 5 reads source pixel 2. The 64-bit product avoids overflow before the division.
    for (int x = from; x < to; ++x)
        row[x] = src[static_cast<int64_t>(x - dstX) * srcWidth / dstWidth];
}

} // namespace

// ---- bit reader ----

void VexaBitReader::StartLsb(const uint8_t* data, size_t size)
{
    m_data = data;
    m_size = size;
    m_pos = 0;
    m_msbWords = false;
    m_overrun = false;
}

void VexaBitReader::StartWordsMsb(const uint8_t* data, size_t size)
{
    StartLsb(data, size);
    // Has to follow StartLsb, which clears the flag.
    m_msbWords = true;
}

uint32_t VexaBitReader::BitAt(size_t pos) const
{
    size_t byte, bit;
    if (m_msbWords) {
        // Position 0 is the top bit of the first word, which in little-endian order is bit 7 of
        // byte 3; position 8 is bit 7 of byte 2.
        const size_t word = pos / 32, inWord = 31 - pos % 32; // bit inside the little-endian word
        byte = word * 4 + inWord / 8;
        bit = inWord % 8;
    } else {
        byte = pos / 8;
        bit = pos % 8;
    }
    return byte < m_size ? (m_data[byte] >> bit) & 1u : 0u;
}

// The first bit read becomes the lowest bit of the value in byte order and the highest in word
// order: bits 1, 0, 0 give 1 or 4. Peeking past the end yields zeros without setting the overrun
// flag.
uint32_t VexaBitReader::Peek(int bits)
{
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        const uint32_t b = BitAt(m_pos + i);
        v = m_msbWords ? (v << 1 | b) : (v | b << i);
    }
    return v;
}

void VexaBitReader::Skip(int bits)
{
    m_pos += static_cast<size_t>(bits);
    // Consuming exactly the last bit is not an overrun; only going beyond it is. The flag then
    // stays set until the reader is started again.
    if (m_pos > m_size * 8)
        m_overrun = true;
}

uint32_t VexaBitReader::Read(int bits)
{
    const uint32_t v = Peek(bits);
    Skip(bits);
    return v;
}

// ---- palettised frames ----

long LzByteCodeUnpack(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity)
{
    if (inSize < 5)
        return -1;
    // The header is two bytes, three more when the lowest bit of the first is set, and then the
    // unpacked size as a 24-bit big-endian number: 00 01 40 means 320.
    size_t i = 2;
    if (in[0] & 1)
        i += 3;
    if (i + 3 > inSize)
        return -1;
    const long unpacked = static_cast<long>(in[i]) << 16 | in[i + 1] << 8 | in[i + 2];
    i += 3;
    if (!out)
        return unpacked;
    size_t o = 0;
    // The first byte of a command selects its form. Its literals are copied first and its match
    // second, so a match may reach into literals of the same command. Every pass consumes at least
    // one byte, so the loop ends on the end command or on an error.
    for (;;) {
        if (i >= inSize)
            return -1;
        const uint8_t b0 = in[i];
        size_t literals = 0, length = 0, distance = 0, cmd = 1;
        bool end = false;
        if (b0 < 0x80) {
            if (i + 2 > inSize)
                return -1;
            // Short form, with lengths of 3 to 10 and distances of 1 to 1024. Bytes 25 0F give 1
            // literal, a length of 4 and a distance of 256 + 15 + 1 = 272.
            literals = b0 & 3;
            length = ((b0 >> 2) & 7) + 3;
            distance = ((b0 & 0x60) << 3) + in[i + 1] + 1;
            cmd = 2;
        } else if (b0 < 0xC0) {
            if (i + 3 > inSize)
                return -1;
            // Medium form, with lengths of 4 to 67 and distances up to 16384. Here the literal
            // count sits in the second byte's top two bits.
            literals = in[i + 1] >> 6;
            length = (b0 & 0x3F) + 4;
            distance = ((in[i + 1] & 0x3F) << 8) + in[i + 2] + 1;
            cmd = 3;
        } else if (b0 < 0xE0) {
            if (i + 4 > inSize)
                return -1;
            // Long form, with lengths of 5 to 1028 and distances up to 131072; bit 4 of the first
            // byte is the distance's seventeenth bit.
            literals = b0 & 3;
            length = ((b0 & 0x0C) << 6) + in[i + 3] + 5;
            distance = ((b0 & 0x10) << 12) + (in[i + 1] << 8) + in[i + 2] + 1;
            cmd = 4;
        } else if (b0 < 0xFC) {
            // Literals only, from 4 to 112 in steps of four. The length stays 0, so no match
            // follows.
            literals = ((b0 & 0x1F) + 1) * 4;
        } else {
            // The end command can still carry up to three last literals, which are copied before
            // the function returns.
            literals = b0 & 3;
            end = true;
        }
        i += cmd;
        if (i + literals > inSize || o + literals > capacity)
            return -1;
        std::memcpy(out + o, in + i, literals);
        i += literals;
        o += literals;
        if (end)
            return unpacked;
        if (length) {
            if (distance > o || o + length > capacity)
                return -1;
            // Copied byte by byte because the match may overlap its own output: a distance of 1
            // repeats the last byte, which a block copy would not do reliably.
            for (size_t k = 0; k < length; ++k, ++o)
                out[o] = out[o - distance];
        }
    }
}

bool VexaUnpackBitFields(const uint8_t* in, size_t inSize, int width, size_t n, uint32_t* out)
{
    // At most 12 bits after a shift of up to 7 need 19 bits, so the four-byte window below always
    // covers a whole value.
    if (width < 1 || width > 12)
        return false;
    if ((static_cast<size_t>(width) * n + 7) / 8 > inSize)
        return false;
    const uint32_t mask = (1u << width) - 1;
    // Each value is located on its own: with 10-bit fields, value 3 starts at bit 30, so it is
    // read from byte 3 and shifted down by 6. Near the end the window takes fewer bytes, and the
    // length check above ensures that the value itself is complete.
    for (size_t k = 0; k < n; ++k) {
        const size_t bit = k * static_cast<size_t>(width), byte = bit / 8;
        uint32_t word = 0;
        for (size_t b = 0; b < 4 && byte + b < inSize; ++b)
            word |= static_cast<uint32_t>(in[byte + b]) << (8 * b);
        out[k] = (word >> (bit % 8)) & mask;
    }
    return true;
}

// Keeps the top bits of each channel and moves them into place: with 5 red bits, a red of 200
// becomes 25 before the shift.
uint32_t VexaPaletteToPixel(const MovieState* state, const uint8_t rgb[3])
{
    const MovieParams* p = state->params;
    return static_cast<uint32_t>(rgb[0] >> (8 - p->redBits)) << p->redShift |
           static_cast<uint32_t>(rgb[1] >> (8 - p->greenBits)) << p->greenShift |
           static_cast<uint32_t>(rgb[2] >> (8 - p->blueBits)) << p->blueShift;
}

// ---- the decoder ----

void VexaInitDecoder(MovieState* state)
{
    MovieParams* p = state->params;
    p->surfaces[0] = MovieSurface();
    p->surfaces[1] = MovieSurface();
    VexaDecoder& d = state->decoder;
    d = VexaDecoder();
    if (!(p->flags & movieflag::CallerBuffers) && p->screen) {
        d.screenWidth = p->screen->width;
        d.screenHeight = p->screen->height;
    }
    p->bitsPerPixel = p->redBits + p->greenBits + p->blueBits;
    // Without its flag the brightness is 100, which leaves palette colours unchanged. It must be
    // settled before the colour tables are built, as they depend on it.
    if (!(p->flags & movieflag::Brightness))
        p->brightness = 100;
    p->brightness = std::clamp(p->brightness, 0, 1000);
    VexaBuildColourTables(state);
    d.initialised = true;
}

bool VexaDecodeFrame(MovieState* state, const MovieVideoSlot& slot)
{
    if (!state->decoder.initialised || !slot.data)
        return false;
    state->decoder.refusalLogged = false;
    const uint8_t* data = slot.data;
    // A negative slot size becomes 0, which then fails the decoders' header length checks.
    const size_t size = static_cast<size_t>(std::max(0, slot.size));
    bool good = false;
    switch (slot.kind) {
    case 1:
        good = DecodeKeyFrame(state, data, size);
        break;
    case 2:
        good = DecodeBlockFrame(state, data, size);
        break;
    case 3:
    case 4: {
        if (size < 8)
            break;
        const int width = Signed16(data), height = Signed16(data + 2);
        if (width <= 0 || height <= 0 || width > kMaxFrameWidth || height > kMaxFrameHeight)
            break;
        if (!PrepareSurfaces(state, width, height))
            return false; // logged
        state->params->frameWidth = width;
        state->params->frameHeight = height;
        good = VexaDecodeDctFrame(state, data, size, slot.kind);
        break;
    }
    default:
        break;
    }
    if (!good && !state->decoder.refusalLogged)
        KSReport::warning("VexaDecodeFrame: a damaged kind %d frame (%d bytes); skipped.\n", slot.kind, slot.size);
    return good;
}

void VexaSwapSurfaces(MovieState* state)
{
    // Swapping whole structures is sound because moving a vector hands over its buffer, so each
    // pixels pointer still points into the storage that travels with it.
    std::swap(state->params->surfaces[0], state->params->surfaces[1]);
}

// Does nothing for caller buffers, since those frames are decoded straight into the caller's
// memory. The target size starts from the requested or frame size, is doubled by the flags,
// centred if asked and then offset; BlitRow clips whatever falls off the screen.
void VexaOutputFrame(MovieState* state)
{
    MovieParams* p = state->params;
    if ((p->flags & movieflag::CallerBuffers) || !p->screen)
        return;
    MovieScreen& screen = *p->screen;
    const MovieSurface& s = p->surfaces[0];
    if (!s.pixels || screen.pixels.size() < static_cast<size_t>(screen.width) * screen.height)
        return;
    const int srcWidth = s.width, srcHeight = s.height;
    int dstWidth = (p->flags & movieflag::OutputWidth) && p->outputWidth > 0 ? p->outputWidth : p->frameWidth;
    int dstHeight = (p->flags & movieflag::OutputHeight) && p->outputHeight > 0 ? p->outputHeight : p->frameHeight;
    // Doubling also applies to a requested output width, so 400 becomes 800. A 320-pixel frame
    // without one becomes 640, matching its doubled surface pixel for pixel.
    if (p->flags & movieflag::DoublePixels)
        dstWidth *= 2;
    const bool lineModes = (p->flags & (movieflag::DoubleLines | movieflag::DoubleLinesGaps)) != 0;
    if (lineModes)
        dstHeight *= 2;
    int x = (p->flags & movieflag::CentreX) ? (screen.width - dstWidth) / 2 : 0;
    int y = (p->flags & movieflag::CentreY) ? (screen.height - dstHeight) / 2 : 0;
    if (p->flags & movieflag::AddX)
        x += p->xOffset;
    if (p->flags & movieflag::AddY)
        y += p->yOffset;
    auto sourceRow = [&](int k) { return reinterpret_cast<const uint16_t*>(s.pixels + static_cast<size_t>(k) * s.pitch); };
    // Tested before DoubleLines, so gaps win when both flags are set. Only every second screen row
    // is written; the rows between keep what the screen buffer already held.
    if (p->flags & movieflag::DoubleLinesGaps) {
        for (int i = 0; i < dstHeight && i / 2 < srcHeight; i += 2)
            BlitRow(screen, y + i, x, dstWidth, sourceRow(i / 2), srcWidth);
    } else if (p->flags & movieflag::DoubleLines) {
        // Each source row fills two screen rows with no vertical scaling: a smaller requested
        // height cuts off the bottom, and a larger one leaves the remaining rows untouched.
        for (int k = 0; k < srcHeight && 2 * k < dstHeight; ++k) {
            BlitRow(screen, y + 2 * k, x, dstWidth, sourceRow(k), srcWidth);
            BlitRow(screen, y + 2 * k + 1, x, dstWidth, sourceRow(k), srcWidth);
        }
    } else if (dstHeight > 0) {
        // Without line modes the height is stretched by nearest row: from 240 to 480 rows, screen
        // row 5 shows source row 2.
        for (int i = 0; i < dstHeight; ++i)
            BlitRow(screen, y + i, x, dstWidth, sourceRow(static_cast<int64_t>(i) * srcHeight / dstHeight), srcWidth);
    }
    if (screen.present)
        screen.present(screen.pixels.data(), screen.width, screen.height);
}

void VexaFreeDecoder(MovieState* state)
{
    // Assigning an empty surface frees its own storage. For caller buffers it only drops the
    // pointer, as that memory belongs to the caller.
    state->params->surfaces[0] = MovieSurface();
    state->params->surfaces[1] = MovieSurface();
    // Also clears the initialised flag, so VexaDecodeFrame refuses frames until VexaInitDecoder
    // runs again.
    state->decoder = VexaDecoder();
}
