/*
 * Encodes pictures, macroblocks and sound samples into the bytes of a movie file. The payload
 * functions return plain bytes; MovieWriter wraps them in tagged chunks and appends these to
 * m_bytes, so call order is file order, and write() saves the result. keyFrame and blockFrame do
 * both steps, while kind 3 and kind 4 payloads have to be passed to chunk() by the caller. LsbBits
 * packs the bits of kinds 2 and 3, MsbWords those of kind 4, and the two bit orders are not
 * interchangeable.
 */
#include "support/movie_writer.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace kstest {

namespace {

void Put16(Bytes& b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends values of `width` bits to a little-endian bit stream.
class LsbBits {
public:
    // The lowest bit goes first and fills each byte from its low end: put(1, 3) then put(3, 2)
    // gives 0x19.
    void put(uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++m_bits) {
            if (m_bits % 8 == 0)
                m_out.push_back(0);
            m_out.back() |= static_cast<uint8_t>(((value >> i) & 1) << (m_bits % 8));
        }
    }
    // Pads m_out itself but leaves m_bits alone, so call it once, after the last put.
    Bytes take(size_t padTo)
    {
        while (m_out.size() % padTo)
            m_out.push_back(0);
        return m_out;
    }

private:
    Bytes m_out;
    size_t m_bits = 0;
};

// Writes waiting literals in runs of a multiple of 4, each behind one command byte, and moves
// litStart past them. Ten literals go out as 0xE1 and 8 bytes, leaving 2. The cap of 112 gives
// command 0xFB; 0xFC and up end the stream.
void FlushLiterals(Bytes& out, const Bytes& data, size_t& litStart, size_t litEnd, size_t keep)
{
    while (litEnd - litStart >= 4 && litEnd - litStart > keep) {
        size_t n = std::min<size_t>(112, (litEnd - litStart) / 4 * 4);
        out.push_back(static_cast<uint8_t>(0xE0 | (n / 4 - 1)));
        out.insert(out.end(), data.begin() + static_cast<long>(litStart), data.begin() + static_cast<long>(litStart + n));
        litStart += n;
    }
}

} // namespace

// At each position the longest earlier match is taken, literals are flushed down to 3 or fewer,
// and one command carries both the rest and the copy. The header holds the unpacked size in 3
// bytes, high byte first, so data must stay below 16 MiB.
Bytes LzByteCodePack(const Bytes& data, bool longHeader)
{
    Bytes out{static_cast<uint8_t>(longHeader ? 0x11 : 0x10), 0xFB};
    if (longHeader)
        out.insert(out.end(), {0, 0, 0});
    out.push_back(static_cast<uint8_t>(data.size() >> 16));
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    out.push_back(static_cast<uint8_t>(data.size()));
    size_t i = 0, litStart = 0;
    while (i < data.size()) {
        size_t bestLen = 0, bestDist = 0;
        const size_t maxDist = std::min<size_t>(i, 20000);
        for (size_t d = 1; d <= maxDist; ++d) {
            size_t len = 0;
            // A match may run into the bytes it produces: in five equal bytes, position 1 matches
            // 4 at distance 1, so a decoder has to copy byte by byte. 1028 is the long command's
            // 10-bit length limit, 1023 + 5.
            while (i + len < data.size() && len < 1028 && data[i + len] == data[i + len - d])
                ++len;
            if (len > bestLen) {
                bestLen = len;
                bestDist = d;
            }
        }
        // Each command has its own minimum length and reach: 3 bytes up to distance 1024, 4 up to
        // 16384, 5 beyond. A match that fits none is left as a literal.
        const bool short2 = bestLen >= 3 && bestDist <= 1024;
        const bool medium = bestLen >= 4 && bestDist <= 16384;
        const bool long4 = bestLen >= 5;
        if (!short2 && !medium && !long4) {
            ++i;
            continue;
        }
        FlushLiterals(out, data, litStart, i, 3);
        const size_t lit = i - litStart, dm = bestDist - 1;
        size_t len = bestLen;
        if (short2 && (len <= 10 || !medium)) {
            len = std::min<size_t>(len, 10);
            // Holds 2 high distance bits, 3 length bits and 2 literal count bits, then the low
            // distance byte. Length 5 at distance 300 with 2 literals gives 0x2A 0x2B.
            out.push_back(static_cast<uint8_t>((dm >> 8) << 5 | (len - 3) << 2 | lit));
            out.push_back(static_cast<uint8_t>(dm));
        } else if (medium && (len <= 67 || !long4)) {
            len = std::min<size_t>(len, 67);
            out.push_back(static_cast<uint8_t>(0x80 | (len - 4)));
            out.push_back(static_cast<uint8_t>(lit << 6 | dm >> 8));
            out.push_back(static_cast<uint8_t>(dm));
        } else {
            out.push_back(static_cast<uint8_t>(0xC0 | (dm >> 16) << 4 | ((len - 5) >> 8) << 2 | lit));
            out.push_back(static_cast<uint8_t>(dm >> 8));
            out.push_back(static_cast<uint8_t>(dm));
            out.push_back(static_cast<uint8_t>(len - 5));
        }
        out.insert(out.end(), data.begin() + static_cast<long>(litStart), data.begin() + static_cast<long>(i));
        i += len;
        litStart = i;
    }
    FlushLiterals(out, data, litStart, data.size(), 3);
    // The flush leaves at most 3 literals, so their count fits the low two bits. Empty data gets
    // this byte too.
    out.push_back(static_cast<uint8_t>(0xFC | (data.size() - litStart)));
    out.insert(out.end(), data.begin() + static_cast<long>(litStart), data.end());
    return out;
}

