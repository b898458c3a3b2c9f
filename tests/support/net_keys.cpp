/*
 * Makes repeatable protocol keys from a seed and writes them as key file text. LoadTestKeys passes
 * that text to ProtocolKeys, so the keys go through its text loader, and returns the same values
 * to the test.
 */
#include "support/net_keys.h"

#include <cstdio>
#include <random>

namespace kstest {

ProtocolKeyValues MakeTestKeys(uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same keys on every
    // platform. Values are drawn in the order of the loops below; reordering them changes the keys
    // for every seed.
    std::mt19937 rng(seed);
    ProtocolKeyValues k;
    for (auto& v : k.loginKey)
        v = static_cast<uint16_t>(rng());
    for (auto& v : k.loginMask)
        v = static_cast<uint32_t>(rng());
    for (int i = 0; i < kBlowfishTableSize; ++i) {
        for (auto& b : k.blowfishKey[i])
            b = static_cast<uint8_t>(rng());
        for (auto& b : k.blowfishIVA[i])
            b = static_cast<uint8_t>(rng());
        for (auto& b : k.blowfishIVB[i])
            b = static_cast<uint8_t>(rng());
    }
    return k;
}

namespace {

// The bytes 0A and FF become "0x0AFF", in array order and without separators.
std::string hexBytes(const uint8_t* bytes, size_t n)
{
    std::string s = "0x";
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        s += two;
    }
    return s;
}

} // namespace

std::string KeyFileText(const ProtocolKeyValues& k)
{
    char line[128];
    std::string text;
    std::snprintf(line, sizeof line, "LoginKey=0x%04X,0x%04X,0x%04X,0x%04X\n", k.loginKey[0], k.loginKey[1],
                  k.loginKey[2], k.loginKey[3]);
    text += line;
    std::snprintf(line, sizeof line, "LoginMask=0x%08X,0x%08X,0x%08X\n", k.loginMask[0], k.loginMask[1],
                  k.loginMask[2]);
    text += line;
    for (int i = 0; i < kBlowfishTableSize; ++i) {
        // The lengths 6 and 16 are written out here, whereas MakeTestKeys fills whatever the
        // arrays hold, so they must be kept in step with the array sizes.
        text += "BlowfishKey" + std::to_string(i) + "=" + hexBytes(k.blowfishKey[i], 6) + "\n";
        text += "BlowfishIVA" + std::to_string(i) + "=" + hexBytes(k.blowfishIVA[i], 16) + "\n";
        text += "BlowfishIVB" + std::to_string(i) + "=" + hexBytes(k.blowfishIVB[i], 16) + "\n";
    }
    return text;
}

ProtocolKeyValues LoadTestKeys(uint32_t seed)
{
    ProtocolKeyValues k = MakeTestKeys(seed);
    ProtocolKeys::LoadText(KeyFileText(k));
    return k;
}

} // namespace kstest
