#pragma once
// The protocol key file "keys.cfg": the login key stream constants and the
// game-stream Blowfish tables. They must match the servers, so they live in a
// file, never in the code. Until a valid file is loaded every connection is
// refused.
//
// Lines have the form of "ks.cfg" (name, one of space, tab or '=', value):
//   LoginKey=a,b,c,d          16-bit constants: key 1 high, key 1 low,
//                             key 2 high, key 2 low
//   LoginMask=c1,c2,c3        32-bit constants of the key stream step
//   BlowfishKey0..24=0x...    12 hex digits each (6-byte keys)
//   BlowfishIVA0..24=0x...    32 hex digits each (16-byte entries)
//   BlowfishIVB0..24=0x...    32 hex digits each
// Numbers are hex with a 0x prefix, lists separated by commas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct bf_key_st;

inline constexpr int kBlowfishTableSize = 25;

struct ProtocolKeyValues {
    uint16_t loginKey[4] = {};
    uint32_t loginMask[3] = {};
    uint8_t blowfishKey[kBlowfishTableSize][6] = {};
    uint8_t blowfishIVA[kBlowfishTableSize][16] = {};
    uint8_t blowfishIVB[kBlowfishTableSize][16] = {};
};

class ProtocolKeys {
public:
    // Load and replace the keys in use. On failure the keys in use are
    // dropped (connections are refused) and a log line names the problem;
    // values are never logged.
    static bool LoadFile(const char* path);
    static bool LoadText(std::string_view text);
    static void Unload();

    static bool Loaded();
    // The keys in use, or nullptr.
    static const ProtocolKeyValues* Get();
    // The Blowfish key schedule of table entry index (0-24), or nullptr.
    static const bf_key_st* BlowfishSchedule(int index);

    // Parses a key file without touching the keys in use. On failure
    // *error (when given) says which line or directive is wrong.
    static bool Parse(std::string_view text, ProtocolKeyValues* out, std::string* error);
};