// The 12-byte header carries the palette size, which tells where the packed indices start: with
// 256 colours at 3 bytes each, at 12 + 768 = 780.
Bytes KeyFramePayload(const MoviePicture& picture, const std::vector<Rgb>& palette, bool longHeader)
{
    Bytes b;
    Put16(b, picture.width);
    Put16(b, picture.height);
    Put16(b, 0x1234);
    Put16(b, static_cast<int>(palette.size()));
    Put32(b, 0);
    for (const Rgb& c : palette)
        b.insert(b.end(), c.begin(), c.end());
    const Bytes packed = LzByteCodePack(picture.indices, longHeader);
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

// Gives each 4x4 block of next one of three forms and remembers the choices in order. Codes number
// the vectors first, then raw, then packed blocks, so they can be written only when all blocks are
// counted. Width and height must be multiples of 4 and prev must have the same size, or at() reads
// wrong pixels.
Bytes BlockFramePayload(const MoviePicture& prev, const MoviePicture& next, BlockFrameStats* stats)
{
    const int W = next.width, H = next.height;
    const std::vector<std::pair<int, int>> candidates{{0, 0}, {-4, 0}, {4, 0}, {0, -4}, {0, 4},
                                                      {-1, 0}, {1, 0},  {0, -1}, {0, 1}, {-3, 2}};
    const int m = static_cast<int>(candidates.size());
    std::vector<Bytes> raw, packed;
    struct Pending {
        int kind, index; // 0 vector, 1 raw, 2 packed
    };
    std::vector<Pending> order;
    BlockFrameStats st;
    for (int by = 0; by < H; by += 4)
        for (int bx = 0; bx < W; bx += 4) {
            Bytes block;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    block.push_back(next.at(bx + x, by + y));
            int found = -1;
            for (int v = 0; v < m && found < 0; ++v) {
                const int sx = bx + candidates[v].first, sy = by + candidates[v].second;
                // The source block must lie wholly inside the picture. The first match wins, so an
                // unchanged block gets vector 0.
                if (sx < 0 || sy < 0 || sx > W - 4 || sy > H - 4)
                    continue;
                bool same = true;
                for (int y = 0; y < 4 && same; ++y)
                    for (int x = 0; x < 4 && same; ++x)
                        same = prev.at(sx + x, sy + y) == block[4 * y + x];
                if (same)
                    found = v;
            }
            if (found >= 0) {
                order.push_back({0, found});
                ++st.vectorBlocks;
                continue;
            }
            std::vector<uint8_t> colours;
            for (uint8_t c : block)
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
            if (colours.size() <= 4) {
                // The colour table has a fixed 4 bytes. Fillers repeat the first colour, and find
                // returns the first hit, so no pixel refers to a filler.
                while (colours.size() < 4)
                    colours.push_back(colours[0]);
                Bytes p(colours.begin(), colours.end());
                uint32_t s = 0;
                for (int j = 0; j < 16; ++j) {
                    const auto at = std::find(colours.begin(), colours.end(), block[j]) - colours.begin();
                    // Two bits a pixel with pixel 0 at the top, so a first pixel of colour 1 sets
                    // bit 30.
                    s |= static_cast<uint32_t>(at) << (2 * (15 - j));
                }
                Put32(p, s);
                order.push_back({2, static_cast<int>(packed.size())});
                packed.push_back(p);
                ++st.packedBlocks;
            } else {
                order.push_back({1, static_cast<int>(raw.size())});
                raw.push_back(block);
                ++st.rawBlocks;
            }
        }
    const int r = static_cast<int>(raw.size()), p = static_cast<int>(packed.size());
    // The smallest width that can number every entry: 10 vectors, 5 raw and 3 packed blocks make
    // 18 codes, which need 5 bits.
    int w = 1;
    while ((1 << w) < m + r + p)
        ++w;
    if (w > 12)
        throw std::runtime_error("BlockFramePayload: too many blocks for 12-bit codes");
    Bytes b;
    Put16(b, m);
    Put16(b, r);
    Put16(b, p);
    Put16(b, w);
    Put32(b, 0);
    LsbBits vec;
    for (const auto& [dx, dy] : candidates) {
        // Ten-bit two's complement, so -4 is stored as 0x3FC. The 10 vectors take 200 bits, or 25
        // bytes, padded to 28.
        vec.put(static_cast<uint32_t>(dx) & 0x3FF, 10);
        vec.put(static_cast<uint32_t>(dy) & 0x3FF, 10);
    }
    Bytes vb = vec.take(4);
    vb.resize(4 * ((20 * static_cast<size_t>(m) + 31) / 32), 0);
    b.insert(b.end(), vb.begin(), vb.end());
    for (const Bytes& x : raw)
        b.insert(b.end(), x.begin(), x.end());
    for (const Bytes& x : packed)
        b.insert(b.end(), x.begin(), x.end());
    LsbBits codes;
    for (const Pending& o : order)
        codes.put(static_cast<uint32_t>(o.kind == 0 ? o.index : o.kind == 1 ? m + o.index : m + r + o.index), w);
    const Bytes cb = codes.take(4);
    b.insert(b.end(), cb.begin(), cb.end());
    st.vectors = m;
    st.raw = r;
    st.packed = p;
    st.codeWidth = w;
    if (stats)
        *stats = st;
    return b;
}

// The tag needs at least 4 characters, and just the first 4 are written. The size counts the 8
// header bytes, so an empty payload gives 8.
MovieWriter& MovieWriter::chunk(const std::string& tag, const Bytes& payload)
{
    m_bytes.insert(m_bytes.end(), tag.begin(), tag.begin() + 4);
    Put32(m_bytes, static_cast<uint32_t>(payload.size() + 8));
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    return *this;
}

MovieWriter& MovieWriter::rawBytes(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Channels, compression and rate each go out as an id, a length and the value, high byte first:
// 22050 becomes 0x84 3 0x00 0x56 0x22.
MovieWriter& MovieWriter::audioHeader(int channels, int compression, int rate)
{
    Bytes b{'P', 'T', 0, 0, 0x06, 1, 0x01, 0xFD};
    b.insert(b.end(), {0x82, 1, static_cast<uint8_t>(channels)});
    b.insert(b.end(), {0x83, 1, static_cast<uint8_t>(compression)});
    b.insert(b.end(), {0x84, 3, static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(rate >> 8),
                       static_cast<uint8_t>(rate)});
    b.insert(b.end(), {0x85, 2, 0x12, 0x34, 0x81, 1, 16, 0x8A, 0, 0, 0});
    return chunk("SCHl", b);
}

// The leading count is per channel, so 8 interleaved samples in 2 channels give 4. channels must
// not be 0.
MovieWriter& MovieWriter::pcm(const std::vector<int16_t>& samples, int channels)
{
    Bytes b;
    Put32(b, static_cast<uint32_t>(samples.size() / channels));
    for (int16_t s : samples)
        Put16(b, s);
    return chunk("SCDl", b);
}

MovieWriter& MovieWriter::keyFrame(const MoviePicture& picture, const std::vector<Rgb>& palette)
{
    return chunk("kHBR", KeyFramePayload(picture, palette));
}

MovieWriter& MovieWriter::blockFrame(const MoviePicture& prev, const MoviePicture& next)
{
    return chunk("fHBR", BlockFramePayload(prev, next));
}

MovieWriter& MovieWriter::end() { return chunk("SCEl", {}); }

std::string MovieWriter::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
    return path;
}

} // namespace kstest

