#pragma once
// The movie video codec, Vexa: four frame kinds decoded into the movie's
// frame surfaces. Kind 1 is a palettised key frame (an LZ byte code), kind 2
// a palettised block frame over the previous picture (motion vectors and 4x4
// code-book blocks); kinds 3 and 4 are the DCT frames of media/videodct.h.
// Every size, count and code is checked against the payload: a damaged
// frame is refused with one log line and leaves the surfaces as they were.
#include <cstddef>
#include <cstdint>
#include <vector>

struct MovieState;
struct MovieVideoSlot;

// A frame surface: rows of 16-bit pixels (32-bit pairs when doubled),
// `pitch` bytes apart.
struct MovieSurface {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0; // in pixels of the surface
    int pitch = 0;             // bytes from one row to the next
    std::vector<uint8_t> storage;
};

// Reads bits from a bounded payload. Past the end it gives zero bits and
// sets overrun, so a cut stream ends its frame instead of reading on.
class VexaBitReader {
public:
    // Bits from the lowest bit of each byte upward, byte after byte.
    void StartLsb(const uint8_t* data, size_t size);
    // 32-bit little-endian words, each read from its most significant bit.
    void StartWordsMsb(const uint8_t* data, size_t size);

    uint32_t Read(int bits); // 0 to 24 bits
    uint32_t Peek(int bits); // 0 to 24 bits, without consuming them
    void Skip(int bits);
    bool overrun() const { return m_overrun; }
    // Bytes of the payload that hold bits already read (LSB order).
    size_t BytesUsed() const { return (m_pos + 7) / 8; }

private:
    uint32_t BitAt(size_t pos) const;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0; // in bits
    bool m_msbWords = false;
    bool m_overrun = false;
};

// The DCT frames' colour contributions in 16.16 by sample table entry
// (t & 0x7F): full range, and studio range with the brightness.
struct VexaColourTables {
    int32_t luma[128], cbG[128], cbB[128], crR[128], crG[128];
    int32_t studioLuma[128], studioCbG[128], studioCbB[128], studioCrR[128], studioCrG[128];
};

struct VexaDecoder {
    int screenWidth = 0, screenHeight = 0;
    // Kinds 3 and 4.
    int quality = 0;
    int noMotionFlags = 0, conversionVariant = 0;
    int dcPredictor[3] = {0, 0, 0};
    // The counts of the last kind 2 header.
    int vectorCount = 0, rawCount = 0, packedCount = 0, codeWidth = 0;
    // The 8-bit pictures of kinds 1 and 2, frameWidth x frameHeight.
    int frameWidth = 0, frameHeight = 0;
    std::vector<uint8_t> picture[2];
    int currentPicture = 0;
    std::vector<uint8_t> blocks;         // 16 indices a block
    std::vector<int32_t> rowOffsets;     // 2 x height: (i - height) x width
    std::vector<uint32_t> blockCodes;    // one code a 4x4 block
    std::vector<int16_t> vectors;        // dx, dy pairs
    std::vector<int32_t> vectorOffsets;  // dy x width + dx
    // Palette of the last key frame (brightness applied) and its pixels.
    int paletteCount = 0;
    uint8_t palette[256][3] = {};
    uint32_t pixelTable[256] = {};
    bool pixelTableReady = false;
    VexaColourTables colour = {};
    bool initialised = false;
    bool refusalLogged = false; // the frame being decoded was refused with its own line
};

// Set-up after the movie opened: the screen's size and pixel format, the
// brightness and the colour tables.
void VexaInitDecoder(MovieState* state);
// Decodes the slot's frame into the current frame surface. False when the
// frame was refused (logged) or could not be drawn.
bool VexaDecodeFrame(MovieState* state, const MovieVideoSlot& slot);
// Puts the current frame surface on the movie's screen.
void VexaOutputFrame(MovieState* state);
// Exchanges the current and previous frame surfaces.
void VexaSwapSurfaces(MovieState* state);
void VexaFreeDecoder(MovieState* state);

// The LZ byte code of kind 1 pictures: unpacks into out (at most capacity
// bytes) and returns the header's unpacked size, or -1 when the data is
// damaged (a copy reaching before the output's start, input that ends
// inside a command, or output past capacity). With out null only the size
// is read.
long LzByteCodeUnpack(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity);

// Value k of n values of `width` bits (1-12) packed from bit k x width of a
// little-endian bit stream. False when the stream is too short.
bool VexaUnpackBitFields(const uint8_t* in, size_t inSize, int width, size_t n, uint32_t* out);

// The screen's pixel of an (r, g, b) colour of 0-255 channels, each channel
// cut to its bit count.
uint32_t VexaPaletteToPixel(const MovieState* state, const uint8_t rgb[3]);
