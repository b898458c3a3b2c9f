// Throughput of the receive decoder and the game-stream ciphers, each beside
// a plain copy of the same bytes.
#include "wire/cipher.h"
#include "wire/keys.h"
#include "wire/receive.h"
#include "support/net_keys.h"
#include "support/test_peer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// About 64 KiB of packets shaped like a game stream: ids, serials, small
// numbers, zero padding and some text.
const std::vector<Bytes>& GamePackets()
{
    // Built once, on the first call, from a fixed seed. PlainSize and the encoder therefore see
    // the same packets, and runs can be compared with each other.
    static const std::vector<Bytes> packets = [] {
        std::mt19937 rng(1);
        std::vector<Bytes> out;
        size_t total = 0;
        const char* words = "the quick brown fox jumps over the lazy dog ";
        // The check comes before each packet and the longest packet is 63 bytes, so the total ends
        // between 65000 and 65062.
        while (total < 65000) {
            Bytes p;
            switch (rng() % 4) {
            case 0: // object update: serial, graphic, position
                p = {0x1A, 0x00, 0x13, 0x40, 0x12, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     0x0E, 0xED, 0x05, static_cast<uint8_t>(rng() % 8), 0x06, static_cast<uint8_t>(rng()),
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
                break;
            case 1: // speech with text
                p = {0x1C, 0, 0, 0x00, 0x01, 0x23, 0x45};
                // The text is 44 characters long, so the modulo wraps before the terminating zero:
                // i = 39 with an offset of 6 gives 45 % 44 = 1. The random offset keeps the speech
                // packets from all being alike.
                for (int i = 0; i < 40; ++i)
                    p.push_back(static_cast<uint8_t>(words[(i + rng() % 7) % 44]));
                p.push_back(0);
                break;
            case 2: // movement
                p = {0x77, 0x00, 0x00, 0x12, 0x34, 0x01, 0x90, 0x05, 0xA0, 0x06, 0x80,
                     0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
                break;
            default: // random payload (the worst case)
                p = {0xBF, 0, 0};
                for (int i = 0; i < 60; ++i)
                    p.push_back(static_cast<uint8_t>(rng()));
            }
            // These ids carry their whole length, header included, in bytes 1 and 2, high byte
            // first: a 48-byte speech packet gets 0x00, 0x30. It is filled in last because the
            // size is known only once the payload is complete. The 0x77 packet keeps its bytes as
            // written.
            if (p[0] == 0x1C || p[0] == 0xBF || p[0] == 0x1A) {
                p[1] = static_cast<uint8_t>(p.size() >> 8);
                p[2] = static_cast<uint8_t>(p.size());
            }
            total += p.size();
            out.push_back(p);
        }
        return out;
    }();
    return packets;
}

size_t PlainSize()
{
    size_t n = 0;
    for (const Bytes& p : GamePackets())
        n += p.size();
    return n;
}

void BM_HuffmanDecode(benchmark::State& state)
{
    // Encoding happens once, outside the timed loop, so only decoding is measured. Every pass
    // decodes the same input into the same buffer.
    const Bytes coded = kstest::HuffmanEncodePackets(GamePackets());
    const size_t plain = PlainSize();
    Bytes out(plain + 16);
    for (auto _ : state) {
        HuffmanDecodeResult r = HuffmanDecode(coded.data(), coded.size(), 0, out.data(), out.size());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is in decoded bytes, not coded ones, to match BM_MemcpyDecodedSize.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_HuffmanDecode);

void BM_MemcpyDecodedSize(benchmark::State& state)
{
    const size_t plain = PlainSize();
    Bytes in(plain, 0x5A), out(plain);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), plain);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_MemcpyDecodedSize);

// One 64 KiB flush of a game connection: Blowfish CFB-64 (with its key
// rotation) and the Twofish keystream.
void BM_GameStreamEncipher(benchmark::State& state)
{
    // The keys are loaded before the first Select and unloaded only after the last one, at the end
    // of the function.
    kstest::LoadTestKeys(3);
    ClientCrypt crypt;
    crypt.Select(true, 1);
    TwofishStream twofish;
    const uint8_t seed[4] = {1, 2, 3, 4};
    twofish.Init(seed);
    Bytes buf(65536, 0x33);
    // Bytes encrypted since the last key change. It lives outside the timed loop because a
    // rotation interval need not end where a 64 KiB flush ends; the next flush carries on with the
    // remainder.
    int since = 0;
    for (auto _ : state) {
        size_t done = 0;
        while (done < buf.size()) {
            // Tested before each chunk, so a flush that ends exactly on the interval leaves the
            // key change to the next one. The index steps by 3 modulo 11, so 10 is followed by 13
            // % 11 = 2.
            if (since == kBlowfishRotationBytes) {
                crypt.Select(false, (crypt.keyIndex() + 3) % 11);
                since = 0;
            }
            // Stops at the nearer of the next rotation and the end of the buffer. No chunk spans
            // two keys, and since can reach the interval but never pass it, which the equality
            // test above relies on.
            size_t chunk = std::min<size_t>(static_cast<size_t>(kBlowfishRotationBytes - since), buf.size() - done);
            // Encrypts in place, and the buffer is not refilled, so each flush works on the
            // previous one's output.
            crypt.Encrypt(buf.data() + done, buf.data() + done, chunk);
            since += static_cast<int>(chunk);
            done += chunk;
        }
        // The second cipher runs over the whole buffer once the first has finished. Its key
        // rotation does not affect this one, which is set up once before the loop.
        twofish.Xor(buf.data(), buf.size());
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
    ProtocolKeys::Unload();
}
BENCHMARK(BM_GameStreamEncipher);

void BM_Memcpy64K(benchmark::State& state)
{
    // The same 65536 bytes as the cipher benchmark's buffer, so the two rates compare directly.
    Bytes in(65536, 0x33), out(65536);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy64K);

} // namespace