namespace kstest {

namespace {

// The kind 3 AC code of one block's levels (zigzag order, 0 = DC).
void PutKind3Block(LsbBits& bits, const std::array<int, 64>& levels)
{
    bits.put(static_cast<uint32_t>(levels[0]) & 0xFF, 8);
    int k = 1;
    while (k < 64) {
        if (levels[k] == 0) {
            int run = 0;
            while (k + run < 64 && levels[k + run] == 0)
                ++run;
            // The low two bits pick the form: 0 is a run of one or two zeros, told apart by the
            // third bit, and 1 is a longer run with its length in the next six bits, so 63 zeros
            // give 0xFD. Trailing zeros are written as well, because a block ends by count and has
            // no end mark.
            if (run == 1)
                bits.put(0, 3);
            else if (run == 2)
                bits.put(4, 3);
            else
                bits.put(1 | static_cast<uint32_t>(std::min(run, 63)) << 2, 8);
            k += run == 1 || run == 2 ? run : std::min(run, 63);
            continue;
        }
        const int level = levels[k];
        if (level == 1)
            bits.put(2, 3);
        else if (level == -1)
            bits.put(6, 3);
        else if (level >= -32 && level <= 31)
            bits.put(3 | (static_cast<uint32_t>(level) & 0x3F) << 2, 8);
        else {
            // 0xFF would be the 8-bit form of -1, which has its own 3-bit code, so it is free to
            // announce a full 8-bit level. Levels must lie within -128 to 127.
            bits.put(0xFF, 8);
            bits.put(static_cast<uint32_t>(level) & 0xFF, 8);
        }
        ++k;
    }
}

} // namespace

// Each macroblock is a length byte and its data. The mode itself is not written, so the length has
// to tell fills of 3, 6 and 12 bytes from coded blocks.
Bytes Kind3FramePayload(int width, int height, int quality, const std::vector<Kind3Macroblock>& macroblocks)
{
    Bytes b;
    Put16(b, width);
    Put16(b, height);
    b.push_back(static_cast<uint8_t>(quality));
    b.insert(b.end(), {0, 0, 0});
    for (const Kind3Macroblock& mb : macroblocks) {
        Bytes data;
        switch (mb.mode) {
        case Kind3Macroblock::Flat3:
            data = {static_cast<uint8_t>(mb.values[0]), static_cast<uint8_t>(mb.values[4]),
                    static_cast<uint8_t>(mb.values[5])};
            break;
        case Kind3Macroblock::Flat6:
            for (int i = 0; i < 6; ++i)
                data.push_back(static_cast<uint8_t>(mb.values[i]));
            break;
        case Kind3Macroblock::Flat12:
            for (int i = 0; i < 6; ++i)
                data.insert(data.end(), {static_cast<uint8_t>(mb.values[i]), 0xAA});
            break;
        case Kind3Macroblock::Dct: {
            LsbBits bits;
            for (const auto& block : mb.levels)
                PutKind3Block(bits, block);
            data = bits.take(1);
            // Six blocks without AC levels take 6 * 16 bits, which is 12 bytes, the same length as
            // a Flat12 fill; padding to 13 keeps them apart.
            if (data.size() < 13)
                data.resize(13, 0);
            if (data.size() > 255)
                throw std::runtime_error("Kind3FramePayload: a macroblock over 255 bytes");
            break;
        }
        case Kind3Macroblock::Skip:
            data.assign(static_cast<size_t>(mb.skipBytes), 0x55);
            break;
        }
        b.push_back(static_cast<uint8_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

} // namespace kstest

namespace kstest {

namespace {

// Bits most significant first, stored as 32-bit little-endian words.
class MsbWords {
public:
    void put(uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            m_bits.push_back((value >> i) & 1);
    }
    // The first bit becomes the top bit of its word. One zero word more than the bits need is
    // added each time: 40 bits give 3 words, 12 bytes.
    Bytes take() const
    {
        Bytes out;
        for (size_t w = 0; w < (m_bits.size() + 31) / 32 + 1; ++w) {
            uint32_t word = 0;
            for (size_t i = 0; i < 32; ++i) {
                const size_t k = w * 32 + i;
                word = word << 1 | (k < m_bits.size() ? m_bits[k] : 0);
            }
            Put32(out, word);
        }
        return out;
    }

private:
    std::vector<uint8_t> m_bits;
};

struct Code {
    uint32_t code;
    int bits;
};

// The index is the bit length of the DC difference. This table and the chroma one end at 8, so
// differences must stay within -255 to 255.
Code LumaDcSize(int size)
{
    static const Code t[] = {{0b100, 3}, {0b00, 2}, {0b01, 2}, {0b101, 3}, {0b110, 3},
                             {0b1110, 4}, {0b11110, 5}, {0b111110, 6}, {0b1111110, 7}};
    return t[size];
}
Code ChromaDcSize(int size)
{
    static const Code t[] = {{0b00, 2}, {0b01, 2}, {0b10, 2}, {0b110, 3}, {0b1110, 4},
                             {0b11110, 5}, {0b111110, 6}, {0b1111110, 7}, {0b11111110, 8}};
    return t[size];
}

// The short (run, level) codes of the intra table; others go escaped.
bool ShortCode(int run, int level, Code* out)
{
    struct Entry {
        int run, level;
        Code code;
    };
    static const Entry t[] = {
        {0, 1, {0b11, 2}},       {1, 1, {0b011, 3}},      {0, 2, {0b0100, 4}},     {2, 1, {0b0101, 4}},
        {0, 3, {0b00101, 5}},    {3, 1, {0b00111, 5}},    {4, 1, {0b00110, 5}},    {1, 2, {0b000110, 6}},
        {5, 1, {0b000111, 6}},   {6, 1, {0b000101, 6}},   {7, 1, {0b000100, 6}},   {0, 4, {0b0000110, 7}},
        {2, 2, {0b0000100, 7}},  {8, 1, {0b0000111, 7}},  {9, 1, {0b0000101, 7}},
    };
    for (const Entry& e : t)
        if (e.run == run && e.level == level) {
            *out = e.code;
            return true;
        }
    return false;
}

void PutKind4Block(MsbWords& bits, const std::array<int, 64>& levels, int component, int& predictor)
{
    const int diff = levels[0] - predictor;
    predictor = levels[0];
    int size = 0;
    while ((1 << size) <= std::abs(diff))
        ++size;
    const Code sc = component == 0 ? LumaDcSize(size) : ChromaDcSize(size);
    bits.put(sc.code, sc.bits);
    // A negative difference is stored as diff + 2^size - 1, which leaves its top bit 0: -3 has
    // size 2 and goes out as 00, while 3 goes out as 11.
    if (size)
        bits.put(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int level = levels[k];
        if (level == 0) {
            ++run;
            continue;
        }
        Code c;
        if (ShortCode(run, std::abs(level), &c)) {
            bits.put(c.code, c.bits);
            bits.put(level < 0 ? 1 : 0, 1);
        } else {
            // The escape form carries the run in six bits and a signed level, so no separate sign
            // bit follows. Level 200 goes out as 0x00 0xC8.
            bits.put(0b000001, 6);
            bits.put(static_cast<uint32_t>(run), 6);
            if (level >= 128) {
                bits.put(0, 8);
                bits.put(static_cast<uint32_t>(level), 8);
            } else if (level <= -129) {
                bits.put(0x80, 8);
                bits.put(static_cast<uint32_t>(level + 256), 8);
            } else {
                bits.put(static_cast<uint32_t>(level) & 0xFF, 8);
            }
        }
        run = 0;
    }
    // Trailing zeros are not coded; this mark stands for them.
    bits.put(0b10, 2); // end of block
}

} // namespace

// One bit stream runs through all macroblocks without alignment between them. The DC predictors
// carry over from one to the next, and a copy leaves them unchanged.
Bytes Kind4FramePayload(int width, int height, int quality, bool noMotionFlags, bool variant,
                        const std::vector<Kind4Macroblock>& macroblocks)
{
    Bytes b;
    Put16(b, width);
    Put16(b, height);
    b.push_back(static_cast<uint8_t>(quality));
    b.insert(b.end(), {0, 0, static_cast<uint8_t>((noMotionFlags ? 1 : 0) | (variant ? 2 : 0))});
    MsbWords bits;
    int predictor[3] = {0, 0, 0};
    for (const Kind4Macroblock& mb : macroblocks) {
        if (mb.copy) {
            bits.put(1, 1);
            bits.put(0, 1);
            bits.put(static_cast<uint32_t>(mb.mx) & 15, 4);
            bits.put(static_cast<uint32_t>(mb.my) & 15, 4);
            continue;
        }
        // This 0 sets an intra macroblock apart from the leading 1 of a copy. With noMotionFlags
        // the bit is left out, so such a frame must hold intra macroblocks only.
        if (!noMotionFlags)
            bits.put(0, 1);
        for (int i = 0; i < 6; ++i) {
            // Blocks 0 to 3 share predictor 0, while blocks 4 and 5 use predictors 1 and 2.
            const int component = i < 4 ? 0 : i - 3;
            PutKind4Block(bits, mb.levels[i], component, predictor[component]);
        }
    }
    const Bytes words = bits.take();
    b.insert(b.end(), words.begin(), words.end());
    return b;
}

} // namespace kstest
