#pragma once
// Writer of movie files: tagged chunks (4-character tag, 32-bit
// little-endian size with the 8-byte header, payload) with encoders for the
// frame kinds and the sound track, so tests can compare what the player
// decodes with what was encoded.
//   kstest::MovieWriter w;
//   w.audioHeader(2, 0, 22050).keyFrame(pic, palette).pcm(samples).end();
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// The 5-6-5 pixel a decoder makes of a colour.
inline uint16_t Pixel565(const Rgb& c) { return static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3); }

// An 8-bit picture of palette indices, row by row.
struct MoviePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    uint8_t at(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
};

// The LZ byte code of key frames; greedy, every command form is used when
// the data calls for it. longHeader sets the header flag with its 3 extra bytes.
Bytes LzByteCodePack(const Bytes& data, bool longHeader = false);

// Kind 1 payload.
Bytes KeyFramePayload(const MoviePicture& picture, const std::vector<Rgb>& palette, bool longHeader = false);
// Kind 2 payload that turns prev into next: blocks found in prev within a
// few pixels become vectors, blocks of up to 4 colours packed blocks, the
// rest raw blocks.
struct BlockFrameStats {
    int vectors = 0, raw = 0, packed = 0, codeWidth = 0;
    int vectorBlocks = 0, rawBlocks = 0, packedBlocks = 0;
};
Bytes BlockFramePayload(const MoviePicture& prev, const MoviePicture& next, BlockFrameStats* stats = nullptr);

// Kind 3 macroblocks.
struct Kind3Macroblock {
    enum Mode { Flat3, Flat6, Flat12, Dct, Skip } mode = Flat3;
    int8_t values[6] = {}; // fills: y (or y0-y3), cb, cr
    // Dct: six blocks of 64 quantised levels in zigzag order (index 0 = DC).
    std::array<std::array<int, 64>, 6> levels{};
    int skipBytes = 0; // Skip: a length byte the decoder steps over
};
Bytes Kind3FramePayload(int width, int height, int quality, const std::vector<Kind3Macroblock>& macroblocks);

// Kind 4 macroblocks (MPEG-1 intra codes).
struct Kind4Macroblock {
    bool copy = false;
    int mx = 0, my = 0; // copy vector, -8..7
    // Intra: six blocks of levels in zigzag order; index 0 is the DC
    // predictor value after the block (the writer codes the difference).
    std::array<std::array<int, 64>, 6> levels{};
};
Bytes Kind4FramePayload(int width, int height, int quality, bool noMotionFlags, bool variant,
                        const std::vector<Kind4Macroblock>& macroblocks);

class MovieWriter {
public:
    MovieWriter& chunk(const std::string& tag, const Bytes& payload);
    // A chunk header announcing `size` bytes, without its payload.
    MovieWriter& rawBytes(const Bytes& bytes);
    // "SCHl" audio header: channels, compression, sample rate.
    MovieWriter& audioHeader(int channels, int compression, int rate);
    // "SCDl" uncompressed samples (interleaved for 2 channels).
    MovieWriter& pcm(const std::vector<int16_t>& samples, int channels);
    MovieWriter& keyFrame(const MoviePicture& picture, const std::vector<Rgb>& palette);
    MovieWriter& blockFrame(const MoviePicture& prev, const MoviePicture& next);
    MovieWriter& end();

    const Bytes& bytes() const { return m_bytes; }
    // Writes the file; returns its path.
    std::string write(const std::string& path) const;

private:
    Bytes m_bytes;
};

} // namespace kstest
